/*
 * Remembers the main thread's id and moves closures to that thread through GLib idle sources.
 * Calls already on the main thread can run at once, and both routes share one runner that logs
 * exceptions.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "common/log.h"

namespace quillet::shell {

namespace {

// The default id matches no running thread, so is_main_thread is false until the mark is made.
std::atomic<std::thread::id> g_main_id{};

// Exceptions stop here because they must not unwind through GLib's C frames.
gboolean run_once(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    try {
        (*fn)();
    } catch (const std::exception& e) {
        QLOG_ERROR("quillet::shell", "main-thread task failed: {}", e.what());
    } catch (...) {
        QLOG_ERROR("quillet::shell", "main-thread task failed");
    }
    return G_SOURCE_REMOVE;
}

void destroy_fn(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_main_thread() {
    g_main_id.store(std::this_thread::get_id());
}

bool is_main_thread() {
    return g_main_id.load() == std::this_thread::get_id();
}

void post_to_main(std::function<void()> fn) {
    auto* owned = new std::function<void()>(std::move(fn));
    // The source owns the heap copy; destroy_fn frees it when the source goes, whether or not it
    // ran.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, owned, destroy_fn);
}

void run_on_main(std::function<void()> fn) {
    if (is_main_thread()) {
        run_once(&fn);
        return;
    }
    post_to_main(std::move(fn));
}

}  // namespace quillet::shell
