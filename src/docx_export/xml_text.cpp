/*
 * Appends text to XML output, escaping markup and leaving out characters XML does not allow. Both
 * public functions share append_escaped, which steps through the input with utf8_length; they
 * differ only in whether a double quote is escaped.
 */
#include "docx_export/xml_text.h"

#include <cstdint>

namespace quillet::docx_export {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is malformed.
std::size_t utf8_length(std::string_view text, std::size_t i, std::uint32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = b(i);
    std::size_t n;
    // The smallest code point that needs n bytes. It catches overlong forms such as E0 80 80,
    // which would decode to 0.
    std::uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // ED A0 80 has the right byte pattern but decodes to D800, a surrogate, and is refused here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void append_escaped(std::string& out, std::string_view text, bool attribute) {
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        std::size_t n = utf8_length(text, i, cp);
        if (n == 0) {
            // Only one byte is skipped, so scanning resumes at the next one: a sequence cut off
            // after E2 82 yields two replacement characters, and valid text after a bad byte is
            // kept.
            out += kReplacement;
            ++i;
            continue;
        }
        if (n == 1) {
            char c = text[i];
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    if (attribute)
                        out += "&quot;";
                    else
                        out += c;
                    break;
                default:
                    if (cp >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
                    break;  // other C0 controls are not XML characters
            }
        } else if (cp != 0xFFFE && cp != 0xFFFF) {
            // U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters, so they are dropped.
            out.append(text.substr(i, n));
        }
        i += n;
    }
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) {
    append_escaped(out, text, false);
}
void append_xml_attr(std::string& out, std::string_view text) {
    append_escaped(out, text, true);
}

}  // namespace quillet::docx_export
