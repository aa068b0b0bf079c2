// Name tests shared by the tree, the reader, the watcher and folder deletion, and the set
// of package directory names. The extension tests use full Unicode lower-casing (ICU root
// locale) of the whole text; only its end matters. Thread-safe.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quillet::services {

// Lower-cases with the full Unicode rules; invalid UTF-8 is read as U+FFFD.
std::string to_lower_full(std::string_view text);

// ".md", ".markdown", ".mdown", ".mkd", ".mdx" at the end of the lower-cased text.
bool is_markdown_file(std::string_view name);
// ".txt", ".text" at the end of the lower-cased text.
bool is_text_file(std::string_view name);

// The 13 package and build directory names hidden while excludePackageDirs is on.
std::set<std::string> package_dir_names();

}  // namespace quillet::services
