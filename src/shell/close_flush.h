// Before the window closes, the page gets a bounded chance to write what it still holds:
// `window.__quilletBeforeClose()` is called (awaited when it returns a promise). When it
// answers "ask", some document could not be saved: `window.__quilletConfirmClose()` then asks
// the user, without a time limit, and its boolean answer decides. `done(close)` runs once:
// with true when the page's writes settle, fail, or `timeout_ms` passes; with the user's
// answer after a question. A page without the function answers at once.
//
// Main thread only; `done` runs on the main thread, never from inside this call.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace quillet::shell {

inline constexpr const char* kBeforeCloseFunction = "__quilletBeforeClose";
inline constexpr const char* kConfirmCloseFunction = "__quilletConfirmClose";

void flush_page_before_close(WebKitWebView* view, guint timeout_ms,
                             std::function<void(bool close)> done);

}  // namespace quillet::shell
