// The local files named by a "text/uri-list" drag payload (RFC 2483): one URI per line,
// "#" lines are comments. Only file URIs on this host count ("file:///p",
// "file://localhost/p", "file:/p"); each is percent-decoded and kept when it is an
// absolute path of valid UTF-8 without NUL bytes. Anything else (remote hosts, other
// schemes, bad escapes, fragments) is skipped, never guessed at.
//
// Pure and thread-safe. Input beyond kMaxUriListBytes, lines beyond kMaxUriBytes and paths
// beyond kMaxDroppedPaths are ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::shell {

inline constexpr std::size_t kMaxUriListBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxUriBytes = 16 * 1024;
inline constexpr std::size_t kMaxDroppedPaths = 10'000;

// Paths in list order; duplicates are kept as given.
std::vector<std::string> paths_from_uri_list(std::string_view text);

}  // namespace quillet::shell
