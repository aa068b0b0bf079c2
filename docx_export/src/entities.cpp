/*
 * Turns one character reference into text appended to the caller's string. A reference with '#'
 * after the ampersand is parsed as a decimal or hexadecimal number, and other bodies are looked up
 * by binary search in a generated table. Whatever fails on either path is appended exactly as it
 * was written.
 */
#include "entities.h"

#include <algorithm>
#include <iterator>

#include "leaf/utf8.h"

namespace quillet::docx_export {
namespace {

struct NamedEntity {
    const char* name;
    const char* text;
};

constexpr NamedEntity kEntities[] = {
#include "html5_entities.inc"
};

constexpr std::uint32_t kReplacement = 0xFFFD;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
std::uint32_t hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    return static_cast<std::uint32_t>(c - 'A' + 10);
}

// Digits of a numeric reference; false when they are not a well-formed number.
bool parse_number(std::string_view digits, bool hex, std::uint32_t& cp) {
    // The limit of eight digits keeps v small, so the sum cannot overflow; a longer reference
    // fails and stays literal text.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (hex) {
            if (!is_hex(c)) return false;
            v = v * 16 + hex_value(c);
        } else {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    // Too large is still well formed: "&#x110000;" gives the replacement character, not literal
    // text.
    cp = v > 0x10FFFF ? kReplacement : static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

void append_entity(std::string& out, std::string_view ref) {
    // At least three characters means the body between '&' and ';' is not empty, which
    // body.front() below relies on.
    if (ref.size() < 3 || ref.front() != '&' || ref.back() != ';') {
        out.append(ref);
        return;
    }
    std::string_view body = ref.substr(1, ref.size() - 2);
    if (body.front() == '#') {
        std::string_view digits = body.substr(1);
        bool hex = !digits.empty() && (digits.front() == 'x' || digits.front() == 'X');
        if (hex) digits.remove_prefix(1);
        std::uint32_t cp = 0;
        if (parse_number(digits, hex, cp))
            leaf::utf8::append(out, cp == 0 ? leaf::utf8::kReplacement : cp);
        else
            out.append(ref);
        return;
    }
    // The search needs the table sorted by byte value, with names stored without '&' and ';'.
    auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), body,
                               [](const NamedEntity& e, std::string_view name) {
                                   return std::string_view(e.name) < name;
                               });
    if (it != std::end(kEntities) && std::string_view(it->name) == body)
        out.append(it->text);
    else
        out.append(ref);
}

}  // namespace quillet::docx_export
