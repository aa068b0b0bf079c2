#include "app/fonts.h"
#include "app/commands/commands.h"

namespace quillet::app::commands {

void register_font_commands(CommandTable& table) {
    table.add<>("list_fonts", Runs::Main, {}, [](Ctx& ctx) -> AppResult<json> {
        // The cache stays locked during a query; no other path needs it meanwhile.
        return ctx.state.font_cache.with([](std::optional<std::vector<std::string>>& cache) {
            if (!cache) cache = query_system_fonts();
            return AppResult<json>(json(*cache));
        });
    });
}

}  // namespace quillet::app::commands
