// The page pipeline: pdf_parser_parse turns an opened document into the document model, page
// by page (spans, tables, font statistics, columns and lines, heading marks, blocks, and the
// plain-text fallback), then reads the outline and, when asked, the images.
//
// Errors: page errors, only when skip_failed_pages is false, and Cancelled when the options'
// cancel check answers true before a page. No exception leaves.
// Threading: reads the document on the caller's thread (the parser is only read there) and
// makes each page's spans and layout on one more. Memory: a few pages' intermediate data plus
// the growing result.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "layout/layout.h"
#include "leafscan/error.h"
#include "leafscan/result.h"
#include "model/document.h"
#include "parser/pdf_parser.h"

namespace leafscan {

Result<PdfDocument, PdfError> pdf_parser_parse(const PdfParser& parser);
// The same; with `pipelined` (as the one above) each page's spans and layout are made on a
// thread of their own while the next page is read, else all on the caller's thread. The
// result is the same.
Result<PdfDocument, PdfError> pdf_parser_parse(const PdfParser& parser, bool pipelined);

// A block and the height it starts at, for ordering tables among text blocks.
struct PageItem {
    float y = 0.0f;
    Block block;
};

// Stable sort by y, descending (NaN compares as equal).
void sort_page_items(std::vector<PageItem>& items);

// Puts the tables (top to bottom) among the text blocks (in reading order): each table goes
// before the first text block that starts at or below its top. For a single column this is
// sort_page_items of both lists; for two columns it keeps each column's text together.
std::vector<Block> merge_page_items(std::vector<PageItem> tables, std::vector<PageItem> texts);

// Plain text of a page as at most one paragraph (lines joined with "\n"), appended to
// `blocks`, from its extracted spans. An extraction error is returned, or only logged when
// skip_failed_pages is set.
Result<std::monostate, PdfError> page_text_fallback(const PdfOptions& options,
                                                    Result<std::vector<TextSpan>, PdfError> spans,
                                                    std::vector<Block>& blocks,
                                                    std::uint32_t page_number);

}  // namespace leafscan
