// Modal native file dialogs (GtkFileChooserNative), run on the main thread.
// Answers are UTF-8 paths (invalid bytes shown as U+FFFD); nullopt when cancelled.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "shell/app_handle.h"

namespace quillet::shell {

std::optional<std::string> run_folder_dialog(GtkWindow* parent);
std::optional<std::string> run_open_dialog(GtkWindow* parent, const FileFilter& filter);
std::optional<std::string> run_save_dialog(GtkWindow* parent, const FileFilter& filter,
                                           const std::string& default_name);

// "*.[mM][dD]": a case-insensitive glob for one extension.
std::string extension_pattern(const std::string& extension);

}  // namespace quillet::shell
