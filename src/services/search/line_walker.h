// LineWalker: the lines of a text in order, numbered from 1. A line ends before "\n" or
// "\r\n"; a text that ends with "\n" has no empty line after it, and a "\r" not followed by
// "\n" stays in its line. Lines are views into the text, which must outlive the walker.
//
// next() hands out every line; line_at() skips ahead to the line holding a byte, so a scan of
// the whole text can number its finds without splitting the lines between them.
// Not thread-safe; trim_white_space is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::services {

struct TextLine {
    std::uint64_t number = 0;
    std::string_view text;  // without its ending
    bool operator==(const TextLine&) const = default;
};

class LineWalker {
  public:
    explicit LineWalker(std::string_view text) : m_text(text) {}

    // The line after the last one handed out; nullopt past the end.
    std::optional<TextLine> next();

    // The line holding byte `pos` (its ending included), which lies before the end of the
    // text and not before offset(); next() then goes on after it.
    TextLine line_at(std::size_t pos);

    // Where the line next() gives starts.
    std::size_t offset() const { return m_start; }

  private:
    std::string_view m_text;
    std::size_t m_start = 0;
    std::uint64_t m_number = 0;  // of the last line handed out
};

// Trims Unicode White_Space at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillet::services
