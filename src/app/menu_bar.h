// The native menu bar and the menu-event hook.
#pragma once

#include <string>

#include "shell/app_handle.h"
#include "shell/menu_model.h"

namespace quillet::app {

shell::MenuModel build_menu_model();

// Turns an activated item's identifier into its "menu:" event (zoom and unknown ids: none).
void on_menu_event(shell::AppHandle& app, const std::string& id);

}  // namespace quillet::app
