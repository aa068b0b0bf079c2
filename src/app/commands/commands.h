// Registration of the command handlers, one function per area (one file each).
#pragma once

#include "app/dispatcher.h"

namespace quillet::app::commands {

void register_shell_commands(CommandTable& table);  // set_zen_mode, open_external
void register_font_commands(CommandTable& table);   // list_fonts

}  // namespace quillet::app::commands
