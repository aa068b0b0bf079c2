// Before the window closes, the page gets a bounded chance to write what it still holds:
// `window.__quilletBeforeClose()` is called (awaited when it returns a promise), and `done`
// runs once, when that settles, fails, or `timeout_ms` has passed, whichever comes first.
// A page without the function answers at once.
//
// Main thread only; `done` runs on the main thread, never from inside this call.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace quillet::shell {

inline constexpr const char* kBeforeCloseFunction = "__quilletBeforeClose";

void flush_page_before_close(WebKitWebView* view, guint timeout_ms, std::function<void()> done);

}  // namespace quillet::shell
