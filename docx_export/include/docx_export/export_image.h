// ExportImage: one picture handed from the page to the DOCX export. `data` is standard
// base64 of the picture's bytes (PNG), `width` x `height` the size at which it is shown,
// in pixels at 96 per inch (the bitmap itself may be larger).
#pragma once

#include <cstdint>
#include <string>

namespace quillet::docx_export {

struct ExportImage {
    std::string data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace quillet::docx_export
