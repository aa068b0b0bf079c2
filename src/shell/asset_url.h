// The `asset` scheme's URLs: asset://localhost/<percent-encoded absolute path>, the form in
// which the page names local files. Pure functions; GTK-free; thread: any.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::shell {

// Decodes %XX escapes; false on a malformed escape or a NUL byte.
bool percent_decode(std::string_view in, std::string& out);

// The absolute file path named by an asset URL, or nullopt when the URL is not one
// (another scheme or host, a malformed escape, a NUL byte).
std::optional<std::string> asset_path_from_uri(std::string_view uri);

}  // namespace quillet::shell
