// search_folder behind the command of the same name: a case-insensitive (full Unicode
// lower-casing) substring search, line by line, over the given workspace files.
// Queries under 2 bytes find nothing; files over 5 MiB, unreadable, not regular or not UTF-8
// are skipped; hit texts are trimmed of Unicode white space and cut at 200 bytes on a
// character boundary; at most 500 hits. Never fails.
//
// The parts: QueryMatcher (matcher.h) tests a line, LineWalker (line_walker.h) numbers the
// lines, and a sink keeps the hits.
//
// Thread-safe; blocking I/O on the calling thread (the command's search lane).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/search/line_walker.h"

namespace quillet::services {

struct SearchMatch {
    std::string file_path;
    std::uint64_t line = 0;
    std::string text;
    bool operator==(const SearchMatch&) const = default;
};

inline constexpr std::uint64_t kSearchFileLimit = 5'242'880;
inline constexpr std::size_t kSearchTextLimit = 200;
inline constexpr std::size_t kSearchMaxHits = 500;

std::vector<SearchMatch> search_folder(const std::optional<std::string>& folder,
                                       const std::vector<std::string>& file_paths,
                                       const std::string& query);

// Searches one file's text (valid UTF-8) for an already lower-cased query, appending hits
// until `limit` hits are held. Exposed for tests and benchmarks.
void search_text(const std::string& file_path, std::string_view text,
                 const std::string& folded_query, std::vector<SearchMatch>& hits,
                 std::size_t limit);

nlohmann::json to_json(const SearchMatch& m);

}  // namespace quillet::services
