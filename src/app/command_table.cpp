/*
 * Gathers the commands of each area into one table by passing it through their register functions.
 */
#include "app/commands/commands.h"
#include "app/dispatcher.h"

namespace quillet::app {

const CommandTable& command_table() {
    // Built on the first call, which C++ makes thread-safe; later calls return the same constant
    // table.
    static const CommandTable table = [] {
        CommandTable t;
        commands::register_window_commands(t);
        commands::register_font_commands(t);
        commands::register_import_commands(t);
        commands::register_import_pdf_commands(t);
        commands::register_folder_commands(t);
        commands::register_file_commands(t);
        commands::register_search_commands(t);
        commands::register_settings_commands(t);
        commands::register_export_commands(t);
        commands::register_gist_commands(t);
        return t;
    }();
    return table;
}

}  // namespace quillet::app
