// The program's events to the page. Every emitter ignores the result of emit.
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/watch/watch_sink.h"
#include "shell/app_handle.h"

namespace quillet::app {

void emit_tree_update(shell::AppHandle& app, const nlohmann::json& tree);
void emit_view_mode(shell::AppHandle& app, std::string_view mode);
void emit_auth_changed(shell::AppHandle& app, const nlohmann::json& auth_status);

// The folder watcher's reports as events: "tree:update" with the tree, "file:modified"
// with the list of paths. The handle must outlive the sink.
std::shared_ptr<services::WatchSink> watch_event_sink(shell::AppHandle& app);

}  // namespace quillet::app
