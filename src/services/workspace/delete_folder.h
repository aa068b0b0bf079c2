// delete_folder behind the command of the same name, with its non-Markdown check.
//
// The check walks below the folder (following links to directories, each directory visited
// once); hidden entries are skipped; a directory that cannot be listed fails the check with
// its system error before anything is removed. The removal works on directory descriptors
// and never follows a symbolic link: a link (with or without a trailing "/") is removed
// itself, links below the folder are unlinked. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/error.h"

namespace quillet::services {

SvcStatus delete_folder(const std::optional<std::string>& folder, const std::string& dir);

// The non-Markdown files below dir (whole path texts), in listing order.
SvcResult<std::vector<std::string>> non_markdown_files(const std::string& dir);

// "Folder contains non-markdown files: a.png, b.txt" (+ " and {} more" past five names).
std::string non_markdown_files_message(const std::vector<std::string>& files);

}  // namespace quillet::services
