/*
 * Gives the XML part readers and the conversion entry common rules for names, small numbers,
 * toggles and white space. The functions keep no state and build on one another: heading_number
 * lowercases its prefix and hands the rest to parse_u8, and trim runs trim_start before trim_end.
 * Those returning a string_view point into the caller's text, which has to outlive the result.
 */
#include "converter/ooxml_utils.h"

#include "leaf/utf8.h"

namespace dovetext::ooxml {

std::string_view local_name(std::string_view qname) {
    auto colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::optional<std::uint8_t> parse_u8(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after every digit keeps value at 255 or less before the next multiplication, so
        // a long run of digits cannot overflow.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<std::uint8_t> heading_number(std::string_view text) {
    // "heading" has 7 characters, so at least one more must follow.
    if (text.size() <= 7) return std::nullopt;
    if (ascii_lower(text.substr(0, 7)) != "heading") return std::nullopt;
    // The rest goes to parse_u8 untrimmed: "Heading3" gives 3, "heading 3" gives nothing because
    // of the space.
    auto n = parse_u8(text.substr(7));
    if (!n || *n < 1 || *n > 9) return std::nullopt;
    return n;
}

bool is_toggle_off(std::optional<std::string_view> val) {
    if (!val) return false;
    std::string v = ascii_lower(*val);
    return v == "0" || v == "false" || v == "off";
}

std::string_view media_file_name(std::string_view target) {
    auto slash = target.rfind('/');
    return slash == std::string_view::npos ? target : target.substr(slash + 1);
}

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const leaf::utf8::Char c = leaf::utf8::decode(text, i);
        // Bytes that are not valid UTF-8 end the trimming and stay in the text.
        if (!c.valid || !is_white_space(c.cp)) break;
        i += c.length;
    }
    return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        // Steps back over continuation bytes to the start of the last character, at most 4 bytes
        // in total. The length test below rejects a decoded character that does not end exactly at
        // `end`.
        while (start > 0 && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const leaf::utf8::Char c = leaf::utf8::decode(text, start);
        if (!c.valid || c.length != end - start || !is_white_space(c.cp)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes outside A to Z are left alone, so UTF-8 sequences survive and the length stays the
    // same.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace dovetext::ooxml
