// The setup hook: runs once on the main thread before the event loop starts.
#pragma once

#include <string>

#include "common/result.h"
#include "shell/app_handle.h"

namespace quillet::app {

// Installs the menu and fills the font cache. Fails when the menu cannot be installed or
// AppState is not managed (the shell then reports the error and does not start).
Status<std::string> setup_app(shell::AppHandle& app);

}  // namespace quillet::app
