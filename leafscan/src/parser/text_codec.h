// Byte-to-text conversions shared by the decoding stages: UTF-8 validation and lossy reading,
// strict and lenient UTF-16, Latin-1. Pure functions; never throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "leaf/utf8.h"

namespace leafscan::text {

// The leaf library's UTF-8 functions under the names the decoding stages use.
inline void append_utf8(std::string& out, char32_t cp) {
    leaf::utf8::append(out, cp);
}
inline bool is_valid_utf8(std::string_view bytes) {
    return leaf::utf8::is_valid(bytes);
}
// Each maximal invalid subsequence becomes one U+FFFD.
inline std::string utf8_lossy(std::string_view bytes) {
    return leaf::utf8::lossy(bytes);
}
// One character per byte (U+0000..U+00FF).
std::string latin1_to_utf8(std::string_view bytes);

// Big-endian 16-bit units; a trailing odd byte is dropped.
std::vector<std::uint16_t> utf16be_units(std::string_view bytes);
// nullopt when the units hold an unpaired surrogate.
std::optional<std::string> utf16_strict(const std::vector<std::uint16_t>& units);
// Unpaired surrogates become U+FFFD; a leading U+FEFF is dropped.
std::string utf16_lenient(const std::vector<std::uint16_t>& units);

bool is_hex_digit(char c);
int hex_value(char c);

}  // namespace leafscan::text
