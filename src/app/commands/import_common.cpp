/*
 * Splits an import into a dialog step and a task that carries everything it needs.
 */
#include "app/commands/import_common.h"

#include "leaf/utf8.h"

namespace quillet::app::commands {

AppResult<TaskWork> choose_import(Ctx& ctx, const shell::FileFilter& filter, ImportWork work) {
    auto folder = ctx.state.current_folder.get();
    if (!folder) return fail(AppError::no_folder_open());
    auto chosen = ctx.app.pick_file(filter);
    if (!chosen) return TaskWork{};
    shell::AppHandle* app = &ctx.app;  // outlives its tasks
    // The folder is copied now, so opening another one while the import is queued does not
    // redirect its output.
    return TaskWork([folder = *folder, chosen = *chosen, work, app] {
        // Closing is asked again at each check.
        return work(folder, chosen, [app] { return app->closing(); });
    });
}

json import_answer(const std::string& path, const std::optional<std::string>& cut_short) {
    std::string text = leaf::utf8::lossy(path);
    if (!cut_short) return json(std::move(text));
    return json{{"path", std::move(text)}, {"warning", *cut_short}};
}

}  // namespace quillet::app::commands
