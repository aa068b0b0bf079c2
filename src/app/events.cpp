#include "app/events.h"

namespace quillet::app {

void emit_tree_update(shell::AppHandle& app, const nlohmann::json& tree) {
    (void)app.emit("tree:update", tree);
}

void emit_view_mode(shell::AppHandle& app, std::string_view mode) {
    (void)app.emit("menu:view-mode", std::string(mode));
}

void emit_auth_changed(shell::AppHandle& app, const nlohmann::json& auth_status) {
    (void)app.emit("gist:auth-changed", auth_status);
}

}  // namespace quillet::app
