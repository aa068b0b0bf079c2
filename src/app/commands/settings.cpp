// get_settings, set_settings, get_session, set_session.
#include "app/commands/commands.h"
#include "app/commands/workspace.h"
#include "app/events.h"
#include "services/state/session_store.h"
#include "services/state/settings_store.h"
#include "services/watch/folder_watcher.h"
#include "services/workspace/file_kinds.h"
#include "services/workspace/file_tree.h"

namespace quillet::app {

// Lets a command declare the settings record as a typed argument. This specialization and the next
// must stand before the registrations below, which instantiate them.
template <>
struct ArgKind<services::AppSettings> {
    static Result<services::AppSettings, std::string> read(const json& v) {
        return services::settings_from_json(v);
    }
};

template <>
struct ArgKind<services::SessionState> {
    static Result<services::SessionState, std::string> read(const json& v) {
        return services::session_from_json(v);
    }
};

namespace commands {
namespace {

// Answers and event payloads carry the records as plain JSON values.
json plain(const nlohmann::ordered_json& record) {
    // Goes through text to get from the ordered type to the plain one.
    return json::parse(record.dump());
}

// Saves and announces the settings at once; when the folder filters changed, the rescan
// and the watcher's new filters follow on the folder lane before the call is answered.
AppResult<TaskWork> set_settings(Ctx& ctx, const services::AppSettings& next) {
    // Must be read before the save: afterwards the store would return the new values and the
    // filter comparison below would find no change.
    const services::AppSettings before = services::load_settings();
    auto saved = services::save_settings(next);
    // A failed save returns before the event and the state changes, so listeners are not told of
    // settings that were not stored.
    if (!saved.ok()) return fail(AppError::message(saved.error()));
    (void)ctx.app.emit("settings:changed", plain(services::to_json(next)));
    // Only these two fields affect which files are shown. Turning exclude_package_dirs from false
    // to true goes on to the rescan; a change to other fields ends here with an empty task.
    if (next.exclude_package_dirs == before.exclude_package_dirs &&
        next.show_plain_text == before.show_plain_text)
        return TaskWork{};
    services::ExcludedDirs excluded;
    if (next.exclude_package_dirs) excluded = services::package_dir_names();
    // Stored before the task is returned, because start_watcher takes its filters from the state
    // and not from the task's captures.
    ctx.state.excluded_dirs.set(excluded);
    ctx.state.show_plain_text.with([&](bool& v) { v = next.show_plain_text; });
    // The filters are captured by value since next is gone when the task runs. The folder is read
    // inside the task, so one opened in the meantime is the one scanned. In the restart, the
    // watcher returned by take() is destroyed at the end of the condition, before the new one
    // starts.
    return TaskWork([ctx, excluded, plain_text = next.show_plain_text]() -> AppResult<json> {
        auto folder = ctx.state.current_folder.get();
        if (!folder) return json(nullptr);
        // Without a tree no update is emitted, but the watcher still gets its new filters.
        auto tree = services::scan_dir(*folder, 0, excluded, plain_text);
        if (tree) emit_tree_update(ctx.app, services::to_json(*tree));
        // The running watcher takes the new filters: it is restarted with them.
        if (ctx.state.watcher.take()) start_watcher(ctx.state, ctx.app);
        return json(nullptr);
    });
}

}  // namespace

void register_settings_commands(CommandTable& table) {
    table.add<>("get_settings", Runs::Main, {}, [](Ctx&) -> AppResult<json> {
        return plain(services::to_json(services::load_settings()));
    });
    // Uses the lane of open_folder and restore_folder, so the rescan queues with them instead of
    // competing for the watcher.
    table.add_main_then_task<services::AppSettings>(
        "set_settings", Lane::Folder, {"settings"},
        [](Ctx& ctx, services::AppSettings s) { return set_settings(ctx, s); });
    table.add<>("get_session", Runs::Main, {}, [](Ctx&) -> AppResult<json> {
        return plain(services::to_json(services::load_session()));
    });
    table.add<services::SessionState>("set_session", Runs::Main, {"session"},
                                      [](Ctx&, services::SessionState s) -> AppResult<json> {
                                          auto saved = services::save_session(s);
                                          if (!saved.ok())
                                              return fail(AppError::message(saved.error()));
                                          return json(nullptr);
                                      });
}

}  // namespace commands
}  // namespace quillet::app
