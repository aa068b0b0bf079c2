// UTF-8 helpers: validation, decoding, encoding, lossy conversion (U+FFFD for every maximal
// invalid subpart) and character-boundary truncation. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace leaf::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

bool is_valid(std::string_view bytes);
bool is_ascii(std::string_view bytes);
// The text itself when valid, else a copy with each invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// The largest n' <= n such that text[0, n') ends on a character boundary (text valid UTF-8).
std::size_t floor_boundary(std::string_view text, std::size_t n);

// One decoded character. An invalid sequence reads as U+FFFD with the length of its maximal
// invalid subpart (at least 1), so stepping by `length` replaces like lossy().
struct Char {
    char32_t cp;
    std::size_t length;
    bool valid;
};
// The character starting at text[i] (i < text.size()).
Char decode(std::string_view text, std::size_t i);

// Appends `cp` encoded; values that are not Unicode scalar values append U+FFFD.
void append(std::string& out, char32_t cp);

}  // namespace leaf::utf8
