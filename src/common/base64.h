// Strict standard base64 (RFC 4648 section 4): "+" and "/" alphabet, "=" padding required
// and canonical, no white space. Error texts are user-visible:
//   "Invalid symbol {byte}, offset {offset}."  "Invalid input length: {n}"
//   "Invalid last symbol {byte}, offset {offset}."  "Invalid padding"
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace quillet::base64 {

std::string encode(std::string_view bytes);
Result<std::string, std::string> decode(std::string_view text);

}  // namespace quillet::base64
