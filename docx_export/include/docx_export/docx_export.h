// markdown_to_docx: a Markdown document (with picture links "export-image-N") to the bytes
// of a WordprocessingML package, built wholly in memory.
//
// Stateless apart from two process-wide identifier counters (paragraph ids and picture
// ids), which are atomic: calls may run on any thread. Never throws; a failure is a value
// whose display text is the user-visible message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "docx_export/export_image.h"

namespace quillet::docx_export {

struct DocxExportError {
    enum class Kind {
        InvalidImage,  // "Invalid image data: {}" with the decoder's message
        Generation,    // "DOCX generation failed: {}" with the package writer's message
    };
    Kind kind;
    std::string detail;

    std::string display() const;
    bool operator==(const DocxExportError&) const = default;
};

Result<std::string, DocxExportError> markdown_to_docx(std::string_view markdown,
                                                      const std::vector<ExportImage>& images);

}  // namespace quillet::docx_export
