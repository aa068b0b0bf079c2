// UTF-8 helpers: validation, lossy conversion of file-system bytes (U+FFFD for every
// maximal invalid subpart) and character-boundary truncation. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::services::utf8 {

bool is_valid(std::string_view bytes);
bool is_ascii(std::string_view bytes);
// The text itself when valid, else a copy with each invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// The largest n' <= n such that text[0, n') ends on a character boundary (text valid UTF-8).
std::size_t floor_boundary(std::string_view text, std::size_t n);

}  // namespace quillet::services::utf8
