// Names for files imported into the workspace.
//
// markdown_file_name: "Report.docx" -> "Report.md" (".hidden" -> ".hidden.md", no plain name
// -> "imported.md"). markdown_copy_name: the name a copied Markdown or text file takes.
// unique_import_path probes with lstat (a dangling link counts as taken): the name, then
// "stem-1.ext" to "stem-99.ext", then "stem-import.ext" (services/import_writer creates the
// file under the first of them that is free). Thread-safe; changes nothing on disk.
#pragma once

#include <string>
#include <vector>

namespace quillet::services {

std::string markdown_file_name(const std::string& path);

std::string markdown_copy_name(const std::string& path);

// The candidate names in the order they are tried.
std::vector<std::string> import_name_candidates(const std::string& name);

std::string unique_import_path(const std::string& folder, const std::string& name);

}  // namespace quillet::services
