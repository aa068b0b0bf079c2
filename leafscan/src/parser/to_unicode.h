// ToUnicodeMap: the converter's own line-based reading of a font's ToUnicode CMap, used when the
// reader's decoding of a shown string fails. Parsing and decoding never fail; malformed lines
// drop only themselves. Ranges are held as intervals, so no CMap makes parsing or memory grow
// with the width of its ranges.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace leafscan {

class ToUnicodeMap {
  public:
    // Parses CMap text (the stream's bytes as UTF-8, invalid sequences already replaced).
    static ToUnicodeMap parse(std::string_view cmap_text);

    // Bytes per code from the first codespace range; only 1 and 2 change how bytes are read.
    std::uint32_t code_length() const { return m_code_length; }
    // True when the map holds no entry (it then counts as no map at all).
    bool empty() const { return m_segments.empty(); }
    std::optional<std::string> lookup(std::uint32_t code) const;
    // Codes of code_length bytes (2) or single bytes; unmapped codes append nothing.
    std::string decode(std::string_view bytes) const;

  private:
    struct Segment {
        std::uint32_t hi = 0;
        std::uint32_t origin = 0;                   // code whose value is `base` / the single text
        std::variant<std::string, char32_t> value;  // text, or first code point of a range
    };
    void assign(std::uint32_t lo, std::uint32_t hi, std::uint32_t origin,
                std::variant<std::string, char32_t> value);

    std::uint32_t m_code_length = 2;
    std::map<std::uint32_t, Segment> m_segments;  // keyed by lo, non-overlapping
};

// The text between one "<" and ">" as a destination: 2 hex digits give U+0000..U+00FF,
// otherwise groups of 4 hex digits read as UTF-16 (a short trailing group ignored); 1 or 3
// digits give "". nullopt when invalid.
std::optional<std::string> parse_cmap_destination(std::string_view hex);

// A CMap code: optional "+", then hex digits, fitting 32 bits.
std::optional<std::uint32_t> parse_cmap_code(std::string_view token);

}  // namespace leafscan
