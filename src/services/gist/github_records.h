// GitHub's answer records as the gist code reads them: only the keys it needs, every listed
// key required unless noted, a key given twice refused, nothing but white space after the
// JSON value. Error texts are the JSON reader's ("missing field `id`", "invalid type: ...").
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quillet::services {

struct GitHubGistFile {
    std::string filename;
    std::uint64_t size = 0;
    std::optional<bool> truncated;
    std::optional<std::string> content;
    std::optional<std::string> raw_url;
};

struct GitHubGistFull {
    std::string id;
    std::optional<std::string> description;
    bool is_public = false;
    std::string created_at;
    std::string updated_at;
    std::map<std::string, GitHubGistFile> files;
};
using GitHubGistSummary = GitHubGistFull;

Result<GitHubGistFull, std::string> parse_gist_full(std::string_view text);
Result<std::vector<GitHubGistSummary>, std::string> parse_gist_list(std::string_view text);
// The login of the user answer.
Result<std::string, std::string> parse_github_user(std::string_view text);

// Milliseconds since the Unix epoch of an RFC 3339 time, whole seconds times 1000 plus the
// fraction's milliseconds (rounded down); 0.0 when the text is not such a time.
double rfc3339_millis(std::string_view text);

}  // namespace quillet::services
