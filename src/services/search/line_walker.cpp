/*
 * Splits a text into numbered lines, front to back, and trims white space as Unicode defines it.
 */
#include "services/search/line_walker.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillet::services {
namespace {

// Ill-formed UTF-8 gives a negative c and counts as text; len is set either way.
bool is_white_space_at(std::string_view s, std::size_t i, std::size_t& len) {
    UChar32 c;
    int32_t off = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), off, static_cast<int32_t>(s.size()), c);
    len = static_cast<std::size_t>(off) - i;
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

std::optional<TextLine> LineWalker::next() {
    if (m_start >= m_text.size()) return std::nullopt;
    std::size_t end = m_text.find('\n', m_start);
    const std::size_t next_start = end == std::string_view::npos ? m_text.size() : end + 1;
    if (end == std::string_view::npos) {
        end = m_text.size();
    } else if (end > m_start && m_text[end - 1] == '\r') {
        --end;
    }
    TextLine line{++m_number, m_text.substr(m_start, end - m_start)};
    m_start = next_start;
    return line;
}

TextLine LineWalker::line_at(std::size_t pos) {
    for (std::size_t nl = m_text.find('\n', m_start); nl < pos; nl = m_text.find('\n', m_start)) {
        ++m_number;
        m_start = nl + 1;
    }
    return *next();
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t b = 0, len;
    while (b < text.size() && is_white_space_at(text, b, len)) b += len;
    std::size_t e = text.size();
    // Steps back over continuation bytes to the lead byte: U+3000 is E3 80 80, so s moves back two
    // bytes before decoding.
    while (e > b) {
        std::size_t s = e - 1;
        while (s > b && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
        if (!is_white_space_at(text, s, len)) break;
        e = s;
    }
    return text.substr(b, e - b);
}

}  // namespace quillet::services
