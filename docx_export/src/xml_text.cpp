/*
 * Copies text into an output string one decoded character at a time, so each character is
 * replaced, dropped, escaped or passed through by its code point. Both public functions run the
 * same private loop and differ in one flag, which decides the fate of a double quote. Output is
 * appended, so a caller can build a part piece by piece in one string.
 */
#include "xml_text.h"

#include <cstdint>

#include "leaf/utf8.h"

namespace quillet::docx_export {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_escaped(std::string& out, std::string_view text, bool attribute) {
    // A lower bound for plain text; escapes and replacements may still make the string grow.
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const leaf::utf8::Char ch = leaf::utf8::decode(text, i);
        const char32_t cp = ch.cp;
        const std::size_t n = ch.length;
        if (!ch.valid) {
            out += kReplacement;
            i += n;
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
                    // DEL (0x7F) passes this test, since XML 1.0 allows it.
                    if (cp >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
                    break;  // other C0 controls are not XML characters
            }
        } else if (cp != 0xFFFE && cp != 0xFFFF) {
            // The source bytes are copied as they stand, because a valid sequence needs no
            // re-encoding.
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
