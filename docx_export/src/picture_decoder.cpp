/*
 * Turns each pending base64 string into PNG bytes and stores them in the shared Picture, reporting
 * either step's error as InvalidImage. On failure, earlier pictures are already filled and later
 * ones remain untouched.
 */
#include "picture_decoder.h"

#include "common/base64.h"
#include "raster_image.h"

namespace quillet::docx_export {

Status<DocxExportError> decode_pictures(const std::vector<PendingPicture>& pending) {
    auto invalid = [](std::string message) {
        return make_err(DocxExportError{DocxExportError::Kind::InvalidImage, std::move(message)});
    };
    for (const PendingPicture& p : pending) {
        auto bytes = base64::decode(*p.base64);
        if (!bytes.ok()) return invalid(std::move(bytes).error());
        auto png = picture_to_png(bytes.value());
        if (!png.ok()) return invalid(std::move(png).error());
        p.picture->png = std::move(png).value();
    }
    return ok_unit;
}

}  // namespace quillet::docx_export
