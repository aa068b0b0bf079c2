// Verifies exported picture bytes before they are stored as a PNG part, without inflating
// the pixels: the signature; the size the header declares against the decoder limit
// (512 MiB of pixels, checked before libpng allocates anything); libpng's reading of the
// header and the chunks before the image data; then every chunk's bounds and CRC through
// IEND, with image data present. The verified bytes are stored as they are. Errors are the
// decoder's message. Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quillet::docx_export {

inline constexpr std::uint64_t kDecoderMemoryLimit = 512ull * 1024 * 1024;

Status<std::string> verify_png(std::string_view bytes);

}  // namespace quillet::docx_export
