// Texts that describe a JSON value's kind, for argument and record reading errors:
// "invalid type: string \"x\", expected a boolean".
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillet {

std::string describe_json_type(const nlohmann::json& v);
std::string invalid_type(const nlohmann::json& v, std::string_view expected);

}  // namespace quillet
