// The setup hook: runs once on the main thread before the event loop starts.
#pragma once

#include <string>

#include "common/result.h"
#include "shell/app_handle.h"

namespace quillet::app {

// Installs the menu and fills the font cache. Fails only when the menu cannot be installed.
Status<std::string> setup_app(shell::AppHandle& app);

}  // namespace quillet::app
