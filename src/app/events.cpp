/*
 * Keeps the names and payloads of these page events in one place and adapts the folder watcher's
 * callbacks to them.
 */
#include "app/events.h"

namespace quillet::app {

void emit_tree_update(shell::AppHandle& app, const nlohmann::json& tree) {
    (void)app.emit("tree:update", tree);
}

// The view is copied into a string, so the payload does not depend on the caller's buffer.
void emit_view_mode(shell::AppHandle& app, std::string_view mode) {
    (void)app.emit("menu:view-mode", std::string(mode));
}

void emit_auth_changed(shell::AppHandle& app, const nlohmann::json& auth_status) {
    (void)app.emit("gist:auth-changed", auth_status);
}

namespace {

class EventSink : public services::WatchSink {
  public:
    explicit EventSink(shell::AppHandle& app) : m_app(app) {}
    void tree_changed(const nlohmann::json& tree) override { emit_tree_update(m_app, tree); }
    // The paths become a JSON array of strings; an empty list is still sent, as [].
    void files_modified(const std::vector<std::string>& paths) override {
        (void)m_app.emit("file:modified", nlohmann::json(paths));
    }

  private:
    shell::AppHandle& m_app;
};

}  // namespace

std::shared_ptr<services::WatchSink> watch_event_sink(shell::AppHandle& app) {
    return std::make_shared<EventSink>(app);
}

}  // namespace quillet::app
