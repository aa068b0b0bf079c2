/*
 * Trims by decoding one character at a time, forward from the start and then backward from the
 * end, until one is not white space. The result is a view into the caller's text, so that text
 * must outlive it.
 */
#include "parser/unicode_space.h"

namespace leafscan::text {

bool is_unicode_white_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Decodes the (valid or not) UTF-8 character starting at i; returns its length, or 1 for an
// invalid lead byte (which is then no white space).
size_t char_at(std::string_view s, size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = b0 < 0x80           ? 1
                 : (b0 >> 5) == 0x6  ? 2
                 : (b0 >> 4) == 0xE  ? 3
                 : (b0 >> 3) == 0x1E ? 4
                                     : 1;
    // A sequence cut off by the end of the text counts as one byte, so the loop below never reads
    // past it.
    if (i + len > s.size()) len = 1;
    if (len == 1) {
        cp = b0 < 0x80 ? b0 : 0xFFFD;
        return 1;
    }
    // The mask keeps the lead byte's payload bits. For E3 80 80, 0x7F >> 3 is 0x0F, leaving 3, and
    // two shifts by six give U+3000.
    cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return len;
}

// Start of the UTF-8 character that ends at `end` (exclusive).
size_t char_start_before(std::string_view s, size_t end) {
    // Needs end > 0. Three steps back are enough, as a UTF-8 character has at most four bytes.
    size_t i = end - 1;
    size_t steps = 0;
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    return i;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp;
        size_t len = char_at(s, begin, cp);
        if (!is_unicode_white_space(cp)) break;
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t start = char_start_before(s, end);
        // Keeps the backward step out of the part already trimmed from the front.
        if (start < begin) start = end - 1;
        char32_t cp;
        size_t len = char_at(s, start, cp);
        // The character must end exactly at end. For 20 80 the step back lands on the space, whose
        // length 1 falls short, so the stray byte stays and trimming stops.
        if (start + len != end || !is_unicode_white_space(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace leafscan::text
