// The whole conversion road in one call: open, parse (the opened document is released as soon
// as the parse returns), render, and clean when the render options carry cleanup switches
// (otherwise the text is only trimmed).
//
// Errors: the PdfError of opening or of a failing page. No exception leaves.
#pragma once

#include <string>
#include <string_view>

#include "leafscan/error.h"
#include "leafscan/options.h"
#include "leafscan/result.h"

namespace leafscan {

// The options the PDF import uses. The import never uses extracted pictures, so the image
// pass is off: decoding every picture of a large scanned file would only cost memory.
PdfOptions import_pdf_options();
RenderOptions import_render_options();

Result<std::string, PdfError> pdf_to_markdown(std::string_view bytes, PdfOptions options,
                                              const RenderOptions& render);

}  // namespace leafscan
