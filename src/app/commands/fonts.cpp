/*
 * Answers the font list through the shared font cache, which receives the system query as a
 * callback.
 */
#include "services/fonts/fonts.h"
#include "app/commands/commands.h"

namespace quillet::app::commands {

void register_font_commands(CommandTable& table) {
    table.add<>("list_fonts", Runs::Task, {}, [](Ctx& ctx) -> AppResult<json> {
        return json(ctx.state.font_cache.get([] { return services::query_system_fonts(); }));
    });
}

}  // namespace quillet::app::commands
