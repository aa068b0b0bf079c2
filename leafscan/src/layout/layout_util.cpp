/*
 * Reads UTF-8 text by character: utf8_char_at decodes and returns the byte length that char_count
 * steps by and last_char checks.
 */
#include "layout/layout_util.h"

#include "leaf/utf8.h"

namespace leafscan::layout {

std::size_t utf8_char_at(std::string_view s, std::size_t i, char32_t& cp) {
    const leaf::utf8::Char c = leaf::utf8::decode(s, i);
    cp = c.cp;
    return c.length;
}

char32_t first_char(std::string_view s) {
    if (s.empty()) return 0;
    char32_t cp;
    utf8_char_at(s, 0, cp);
    return cp;
}

char32_t last_char(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t i = s.size() - 1;
    for (int steps = 0; i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
         ++steps) {
        --i;
    }
    char32_t cp;
    // The character must end exactly where s ends: bytes C3 A9 80 back up to C3, decode as two of
    // three bytes, and give U+FFFD.
    if (i + utf8_char_at(s, i, cp) != s.size()) return 0xFFFD;
    return cp;
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        i += utf8_char_at(s, i, cp);
        ++n;
    }
    return n;
}

}  // namespace leafscan::layout
