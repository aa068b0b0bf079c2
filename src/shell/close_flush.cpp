#include "shell/close_flush.h"

#include <memory>

#include "common/log.h"

namespace quillet::shell {

namespace {

constexpr const char* kLogTarget = "quillet::shell";

struct Flush {
    std::function<void()> done;
    guint timer = 0;
    GCancellable* cancellable = nullptr;

    ~Flush() {
        if (cancellable) g_object_unref(cancellable);
    }
    void finish() {
        if (!done) return;
        if (timer) g_source_remove(std::exchange(timer, 0));
        std::exchange(done, nullptr)();
    }
};

using FlushRef = std::shared_ptr<Flush>;

void on_called(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FlushRef> flush(static_cast<FlushRef*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value) g_object_unref(value);
    if (error) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            QLOG_WARN(kLogTarget, "saving before close failed: {}", error->message);
        }
        g_error_free(error);
    }
    (*flush)->finish();
}

gboolean on_timeout(gpointer data) {
    auto& flush = *static_cast<FlushRef*>(data);
    flush->timer = 0;
    QLOG_WARN(kLogTarget, "the page did not finish saving before close in time");
    g_cancellable_cancel(flush->cancellable);
    flush->finish();
    return G_SOURCE_REMOVE;
}

}  // namespace

void flush_page_before_close(WebKitWebView* view, guint timeout_ms, std::function<void()> done) {
    auto flush = std::make_shared<Flush>();
    flush->done = std::move(done);
    flush->cancellable = g_cancellable_new();
    flush->timer =
        g_timeout_add_full(G_PRIORITY_DEFAULT, timeout_ms, on_timeout, new FlushRef(flush),
                           [](gpointer data) { delete static_cast<FlushRef*>(data); });
    static const char* const kBody =
        "const f = window.__quilletBeforeClose;"
        "if (typeof f === 'function') await f();"
        "return true;";
    webkit_web_view_call_async_javascript_function(view, kBody, -1, nullptr, nullptr, nullptr,
                                                   flush->cancellable, on_called,
                                                   new FlushRef(flush));
}

}  // namespace quillet::shell
