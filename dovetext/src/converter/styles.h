// Heading styles and list numbering of a WordprocessingML package: the readers of
// "word/styles.xml" and "word/numbering.xml" and the two lookups the body walker uses.
// The readers never fail: malformed XML keeps what was read before the fault.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "markdown/emitter.h"

namespace dovetext::docx {

// Style id (exact, case kept) to heading level 1..9.
using StyleMap = std::unordered_map<std::string, std::uint8_t>;
// (numbering id, level) to ordered.
using NumberingMap = std::map<std::pair<std::string, std::uint8_t>, bool>;

enum class ListFormat { Ordered, Bullet };

StyleMap parse_styles(std::string_view xml);
NumberingMap parse_numbering(std::string_view xml);

// Heading (level capped at 6) when the value itself or the style it names is a heading.
markdown::ParagraphKind heading_level_from_style(std::string_view value, const StyleMap& styles);

std::optional<ListFormat> lookup_list_format(const NumberingMap& numbering, std::string_view num_id,
                                             std::uint8_t level);

// True for the counting number formats ("decimal", "lowerRoman", ...), case-sensitive.
bool is_ordered_format(std::string_view format);

}  // namespace dovetext::docx
