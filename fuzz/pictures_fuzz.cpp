// The export's picture decoders (PNG, JPEG, GIF) and their PNG encoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "raster_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto png = quillet::docx_export::picture_to_png(
        std::string_view(reinterpret_cast<const char*>(data), size));
    (void)png;
    return 0;
}
