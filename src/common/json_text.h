// Writing JSON text directly, for large answers built from plain records: the same text as
// nlohmann::json::dump() (compact, non-ASCII kept as is) without building a json value.
#pragma once

#include <string>
#include <string_view>

namespace quillet::json_text {

// Appends `s` as a JSON string literal. `s` must be valid UTF-8 (callers pass text that went
// through leaf::utf8::lossy); bytes are copied as they are, control characters escaped.
void append_string(std::string& out, std::string_view s);

// Appends a number as dump() writes a double: integral values below 1e15 as "123.0".
void append_double(std::string& out, double v);

}  // namespace quillet::json_text
