/*
 * Reads a CMap's bfchar and bfrange sections line by line into intervals of codes, then decodes
 * strings through them. Parsing settles the code length first, because it caps the plain ranges
 * and later decides how decode() splits its bytes. All bfchar sections are applied before the
 * bfrange sections, whatever their order in the text. Both kinds enter the map through assign(),
 * and lookup() turns the interval that holds a code back into text.
 */
#include "parser/to_unicode.h"

#include <algorithm>
#include <vector>

#include "parser/interval_paint.h"
#include "parser/text_codec.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

constexpr std::string_view kBeginCodespace = "begincodespacerange";
constexpr std::string_view kEndCodespace = "endcodespacerange";

// Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), so a U+FFFD
// in the text counts once, not three times.
size_t count_chars(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Measures the first "<...>" of the first codespace section; if a keyword or bracket is absent,
// the length falls back to 2.
std::uint32_t read_code_length(std::string_view text) {
    const size_t begin = text.find(kBeginCodespace);
    if (begin == std::string_view::npos) return 2;
    const size_t from = begin + kBeginCodespace.size();
    const size_t end = text.find(kEndCodespace, from);
    if (end == std::string_view::npos) return 2;
    const std::string_view between = text.substr(from, end - from);
    const size_t lt = between.find('<');
    if (lt == std::string_view::npos) return 2;
    const size_t gt = between.find('>', lt + 1);
    if (gt == std::string_view::npos) return 2;
    const size_t n = count_chars(between.substr(lt + 1, gt - lt - 1));
    // Two digits make a byte: "0000" gives 2 and "00" gives 1. The n < 3 case also keeps an empty
    // or one-digit token from giving 0.
    return n < 3 ? 1 : static_cast<std::uint32_t>(n / 2);
}

// Calls fn(section) for each section from `begin` to the next `end`, in file order; stops at
// the first unterminated section.
template <class Fn>
void for_each_section(std::string_view text, std::string_view begin, std::string_view end,
                      Fn&& fn) {
    size_t pos = 0;
    while (true) {
        const size_t b = text.find(begin, pos);
        if (b == std::string_view::npos) return;
        const size_t from = b + begin.size();
        const size_t e = text.find(end, from);
        if (e == std::string_view::npos) return;
        fn(text.substr(from, e - from));
        pos = e + end.size();
    }
}

template <class Fn>
void for_each_line(std::string_view section, Fn&& fn) {
    size_t pos = 0;
    // The test is <= so that the text after the last newline is visited too. That piece may be
    // empty; the callbacks drop it for having too few tokens.
    while (pos <= section.size()) {
        size_t nl = section.find('\n', pos);
        if (nl == std::string_view::npos) nl = section.size();
        std::string_view line = section.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(text::trim_white_space(line));
        pos = nl + 1;
    }
}

// Splits at every cut character without pairing the brackets, and drops pieces that are blank
// after trimming: "<01> <0041>" gives "01" and "0041". Tokens are views into the line.
std::vector<std::string_view> cut_tokens(std::string_view line, std::string_view cuts) {
    std::vector<std::string_view> tokens;
    size_t pos = 0;
    while (pos <= line.size()) {
        size_t next = line.find_first_of(cuts, pos);
        if (next == std::string_view::npos) next = line.size();
        std::string_view piece = text::trim_white_space(line.substr(pos, next - pos));
        if (!piece.empty()) tokens.push_back(piece);
        pos = next + 1;
    }
    return tokens;
}

}  // namespace

std::optional<std::uint32_t> parse_cmap_code(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : token) {
        const int d = text::hex_value(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint64_t>(d);
        // Checked after each digit, so v has at most 32 bits before a shift and cannot overflow
        // 64. Leading zeros cost nothing: "0000000041" is still 0x41.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

std::optional<std::string> parse_cmap_destination(std::string_view hex) {
    // Two digits would form no group of four below and end up as empty text, so they are read here
    // as one code point: "E9" gives U+00E9.
    if (hex.size() == 2) {
        const int hi = text::hex_value(hex[0]);
        const int lo = text::hex_value(hex[1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        std::string out;
        text::append_utf8(out, static_cast<char32_t>(hi * 16 + lo));
        return out;
    }
    std::vector<std::uint16_t> units;
    // A short last group is never looked at, so its digits are not checked either: "0041zz" gives
    // "A".
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        std::uint16_t u = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int d = text::hex_value(hex[i + k]);
            if (d < 0) return std::nullopt;
            u = static_cast<std::uint16_t>((u << 4) | d);
        }
        units.push_back(u);
    }
    return text::utf16_strict(units);
}

void ToUnicodeMap::assign(std::uint32_t lo, std::uint32_t hi, std::uint32_t origin,
                          std::variant<std::string, char32_t> value) {
    // The map key holds only the start of an interval, so the segment carries its own end. Callers
    // must pass lo <= hi.
    detail::paint_interval(m_segments, lo, hi, Segment{hi, origin, std::move(value)});
}

std::optional<std::string> ToUnicodeMap::lookup(std::uint32_t code) const {
    const Segment* seg = detail::find_interval(m_segments, code);
    if (!seg) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&seg->value)) return *s;
    std::string out;
    // The offset counts from origin, not from the segment's key, which can lie higher when a range
    // was split. With lo 0x10 and base 0x41, code 0x12 gives U+0043.
    text::append_utf8(out, std::get<char32_t>(seg->value) + (code - seg->origin));
    return out;
}

std::string ToUnicodeMap::decode(std::string_view bytes) const {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        std::uint32_t code;
        // With two-byte codes, a last odd byte is still looked up as a one-byte code: 00 41 42
        // gives codes 0x0041 and 0x42. Any length other than 2 reads single bytes.
        if (m_code_length == 2 && bytes.size() - i >= 2) {
            code = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 8) |
                   static_cast<unsigned char>(bytes[i + 1]);
            i += 2;
        } else {
            code = static_cast<unsigned char>(bytes[i]);
            i += 1;
        }
        if (auto text = lookup(code)) out += *text;
    }
    return out;
}

ToUnicodeMap ToUnicodeMap::parse(std::string_view text) {
    ToUnicodeMap map;
    map.m_code_length = read_code_length(text);
    // The largest code decode() can form: no range needs to reach beyond it.
    const std::uint32_t max_code = map.m_code_length == 2 ? 0xFFFF : 0xFF;

    for_each_section(text, "beginbfchar", "endbfchar", [&](std::string_view section) {
        for_each_line(section, [&](std::string_view line) {
            const auto tokens = cut_tokens(line, "<>");
            // Only the first two tokens of a line are used, as code and destination.
            if (tokens.size() < 2) return;
            const auto code = parse_cmap_code(tokens[0]);
            if (!code) return;
            auto dest = parse_cmap_destination(tokens[1]);
            if (!dest) return;
            map.assign(*code, *code, *code, std::move(*dest));
        });
    });

    for_each_section(text, "beginbfrange", "endbfrange", [&](std::string_view section) {
        for_each_line(section, [&](std::string_view line) {
            if (line.find('[') != std::string_view::npos) {
                const auto tokens = cut_tokens(line, "<>[]");
                // At least three tokens are needed, which also keeps tokens.size() - 3 below from
                // wrapping around.
                if (tokens.size() <= 2) return;
                const auto lo = parse_cmap_code(tokens[0]);
                const auto hi = parse_cmap_code(tokens[1]);
                if (!lo || !hi || *hi < *lo) return;
                // One destination per code; the range ends at the last token.
                const std::uint64_t last =
                    std::min<std::uint64_t>(*hi, std::uint64_t(*lo) + (tokens.size() - 3));
                // For "<01> <05> [<0041> <0042>]" there are four tokens, so last is min(5, 1 + 1)
                // = 2 and codes 3 to 5 stay unset. The 64-bit counter lets the loop end even when
                // last is 0xFFFFFFFF.
                for (std::uint64_t c = *lo; c <= last; ++c) {
                    auto dest = parse_cmap_destination(tokens[2 + (c - *lo)]);
                    // Skips this code alone; later destinations keep their positions.
                    if (!dest) continue;
                    const auto code = static_cast<std::uint32_t>(c);
                    map.assign(code, code, code, std::move(*dest));
                }
                return;
            }
            const auto tokens = cut_tokens(line, "<>");
            if (tokens.size() <= 2) return;
            const auto lo = parse_cmap_code(tokens[0]);
            const auto hi_raw = parse_cmap_code(tokens[1]);
            const auto base = parse_cmap_code(tokens[2]);
            if (!lo || !hi_raw || !base || *hi_raw < *lo) return;
            // With two-byte codes, a range 0000 to FFFFFFFF is cut to end at FFFF; one that starts
            // above the cap is dropped whole.
            const std::uint32_t hi = std::min(*hi_raw, max_code);
            if (*lo > hi) return;
            // Codes whose value base + (code - lo) is a Unicode scalar value.
            const std::uint64_t vfirst = *base;
            // Computed in 64 bits, because a base near 0xFFFFFFFF plus the width would wrap in 32.
            const std::uint64_t vlast = vfirst + (hi - *lo);
            constexpr std::uint64_t kScalar[2][2] = {{0, 0xD7FF}, {0xE000, 0x10FFFF}};
            for (const auto& band : kScalar) {
                // Intersects the values with each band, which leaves out surrogates. Codes 0000 to
                // 1FFF with base D000 have values D000 to EFFF: the first band keeps codes 0000 to
                // 07FF, the second 1000 to 1FFF, and 0800 to 0FFF stay unmapped.
                const std::uint64_t a = std::max(vfirst, band[0]);
                const std::uint64_t b = std::min(vlast, band[1]);
                if (a > b) continue;
                // Both pieces keep the range's own lo and base, so code 1000 in that example still
                // gives D000 + 1000 = U+E000. A base above 10FFFF meets neither band and never
                // reaches this cast.
                map.assign(static_cast<std::uint32_t>(*lo + (a - vfirst)),
                           static_cast<std::uint32_t>(*lo + (b - vfirst)), *lo,
                           static_cast<char32_t>(*base));
            }
        });
    });
    return map;
}

}  // namespace leafscan
