// QueryMatcher: the case-insensitive test of one query against a line, with full Unicode
// lower-casing (ICU root locale) on both sides. ASCII lines are folded cheaply; a query that
// is not ASCII never matches an ASCII line. Not thread-safe (keeps a folding buffer).
#pragma once

#include <string>
#include <string_view>

namespace quillet::services {

class QueryMatcher {
  public:
    // `folded_query`: the query already lower-cased, not empty; must outlive the matcher.
    explicit QueryMatcher(std::string_view folded_query);

    bool matches(std::string_view line);

    // In an ASCII text, where the query next starts at or after `from`; npos when nowhere.
    // Only for an ASCII query.
    std::size_t find_ascii(std::string_view text, std::size_t from) const;

    bool ascii() const { return m_ascii; }
    // No "\r" or "\n" in the query: a find in a whole text lies within one line.
    bool single_line() const { return m_single_line; }

  private:
    std::string_view m_query;
    bool m_ascii;
    bool m_single_line;
    std::string m_folded;
};

}  // namespace quillet::services
