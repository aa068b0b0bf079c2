/*
 * Turns each pending picture's base64 text into PNG bytes, stopping at the first failure.
 */
#include "docx_export/picture_decoder.h"

#include "common/base64.h"
#include "docx_export/png_image.h"

namespace quillet::docx_export {

Status<DocxExportError> decode_pictures(const std::vector<PendingPicture>& pending) {
    auto invalid = [](std::string message) {
        return make_err(DocxExportError{DocxExportError::Kind::InvalidImage, std::move(message)});
    };
    for (const PendingPicture& p : pending) {
        auto bytes = base64::decode(*p.base64);
        if (!bytes.ok()) return invalid(std::move(bytes).error());
        auto verified = verify_png(bytes.value());
        if (!verified.ok()) return invalid(std::move(verified).error());
        // The bytes reach the picture only after verify_png accepts them. Pictures earlier in the
        // list keep theirs when a later one fails.
        p.picture->png = std::move(bytes).value();
    }
    return ok_unit;
}

}  // namespace quillet::docx_export
