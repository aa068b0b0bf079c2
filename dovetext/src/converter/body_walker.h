// The body walker: "word/document.xml" to Markdown in one pass over its XML events.
//
// Recognises paragraphs with heading styles and list numbering, runs with bold and italic,
// line breaks, hyperlinks, pictures (left as placeholders for the frame to resolve), VML
// text boxes, alternative content (only the fallback is read) and tables. A table nested
// in a cell is flattened into that cell's text. Never fails: malformed XML ends the walk
// with what was written so far.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/relationships.h"
#include "converter/styles.h"
#include "dovetext/convert.h"

namespace dovetext::docx {

struct ImageRecord {
    std::string placeholder;  // "__img_N__"
    std::string alt_text;
    std::string name;    // picture file name (last component of the target)
    std::string target;  // relationship target
};

struct BodyResult {
    std::string markdown;
    std::string plain_text;
    std::optional<std::string> title;
    std::vector<ConversionWarning> warnings;
    std::vector<ImageRecord> images;
    bool cancelled = false;  // `cancelled` answered true: the rest is empty
};

// At most this many warnings are kept per document.
inline constexpr std::size_t kMaxWarnings = 1000;

// `cancelled` is asked now and then during the walk.
BodyResult convert_document_body(std::string_view xml, const StyleMap& styles,
                                 const Relationships& rels, const NumberingMap& numbering,
                                 std::uint64_t& picture_counter,
                                 const std::function<bool()>& cancelled = {});

}  // namespace dovetext::docx
