#include "services/search/line_walker.h"

namespace quillet::services {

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

}  // namespace quillet::services
