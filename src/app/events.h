// The program's events to the page. Every emitter ignores the result of emit.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"

namespace quillet::app {

void emit_tree_update(shell::AppHandle& app, const nlohmann::json& tree);
void emit_view_mode(shell::AppHandle& app, std::string_view mode);
void emit_auth_changed(shell::AppHandle& app, const nlohmann::json& auth_status);

}  // namespace quillet::app
