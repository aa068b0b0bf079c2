/*
 * Asks the page to save, then decides whether the window may close. The wait for key events and
 * the save run in one script under a timer; on_flushed() closes at once or, on the answer "ask",
 * stops the timer and starts the question that on_confirmed() settles. The timer and each script
 * call own a heap-allocated reference to one Flush, whose finish() lets the first outcome through.
 * KeyCount supplies the native key total, which its injected script compares with the events that
 * reached the document.
 */
#include "shell/close_flush.h"

#include <memory>

#include "common/log.h"

namespace quillet::shell {

namespace {

constexpr const char* kLogTarget = "quillet::shell";

struct Flush {
    WebKitWebView* view = nullptr;
    std::function<void(bool)> done;
    guint timer = 0;
    GCancellable* cancellable = nullptr;

    ~Flush() {
        if (cancellable) g_object_unref(cancellable);
        if (view) g_object_unref(view);
    }
    // Timeout and script completion can both end up here; the empty done makes the later one a
    // no-op. It is cleared before the call, so a callback that leads back here does nothing
    // either.
    void finish(bool close) {
        if (!done) return;
        if (timer) g_source_remove(std::exchange(timer, 0));
        std::exchange(done, nullptr)(close);
    }
};

using FlushRef = std::shared_ptr<Flush>;

// The value of a finished call, or nullptr (logged) when it failed.
JSCValue* call_result(GObject* source, GAsyncResult* result, const char* what) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (error) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            QLOG_WARN(kLogTarget, "{} failed: {}", what, error->message);
        }
        g_error_free(error);
    }
    return value;
}

void on_confirmed(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FlushRef> flush(static_cast<FlushRef*>(data));
    JSCValue* value = call_result(source, result, "asking before close");
    // A page that cannot ask keeps the window: the edits are still in it.
    bool close = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (!close) QLOG_INFO(kLogTarget, "closing cancelled: unsaved documents");
    (*flush)->finish(close);
}

void on_flushed(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FlushRef> flush(static_cast<FlushRef*>(data));
    JSCValue* value = call_result(source, result, "saving before close");
    bool ask = false;
    if (value && jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        ask = g_strcmp0(text, "ask") == 0;
        g_free(text);
    }
    if (value) g_object_unref(value);
    Flush& f = **flush;
    // Anything but "ask" closes, a failed script included, whereas a failed question in
    // on_confirmed() keeps the window. An empty done means the timeout has already decided, so no
    // question may follow.
    if (!ask || !f.done) {
        f.finish(true);
        return;
    }
    // The question has no time limit: the page answered, so it is alive.
    if (f.timer) g_source_remove(std::exchange(f.timer, 0));
    QLOG_WARN(kLogTarget, "some documents could not be saved before close; asking");
    static const char* const kAsk =
        "const f = window.__quilletConfirmClose;"
        "return typeof f === 'function' ? Boolean(await f()) : true;";
    // Ownership of the reference passes to on_confirmed(); without release() it would be freed on
    // return while the pending call still points to it.
    webkit_web_view_call_async_javascript_function(f.view, kAsk, -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_confirmed, flush.release());
}

gboolean on_timeout(gpointer data) {
    auto& flush = *static_cast<FlushRef*>(data);
    // The return value removes the source, so finish() must not remove it as well.
    flush->timer = 0;
    QLOG_WARN(kLogTarget, "the page did not finish saving before close in time");
    // Cancelling still brings on_flushed() a result, so its reference is freed.
    g_cancellable_cancel(flush->cancellable);
    flush->finish(true);
    return G_SOURCE_REMOVE;
}

// At document start: the page's count of key events, and a wait for it to reach a number.
constexpr const char* kKeyCounter = R"js((function () {
  var seen = 0;
  var waiting = null;
  function count() {
    seen += 1;
    if (waiting) waiting();
  }
  window.addEventListener("keydown", count, true);
  window.addEventListener("keyup", count, true);
  // Settles once `target` key events have arrived, or when none came for `idleMs`.
  Object.defineProperty(window, "__quilletKeysArrived", {
    value: function (target, idleMs) {
      return new Promise(function (resolve) {
        var timer = 0;
        function check() {
          clearTimeout(timer);
          if (seen >= target) {
            waiting = null;
            setTimeout(function () { resolve(true); }, 0);
            return;
          }
          timer = setTimeout(function () { waiting = null; resolve(false); }, idleMs);
        }
        waiting = check;
        check();
      });
    }
  });
})();)js";

}  // namespace

// The injected counter listens in the capture phase, ahead of the page's own handlers, and
// therefore resolves through a zero timeout, which lets the last key be handled first.
KeyCount::KeyCount(WebKitWebView* view, WebKitUserContentManager* content) : m_view(view) {
    WebKitUserScript* script =
        webkit_user_script_new(kKeyCounter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Before the view's own handlers, which hand the event to the page.
    g_signal_connect(m_view, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_view, "key-release-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
}

KeyCount::~KeyCount() {
    g_signal_handlers_disconnect_by_data(m_view, this);
}

gboolean KeyCount::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<KeyCount*>(data);
    Seen seen{event->type, event->time, event->hardware_keycode, event->keyval};
    // An event coming back matches on all four fields and is passed on uncounted. The ring holds
    // 32 events, so the 33rd distinct one overwrites the oldest.
    for (const Seen& s : self->m_seen) {
        if (s.type == seen.type && s.time == seen.time && s.code == seen.code &&
            s.keyval == seen.keyval) {
            return FALSE;
        }
    }
    self->m_seen[self->m_next] = seen;
    self->m_next = (self->m_next + 1) % self->m_seen.size();
    self->m_sent += 1;
    return FALSE;
}

void KeyCount::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A committed document starts its script counter at zero, so the native total must restart
    // too; otherwise the close would wait for keys that went to the previous page.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<KeyCount*>(data);
    self->m_sent = 0;
    self->m_seen = {};
}

void flush_page_before_close(WebKitWebView* view, std::uint64_t keys_sent, guint timeout_ms,
                             std::function<void(bool close)> done) {
    auto flush = std::make_shared<Flush>();
    flush->view = WEBKIT_WEB_VIEW(g_object_ref(view));
    flush->done = std::move(done);
    flush->cancellable = g_cancellable_new();
    // Started before the script, so the time limit covers the key wait as well as the saving.
    flush->timer =
        g_timeout_add_full(G_PRIORITY_DEFAULT, timeout_ms, on_timeout, new FlushRef(flush),
                           [](gpointer data) { delete static_cast<FlushRef*>(data); });
    // With keys = 5 and 3 seen, each arriving key restarts the idle period; the fifth, or 1000 ms
    // without one, lets saving begin. A page function that returns nothing counts as true, which
    // on_flushed() takes as leave to close.
    static const char* const kBody =
        "const arrived = window.__quilletKeysArrived;"
        "if (typeof arrived === 'function') await arrived(keys, idleMs);"
        "const f = window.__quilletBeforeClose;"
        "return typeof f === 'function' ? ((await f()) ?? true) : true;";
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert_value(&args, "keys",
                                g_variant_new_double(static_cast<double>(keys_sent)));
    g_variant_dict_insert_value(&args, "idleMs", g_variant_new_double(kKeyIdleMs));
    webkit_web_view_call_async_javascript_function(view, kBody, -1, g_variant_dict_end(&args),
                                                   nullptr, nullptr, flush->cancellable, on_flushed,
                                                   new FlushRef(flush));
}

}  // namespace quillet::shell
