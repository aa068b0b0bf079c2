// Before the window closes, the page gets a bounded chance to write what it still holds:
// `window.__quilletBeforeClose()` is called (awaited when it returns a promise). When it
// answers "ask", some document could not be saved: `window.__quilletConfirmClose()` then asks
// the user, without a time limit, and its boolean answer decides. `done(close)` runs once:
// with true when the page's writes settle, fail, or `timeout_ms` passes; with the user's
// answer after a question. A page without the function answers at once.
//
// Keys typed just before the close may still be on their way: the web view hands its page
// one key event at a time, while the close is a menu accelerator or a window-manager request
// that arrives at once. So before it asks the page, the close waits until the page has
// received every key event that the view was given, or none came for `kKeyIdleMs`.
//
// Main thread only; `done` runs on the main thread, never from inside this call.
#pragma once

#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <functional>

namespace quillet::shell {

inline constexpr guint kKeyIdleMs = 1000;

// Counts the key events (presses and releases) that the view passes to its page, each once,
// and has every document of the view count those it receives. Both counts start again when
// a document is committed.
class KeyCount {
  public:
    KeyCount(WebKitWebView* view, WebKitUserContentManager* content);
    ~KeyCount();
    KeyCount(const KeyCount&) = delete;
    KeyCount& operator=(const KeyCount&) = delete;

    std::uint64_t sent() const { return m_sent; }

  private:
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

    // A key event the page left unhandled comes back through the view: counted once.
    struct Seen {
        GdkEventType type = GDK_NOTHING;
        guint32 time = 0;
        guint16 code = 0;
        guint keyval = 0;
    };
    WebKitWebView* m_view;
    std::uint64_t m_sent = 0;
    std::array<Seen, 32> m_seen{};
    std::size_t m_next = 0;
};

inline constexpr const char* kBeforeCloseFunction = "__quilletBeforeClose";
inline constexpr const char* kConfirmCloseFunction = "__quilletConfirmClose";

// `keys_sent`: KeyCount::sent() at the time of the close.
void flush_page_before_close(WebKitWebView* view, std::uint64_t keys_sent, guint timeout_ms,
                             std::function<void(bool close)> done);

}  // namespace quillet::shell
