// Pieces shared by the import commands: the dialog step and the answer.
#pragma once

#include <optional>
#include <string>

#include "app/dispatcher.h"
#include "services/import/import_writer.h"

namespace quillet::app::commands {

// The converting half of an import: (open folder, chosen file, quitting?) -> answer.
using ImportWork = AppResult<json> (*)(const std::string& folder, const std::string& chosen,
                                       const services::CancelCheck& cancelled);

// The dialog step of an import (main thread): fails without an open folder, answers no work
// when the dialog is cancelled, otherwise `work` bound to the folder and the chosen file, with
// the application's closing as its cancel.
AppResult<TaskWork> choose_import(Ctx& ctx, const shell::FileFilter& filter, ImportWork work);

// The answer of an import: the new file's path, or {"path", "warning"} when the converter
// stopped early on damaged input and only the part before the damage was written.
json import_answer(const std::string& path, const std::optional<std::string>& cut_short);

// The warning text of a conversion cut short.
inline constexpr const char* kCutShortWarning =
    "The document is damaged: only the part before the damage was imported";

}  // namespace quillet::app::commands
