// The file commands: read_file, write_file, create_file, create_folder, rename_file,
// delete_file, move_file, delete_folder, repair_links, save_image. Thin handlers over
// src/services; each copies the open folder once and holds no lock while it works.
#include "app/commands/commands.h"
#include "app/commands/workspace.h"
#include "common/log.h"
#include "services/watch/recent_writes.h"
#include "services/workspace/delete_folder.h"
#include "services/workspace/entry_ops.h"
#include "services/workspace/file_io.h"
#include "services/workspace/image_store.h"
#include "services/workspace/link_repair.h"
#include "services/workspace/move_file.h"

namespace quillet::app::commands {
namespace {

// Ends the commands that answer with a path: the page receives it as a JSON string, or the
// service's error converted to an AppError. The result is taken by value so that the string can be
// moved out.
AppResult<json> path_or_error(services::SvcResult<std::string> r) {
    if (!r.ok()) return fail(to_app_error(r.error()));
    return json(std::move(r).value());
}

// The counterpart for commands with nothing to report: success answers null.
AppResult<json> null_or_service_error(const services::SvcStatus& s) {
    if (!s.ok()) return fail(to_app_error(s.error()));
    return json(nullptr);
}

AppResult<json> read_file(Ctx& ctx, const std::string& path) {
    auto folder = ctx.state.current_folder.get();
    auto r = services::read_file(folder, path, ctx.state.show_plain_text.get());
    if (!r.ok()) return fail(to_app_error(r.error()));
    // The warning key is present in each successful answer and is null when there is nothing to
    // warn about, so the page can test one field.
    json warning = r->warning ? json(*r->warning) : json(nullptr);
    return json{{"content", std::move(r->content)}, {"warning", std::move(warning)}};
}

}  // namespace

// In each registration the template types, the argument names and the handler's parameters after
// ctx follow the same order, so a change to one needs the same change in the others. The commands
// here run on the main thread, except repair_links, which is added as a task.
void register_file_commands(CommandTable& table) {
    table.add<std::string>("read_file", Runs::Main, {"filePath"},
                           [](Ctx& ctx, std::string path) { return read_file(ctx, path); });
    table.add<std::string, std::string>(
        "write_file", Runs::Main, {"filePath", "content"},
        [](Ctx& ctx, std::string path, std::string content) {
            // Besides the folder, the service gets the shared recent_writes object by reference,
            // so the pointer in the state must be set before this command runs.
            auto written = services::write_file(ctx.state.current_folder.get(), path, content,
                                                *ctx.state.recent_writes);
            // Both returns name AppResult<json> because the lambda has no declared return type,
            // and its return statements must deduce the same one.
            if (written.ok()) return AppResult<json>(json(nullptr));
            auto error = to_app_error(written.error());
            // Logs the path and the error text before the error is moved into the result; after
            // the move its text could no longer be relied on.
            QLOG_WARN("quillet::commands::file", "saving {} failed: {}", path, error.display());
            return AppResult<json>(fail(std::move(error)));
        });
    table.add<std::string, std::string>(
        "create_file", Runs::Main, {"dirPath", "name"},
        [](Ctx& ctx, std::string dir, std::string name) {
            // The directory and the new name travel separately, and the answer is the path the
            // service returns.
            return path_or_error(services::create_file(ctx.state.current_folder.get(), dir, name));
        });
    table.add<std::string, std::string>("create_folder", Runs::Main, {"dirPath", "name"},
                                        [](Ctx& ctx, std::string dir, std::string name) {
                                            return path_or_error(services::create_folder(
                                                ctx.state.current_folder.get(), dir, name));
                                        });
    table.add<std::string>("delete_file", Runs::Main, {"filePath"}, [](Ctx& ctx, std::string path) {
        // Answers null on success, since no path is left to report.
        return null_or_service_error(services::delete_file(ctx.state.current_folder.get(), path));
    });
    table.add<std::string, std::string>(
        "rename_file", Runs::Main, {"oldPath", "newName"},
        [](Ctx& ctx, std::string old_path, std::string new_name) {
            return path_or_error(
                services::rename_file(ctx.state.current_folder.get(), old_path, new_name));
        });
    table.add<std::string, std::string, bool>(
        "move_file", Runs::Main, {"sourcePath", "destinationDir", "overwrite"},
        [](Ctx& ctx, std::string source, std::string dest, bool overwrite) {
            // The page's overwrite flag is passed on as it is, so the decision about an existing
            // target lies with the service.
            return path_or_error(
                services::move_file(ctx.state.current_folder.get(), source, dest, overwrite));
        });
    table.add<std::string>("delete_folder", Runs::Main, {"dirPath"}, [](Ctx& ctx, std::string dir) {
        return null_or_service_error(services::delete_folder(ctx.state.current_folder.get(), dir));
    });
    // Runs on the Links lane and not on the main thread, unlike its neighbours. It takes the list
    // of files from the page instead of a single path.
    table.add_task<std::string, std::string, std::vector<std::string>>(
        "repair_links", Lane::Links, {"oldPath", "newPath", "filePaths"},
        [](Ctx& ctx, std::string old_path, std::string new_path,
           std::vector<std::string> files) -> AppResult<json> {
            auto r =
                services::repair_links(ctx.state.current_folder.get(), old_path, new_path, files);
            if (!r.ok()) return fail(to_app_error(r.error()));
            return json(*r);
        });
    table.add<std::string, std::string>(
        "save_image", Runs::Main, {"dirPath", "imageBase64"},
        [](Ctx& ctx, std::string dir, std::string data) {
            // The picture arrives as base64 text and is handed over still encoded; the answer is
            // the path that the service returns.
            return path_or_error(services::save_image(ctx.state.current_folder.get(), dir, data));
        });
}

}  // namespace quillet::app::commands
