/*
 * UTF-16 text is read in two steps: utf16be_units pairs the bytes into units, then a strict or a
 * lenient reader joins surrogate pairs and appends each code point as UTF-8. On a broken pair the
 * strict reader gives up the whole result, while the lenient one carries on. Latin-1 needs no such
 * steps, since each byte is its own code point.
 */
#include "parser/text_codec.h"

namespace leafscan::text {

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    // Code points up to U+00FF take at most two UTF-8 bytes, so the string never has to grow.
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) append_utf8(out, c);
    return out;
}

std::vector<std::uint16_t> utf16be_units(std::string_view bytes) {
    std::vector<std::uint16_t> units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                   static_cast<unsigned char>(bytes[i + 1])));
    }
    return units;
}

std::optional<std::string> utf16_strict(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600.
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::string utf16_lenient(const std::vector<std::uint16_t>& units) {
    std::string out;
    size_t i = 0;
    if (!units.empty() && units[0] == 0xFEFF) i = 1;
    for (; i < units.size(); ++i) {
        const std::uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Consumes just this unit, so the next one is still read by itself: D800 0041 gives
            // U+FFFD and then "A".
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

bool is_hex_digit(char c) {
    return hex_value(c) >= 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace leafscan::text
