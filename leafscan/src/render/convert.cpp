/*
 * Turns PDF bytes into Markdown in one run: open, parse, render, clean. The first step that fails
 * ends the run with its own error, and a thrown standard exception also becomes an error value.
 */
#include "leafscan/convert.h"

#include <exception>

#include "layout/page_pipeline.h"
#include "parser/pdf_parser.h"
#include "parser/unicode_space.h"
#include "render/cleanup.h"
#include "render/markdown.h"

namespace leafscan {

PdfOptions import_pdf_options() {
    PdfOptions o;
    o.pages = PageSelection::all();
    o.skip_failed_pages = false;
    o.extract_images = false;
    o.extraction_mode = 0;
    return o;
}

RenderOptions import_render_options() {
    RenderOptions o;
    o.cleanup = CleanupOptions{};
    return o;
}

Result<std::string, PdfError> pdf_to_markdown(std::string_view bytes, PdfOptions options,
                                              const RenderOptions& render) {
    try {
        // The parser lives inside this lambda, so it is destroyed before rendering starts and only
        // the document remains.
        auto document = [&]() -> Result<PdfDocument, PdfError> {
            auto parser = pdf_parser_open(bytes, std::move(options));
            if (!parser) return Err{std::move(parser).error()};
            return pdf_parser_parse(*parser);
        }();
        if (!document) return Err{std::move(document).error()};
        std::string text = render_markdown(*document, render);
        // With no cleanup options the text is still trimmed; the trimmed view points into the
        // local text, hence the copy.
        if (!render.cleanup) return std::string(text::trim_white_space(text));
        const TextCleaner cleaner(*render.cleanup);
        return clean_document(cleaner, std::move(text));
    } catch (const std::exception& e) {
        return Err{PdfError::other(e.what())};
    }
}

}  // namespace leafscan
