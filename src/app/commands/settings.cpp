// get_settings, set_settings, get_session, set_session.
#include "app/commands/commands.h"
#include "app/events.h"
#include "services/file_kinds.h"
#include "services/file_tree.h"
#include "services/session_store.h"
#include "services/settings_store.h"

namespace quillet::app {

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
    return json::parse(record.dump());
}

AppResult<json> set_settings(Ctx& ctx, const services::AppSettings& next) {
    const services::AppSettings before = services::load_settings();
    auto saved = services::save_settings(next);
    if (!saved.ok()) return fail(AppError::message(saved.error()));
    (void)ctx.app.emit("settings:changed", plain(services::to_json(next)));
    if (next.exclude_package_dirs != before.exclude_package_dirs ||
        next.show_plain_text != before.show_plain_text) {
        services::ExcludedDirs excluded;
        if (next.exclude_package_dirs) excluded = services::package_dir_names();
        ctx.state.excluded_dirs.set(excluded);
        ctx.state.show_plain_text.with([&](bool& v) { v = next.show_plain_text; });
        if (auto folder = ctx.state.current_folder.get()) {
            auto tree = services::scan_dir(*folder, 0, excluded, next.show_plain_text);
            if (tree) emit_tree_update(ctx.app, services::to_json(*tree));
        }
    }
    return json(nullptr);
}

}  // namespace

void register_settings_commands(CommandTable& table) {
    table.add<>("get_settings", Runs::Main, {}, [](Ctx&) -> AppResult<json> {
        return plain(services::to_json(services::load_settings()));
    });
    table.add<services::AppSettings>(
        "set_settings", Runs::Main, {"settings"},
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
