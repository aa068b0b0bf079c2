/*
 * Builds one-run text blocks; a heading is a paragraph block given a level.
 */
#include "model/document.h"

namespace leafscan {

TextBlock new_paragraph_block(std::string text) {
    TextBlock block;
    // Style flags left out here default to false.
    block.runs.emplace_back(TextRun{std::move(text)});
    return block;
}

TextBlock new_heading_block(std::string text, std::uint8_t level) {
    TextBlock block = new_paragraph_block(std::move(text));
    block.heading_level = level;
    return block;
}

}  // namespace leafscan
