// Registration of the command handlers, one function per area (one file each).
#pragma once

#include "app/dispatcher.h"

namespace quillet::app::commands {

void register_window_commands(CommandTable& table);      // set_zen_mode, open_external
void register_font_commands(CommandTable& table);        // list_fonts
void register_import_commands(CommandTable& table);      // import_markdown, import_docx
void register_import_pdf_commands(CommandTable& table);  // import_pdf
void register_folder_commands(
    CommandTable& table);  // open_folder, restore_folder, get_current_folder
void register_file_commands(
    CommandTable& table);  // read/write/create/rename/move/delete, repair_links, save_image
void register_search_commands(CommandTable& table);    // search_folder
void register_settings_commands(CommandTable& table);  // get/set_settings, get/set_session
void register_export_commands(CommandTable& table);    // export_html, export_pdf, export_docx
void register_gist_commands(CommandTable& table);      // the ten gist_* commands

}  // namespace quillet::app::commands
