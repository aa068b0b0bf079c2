// The strict JSON reader: exactly one JSON value, no byte order mark, only white space
// around the value, no key twice in one object, valid UTF-8. Integer and float forms are
// kept apart in the result (14 is unsigned, -1 integer, 14.0 float). Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quillet {

Result<nlohmann::json, std::string> parse_strict_json(std::string_view text);

}  // namespace quillet
