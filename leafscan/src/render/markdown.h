// The Markdown renderer of the document model: headings, paragraphs, list items, pipe and
// HTML tables, images, breaks and raw text, steered by RenderOptions. Cannot fail; keeps no
// state. Runs of text are escaped; a "|" inside a pipe-table cell is always written "\|".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "leafscan/options.h"
#include "model/document.h"

namespace leafscan {

std::string render_markdown(const PdfDocument& document, const RenderOptions& options);
void render_inline_markdown(const RenderOptions& options, std::string& out,
                            const std::vector<InlineRun>& runs);
// Plain text of runs: no escapes, no markers; a line break gives "\n".
std::string inline_text(const std::vector<InlineRun>& runs);
void render_html_row(std::string& out, const std::vector<Cell>& cells, bool header);
// Upper-case roman numeral; 0 gives "".
std::string to_roman(std::uint32_t n);

}  // namespace leafscan
