/*
 * Decodes UTF-8 one character at a time for the layout code. The end-of-text and counting helpers
 * rest on one decoder, which gives U+FFFD and moves one byte on malformed input, so a scan keeps
 * advancing.
 */
#include "parser/layout/layout_util.h"

namespace leafscan::layout {

std::size_t utf8_char_at(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = b0 < 0x80           ? 1
                      : (b0 >> 5) == 0x6  ? 2
                      : (b0 >> 4) == 0xE  ? 3
                      : (b0 >> 3) == 0x1E ? 4
                                          : 0;
    if (len == 0 || i + len > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    if (len == 1) {
        cp = b0;
        return 1;
    }
    // The mask drops the length bits of the lead byte: for C3 A9, C3 & 1F gives 3, and (3 << 6) |
    // 29 (hex) gives E9.
    cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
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
    // A decoded character that stops short of the end means stray trailing bytes, reported as
    // U+FFFD.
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
