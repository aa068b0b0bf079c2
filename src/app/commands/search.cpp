// search_folder: a thin handler over services/search, run on the search lane.
#include "services/search/search.h"
#include "app/commands/commands.h"

namespace quillet::app::commands {

void register_search_commands(CommandTable& table) {
    table.add_task<std::vector<std::string>, std::string>(
        "search_folder", Lane::Search, {"filePaths", "query"},
        [](Ctx& ctx, std::vector<std::string> files, std::string query) -> AppResult<json> {
            // The open folder is read when the task runs, not when it is queued, so a folder
            // change in between counts.
            auto hits = services::search_folder(ctx.state.current_folder.get(), files, query);
            // Starts as an array because a default json value is null; no hits must answer [].
            json out = json::array();
            for (const auto& h : hits) out.push_back(services::to_json(h));
            return out;
        });
}

}  // namespace quillet::app::commands
