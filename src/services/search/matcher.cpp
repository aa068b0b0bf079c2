/*
 * Tests lines in one of two ways: a pure ASCII line is scanned in place by find_ascii, while other
 * lines are lower-cased whole into m_folded and searched there. Both need a query the caller has
 * already lower-cased, since only the text side is folded here.
 */
#include "services/search/matcher.h"

#include <cstring>

#include "leaf/utf8.h"
#include "services/workspace/file_kinds.h"

namespace quillet::services {
namespace {

inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

QueryMatcher::QueryMatcher(std::string_view folded_query)
    : m_query(folded_query),
      m_ascii(leaf::utf8::is_ascii(folded_query)),
      m_single_line(folded_query.find_first_of("\r\n") == std::string_view::npos) {}

bool QueryMatcher::matches(std::string_view line) {
    if (leaf::utf8::is_ascii(line)) {
        return m_ascii && find_ascii(line, 0) != std::string_view::npos;
    }
    // An ASCII query is tried here too, because a line with "é" in it may still hold the plain
    // word looked for.
    m_folded = to_lower_full(line);
    return m_folded.find(m_query) != std::string::npos;
}

std::size_t QueryMatcher::find_ascii(std::string_view text, std::size_t from) const {
    const char first = m_query[0];
    const char first_upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
    const std::size_t n = text.size(), m = m_query.size();
    std::size_t i = from;
    while (i + m <= n) {
        // The length n - i - m + 1 counts the starts at which the query still fits, which keeps
        // text[i + k] below in range. With n = 10, m = 3 and i = 4 it is 4: starts 4 to 7.
        const void* a = std::memchr(text.data() + i, first, n - i - m + 1);
        const void* b = first_upper != first
                            ? std::memchr(text.data() + i, first_upper, n - i - m + 1)
                            : nullptr;
        const char* p = static_cast<const char*>(a);
        if (!p || (b && static_cast<const char*>(b) < p)) p = static_cast<const char*>(b);
        if (!p) break;
        i = static_cast<std::size_t>(p - text.data());
        std::size_t k = 1;
        while (k < m && ascii_lower(text[i + k]) == m_query[k]) ++k;
        if (k == m) return i;
        ++i;
    }
    return std::string_view::npos;
}

}  // namespace quillet::services
