// Decodes the pictures a document links once its text is parsed: base64, then the raster
// decoding into PNG, in document order; the first failure is the result. Never throws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "document_model.h"
#include "docx_export/docx_export.h"

namespace quillet::docx_export {

struct PendingPicture {
    std::shared_ptr<Picture> picture;  // receives the PNG bytes
    const std::string* base64;         // the record's data, alive for the call
};

Status<DocxExportError> decode_pictures(const std::vector<PendingPicture>& pending);

}  // namespace quillet::docx_export
