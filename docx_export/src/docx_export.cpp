/*
 * Runs the export as a straight chain: Markdown to blocks, blocks to document XML, XML and
 * pictures to package parts, parts to zip bytes. Each stage consumes the result of the one before,
 * and the first failure ends the run as a DocxExportError.
 */
#include "docx_export/docx_export.h"

#include <exception>

#include "document_xml.h"
#include "docx_builder.h"
#include "package_parts.h"
#include "zip_writer.h"

namespace quillet::docx_export {

std::string DocxExportError::display() const {
    switch (kind) {
        case Kind::InvalidImage:
            return "Invalid image data: " + detail;
        case Kind::Generation:
            break;
    }
    return "DOCX generation failed: " + detail;
}

Result<std::string, DocxExportError> markdown_to_docx(std::string_view markdown,
                                                      const std::vector<ExportImage>& images) {
    try {
        auto built = build_document(markdown, images);
        // A build error already has the right type and kind, so it passes through unchanged; the
        // zip error below is only text and gets wrapped as Generation.
        if (!built.ok()) return make_err(std::move(built).error());
        BuiltDocument doc = std::move(built).value();
        auto parts = package_parts(write_document_xml(doc.body), doc.pictures, doc.links);
        auto zip = write_zip(parts);
        if (!zip.ok())
            return make_err(
                DocxExportError{DocxExportError::Kind::Generation, std::move(zip).error()});
        return std::move(zip).value();
    } catch (const std::exception& e) {
        return make_err(DocxExportError{DocxExportError::Kind::Generation, e.what()});
    } catch (...) {
        return make_err(DocxExportError{DocxExportError::Kind::Generation, "unexpected failure"});
    }
}

}  // namespace quillet::docx_export
