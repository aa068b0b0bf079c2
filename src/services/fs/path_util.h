// Lexical path helpers on UTF-8/byte path texts. No file-system access.
//
// Components follow the usual rules: repeated separators count as one, a trailing separator
// is ignored, "." parts are dropped (except a leading "." of a relative path), ".." is kept
// as an ordinary component. An absolute path's first component is "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::services::paths {

bool has_nul(std::string_view path);
bool is_absolute(std::string_view path);

// Component views into `path` (valid while `path` lives).
std::vector<std::string_view> components(std::string_view path);

// base + "/" + name; no separator added when base is empty or ends with "/"; a name that
// begins with "/" replaces base altogether.
std::string join(std::string_view base, std::string_view name);

// The path without its last component, as written; nullopt for "/" and "".
std::optional<std::string> parent(std::string_view path);

// The last component when it is a plain name (not "..", not the root); nullopt otherwise.
std::optional<std::string> file_name(std::string_view path);

// True when root's components are the first components of path's.
bool starts_with_components(std::string_view path, std::string_view root);
bool same_components(std::string_view a, std::string_view b);

// "." and ".." taken out lexically (".." at the root stays at the root); absolute input.
std::string lexically_normal(std::string_view path);

}  // namespace quillet::services::paths
