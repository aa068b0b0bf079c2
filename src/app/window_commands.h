// Window and link commands: zen mode and opening web links in the desktop's browser.
#pragma once

#include <string>
#include <vector>

#include "app/app_error.h"
#include "app/state.h"
#include "shell/app_handle.h"

namespace quillet::app {

AppResult<Unit> set_zen_mode(shell::AppHandle& app, state::AppState& state, bool enabled);

// The opener commands to try for a URL, in order.
std::vector<std::vector<std::string>> opener_commands(const std::string& url, bool under_wsl);
bool running_under_wsl();

AppResult<Unit> open_external(const std::string& url);

}  // namespace quillet::app
