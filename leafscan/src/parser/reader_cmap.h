// ReaderCMap: the token-based ToUnicode CMap reading used by the first decoding stage (the
// object-model reader's own decoding of Identity-H and encoding-less fonts). Codes are 1 to 4
// bytes; entries are looked up per code length, a code growing byte by byte until it matches.
// Later entries replace earlier ones, in file order. Ranges are stored as intervals.
//
// parse() fails (nullopt) on malformed syntax inside bfchar/bfrange sections or an
// unterminated section; decode() never fails.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafscan::detail {

class ReaderCMap {
  public:
    static std::optional<ReaderCMap> parse(std::string_view bytes);

    // Four bytes without a match, or bytes left at the end, give U+FFFD each; the UTF-16
    // result is read leniently (unpaired surrogates become U+FFFD, a leading BOM is dropped).
    std::string decode(std::string_view bytes) const;

    bool empty() const;

  private:
    struct Segment {
        std::uint32_t hi = 0;
        std::uint32_t origin = 0;
        std::vector<std::uint16_t> units;  // value at origin; ranges raise the last unit
    };
    bool append(std::size_t length, std::uint32_t code, std::vector<std::uint16_t>& out) const;

    std::array<std::map<std::uint32_t, Segment>, 4> m_by_length;  // index: code bytes - 1
};

}  // namespace leafscan::detail
