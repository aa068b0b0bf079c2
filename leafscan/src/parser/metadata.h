// Metadata, outline and images read straight from the loaded document. All best effort:
// whatever cannot be read is left absent, and nothing here fails or logs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/backend.h"
#include "model/document.h"

namespace leafscan {

class PdfParser;

// The text of an Info or outline entry, given the entry as an operand (nullopt = no entry;
// references are Other and give nullopt). Names: UTF-8 or nullopt. Strings: FE FF + UTF-16BE
// (nullopt if invalid), else UTF-8, else one character per byte.
std::optional<std::string> info_text_value(const std::optional<Operand>& entry);

// "D:YYYYMMDDHHmmSS" with defaults for missing fields and an ignored tail; nullopt when the
// prefix or year is missing or the date is impossible.
std::optional<PdfDateTime> parse_pdf_date(std::string_view text);

PdfMetadata read_metadata(const PdfParser& parser);

// The outline, or nullopt when the file has none or none can be read. Cycles are read once;
// nesting deeper than 64 levels below the top is left out.
std::optional<std::vector<OutlineItem>> read_outline(const PdfParser& parser);

// Image XObjects of every page's own resources, keyed "page{n}_{name}". Each image and the
// whole pass are capped in size; images over the caps are left out.
std::unordered_map<std::string, ExtractedImage> extract_images(const PdfParser& parser);

}  // namespace leafscan
