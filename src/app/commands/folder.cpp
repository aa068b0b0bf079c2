// open_folder, restore_folder, get_current_folder, and the start of the folder watcher.
#include <sys/stat.h>

#include <future>

#include "app/commands/commands.h"
#include "app/commands/workspace.h"
#include "app/events.h"
#include "common/json_text.h"
#include "common/log.h"
#include "leaf/utf8.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"
#include "services/state/settings_store.h"
#include "services/watch/folder_watcher.h"
#include "services/watch/recent_writes.h"
#include "services/workspace/file_kinds.h"
#include "services/workspace/file_tree.h"

namespace quillet::app::commands {

AppError to_app_error(const services::Error& e) {
    using K = services::Error::Kind;
    switch (e.kind) {
        case K::Io:
            return e.os_error ? AppError::io_errno(e.os_error) : AppError::io_text(e.text);
        case K::NoFolderOpen:
            return AppError::no_folder_open();
        case K::PathNotAbsolute:
            return AppError::path_not_absolute();
        case K::OutsideWorkspace:
            return AppError::outside_workspace();
        case K::NotMarkdown:
            return AppError::not_markdown();
        case K::FileTooLarge:
            return AppError::file_too_large(e.text);
        case K::ImageTooLarge:
            return AppError::image_too_large();
        case K::Message:
            return AppError::message(e.text);
    }
    return AppError::io_text(e.text);
}

void start_watcher(state::AppState& state, shell::AppHandle& app) {
    auto folder = state.current_folder.get();
    auto excluded = state.excluded_dirs.get();
    bool plain = state.show_plain_text.get();
    if (!folder) return;
    // A save made while no watcher ran must not hide a later outside change.
    state.recent_writes->clear();
    services::WatchFilters filters{*folder, std::move(excluded), plain};
    auto started = services::FolderWatcher::start(watch_event_sink(app), std::move(filters),
                                                  state.recent_writes);
    if (!started) {
        QLOG_WARN("quillet::commands::folder", "Failed to start watcher: {}", started.error());
        return;
    }
    state.watcher.set(std::move(started).value());
}

namespace {

// Answers {"folder", "tree"} as JSON text written straight from the scan: for a large
// folder, building and dumping a json value took longer than the scan itself.
JsonText open_common(Ctx& ctx, const std::string& folder) {
    const auto settings = services::load_settings();
    services::ExcludedDirs excluded;
    if (settings.exclude_package_dirs) excluded = services::package_dir_names();
    ctx.state.current_folder.set(folder);
    ctx.state.excluded_dirs.set(excluded);
    ctx.state.show_plain_text.with([&](bool& v) { v = settings.show_plain_text; });
    ctx.state.watcher.take().reset();  // joins the previous folder's threads, outside the lock
    // The watcher's own walk of the folder runs beside the scan; started first, it also
    // reports what changes while the scan runs.
    auto watching = std::async(std::launch::async, [&] { start_watcher(ctx.state, ctx.app); });
    auto tree = services::scan_dir(folder, 0, excluded, settings.show_plain_text);
    JsonText out;
    out.text.append("{\"folder\":");
    json_text::append_string(out.text, folder);
    out.text.append(",\"tree\":");
    if (tree)
        services::append_tree_json(out.text, *tree);
    else
        out.text.append("[]");
    out.text.push_back('}');
    // Save temporaries are hidden, so never in the tree: removed beside the answer.
    ctx.app.spawn([folder, excluded] {
        if (auto removed = services::remove_stale_save_files(folder, excluded))
            QLOG_INFO("quillet::commands::folder", "Removed {} stale temporary files", removed);
    });
    watching.get();
    return out;
}

AppResult<TextWork> open_folder(Ctx& ctx) {
    auto chosen = ctx.app.pick_folder();
    if (!chosen) return TextWork{};
    return TextWork([ctx, folder = leaf::utf8::lossy(*chosen)]() mutable -> AppResult<JsonText> {
        return open_common(ctx, folder);
    });
}

AppResult<JsonText> restore_folder(Ctx& ctx, const std::string& folder) {
    // Only an existing absolute directory can be worked in afterwards.
    if (!services::paths::is_absolute(folder) || services::paths::has_nul(folder))
        return JsonText{"null"};
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return JsonText{"null"};
    return open_common(ctx, folder);
}

}  // namespace

void register_folder_commands(CommandTable& table) {
    table.add_main_then_task<>("open_folder", Lane::Folder, {},
                               [](Ctx& ctx) { return open_folder(ctx); });
    table.add_task<std::string>(
        "restore_folder", Lane::Folder, {"folderPath"},
        [](Ctx& ctx, std::string path) { return restore_folder(ctx, path); });
    table.add<>("get_current_folder", Runs::Main, {}, [](Ctx& ctx) -> AppResult<json> {
        auto folder = ctx.state.current_folder.get();
        return folder ? json(*folder) : json(nullptr);
    });
}

}  // namespace quillet::app::commands
