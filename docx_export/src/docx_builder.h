// The event side of the writer: parses Markdown with md4c (tables, strikethrough, task
// lists) and maps each event onto a small state machine that collects runs into
// paragraphs, tables and pictures. One pass, no look-ahead. Pictures named by
// "export-image-N" links are decoded (base64, then PNG verification) after the parse, once
// per record even when several links name the same record.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "document_model.h"
#include "docx_export/docx_export.h"
#include "docx_export/export_image.h"

namespace quillet::docx_export {

struct BuiltDocument {
    std::vector<Block> body;
    std::vector<std::shared_ptr<const Picture>> pictures;  // in order of first use
    std::vector<std::string> links;  // hyperlink targets; Run::link n names links[n - 1]
};

Result<BuiltDocument, DocxExportError> build_document(std::string_view markdown,
                                                      const std::vector<ExportImage>& images);

// The index named by a picture link target, or -1 when the target is no picture link:
// "export-image-" then an unsigned decimal number (an optional leading "+"), below `count`.
long long picture_link_index(std::string_view target, std::size_t count);

}  // namespace quillet::docx_export
