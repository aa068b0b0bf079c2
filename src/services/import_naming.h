// Names for files imported into the workspace, and their exclusive creation.
//
// markdown_file_name: "Report.docx" -> "Report.md" (".hidden" -> ".hidden.md", no plain name
// -> "imported.md"). markdown_copy_name: the name a copied Markdown or text file takes.
// unique_import_path probes with lstat (a dangling link counts as taken): the name, then
// "stem-1.ext" to "stem-99.ext", then "stem-import.ext". create_import_file walks the same
// names but creates with O_CREAT|O_EXCL|O_NOFOLLOW, so a name taken between probe and
// create is skipped and nothing is ever overwritten or written through a link; a file it
// created and could not fill is removed. Thread-safe; touches only the folder given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/error.h"

namespace quillet::services {

std::string markdown_file_name(const std::string& path);

std::string markdown_copy_name(const std::string& path);

// The candidate names in the order they are tried.
std::vector<std::string> import_name_candidates(const std::string& name);

std::string unique_import_path(const std::string& folder, const std::string& name);

// Fills a new file: gets the open descriptor, answers 0 or an errno value.
using FillFile = std::function<int(int fd)>;

// The path of the file created and filled. EEXIST when every candidate is taken.
SvcResult<std::string> create_import_file(const std::string& folder, const std::string& name,
                                          const FillFile& fill);

// The same, for a fill that needs the new file's path (pictures written beside it).
using FillFileAt = std::function<int(int fd, const std::string& path)>;
SvcResult<std::string> create_import_file(const std::string& folder, const std::string& name,
                                          const FillFileAt& fill);

}  // namespace quillet::services
