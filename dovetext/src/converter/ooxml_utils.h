// Small helpers shared by the readers of the package's XML parts: names, number forms,
// toggles and white space. Pure functions; no allocation beyond their results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovetext::ooxml {

// The part of a qualified name after its last ':'.
std::string_view local_name(std::string_view qname);

// An optional single '+' followed by one or more ASCII digits whose value fits 8 bits.
std::optional<std::uint8_t> parse_u8(std::string_view text);

// "heading" (ASCII case-insensitive) followed by a number from 1 to 9; no trimming.
std::optional<std::uint8_t> heading_number(std::string_view text);

// True when a toggle property's "val" switches it off: "0", "false" or "off" in any case.
// An absent value means on.
bool is_toggle_off(std::optional<std::string_view> val);

// The part of a relationship target after its last '/', or the whole target.
std::string_view media_file_name(std::string_view target);

// Unicode White_Space.
bool is_white_space(std::uint32_t cp);
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

std::string ascii_lower(std::string_view text);

}  // namespace dovetext::ooxml
