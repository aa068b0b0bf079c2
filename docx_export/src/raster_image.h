// Turns exported picture bytes into the PNG that the package stores: the format is told by
// the leading bytes (PNG, JPEG or GIF, whose first frame is taken), the pixels are decoded
// whole, within the decoder memory limit checked before the pixel buffer is allocated, and
// encoded anew as PNG. Errors are the decoder's message. Thread-safe (no shared state).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace quillet::docx_export {

Result<std::string, std::string> picture_to_png(std::string_view bytes);

}  // namespace quillet::docx_export
