// save_image behind the command of the same name: stores pasted picture bytes (strict
// base64) as "image-{ms}.png" in a workspace folder. Empty data is refused (kEmptyImage).
// The file is created exclusively; when the name is taken (two pictures in one millisecond)
// the millisecond is stepped until a free name is found. A failed write leaves no partial
// file. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/error.h"

namespace quillet::services {

inline constexpr std::size_t kImageBase64Limit = 10'485'760;
inline constexpr const char* kEmptyImage = "Image data is empty";

SvcResult<std::string> save_image(const std::optional<std::string>& folder, const std::string& dir,
                                  const std::string& image_base64);

// As above with the clock reading given (milliseconds since the Unix epoch).
SvcResult<std::string> save_image_at(const std::optional<std::string>& folder,
                                     const std::string& dir, const std::string& image_base64,
                                     std::int64_t now_ms);

}  // namespace quillet::services
