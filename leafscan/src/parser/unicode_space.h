// Trimming of Unicode White_Space at both ends of UTF-8 text.
#pragma once

#include <string_view>

namespace leafscan::text {

bool is_unicode_white_space(char32_t cp);
std::string_view trim_white_space(std::string_view s);

}  // namespace leafscan::text
