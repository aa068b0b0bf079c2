// The installed font families, listed once through fontconfig with a time limit and a
// built-in fallback list.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::services {

std::vector<std::string> fallback_fonts();

// Next non-empty, White_Space-trimmed line of `text` from `pos` (advanced past it).
std::optional<std::string> font_family_lines_next(std::string_view text, std::size_t& pos);

// Parses listing output (any bytes) into the sorted, de-duplicated family list; the
// fallback list when no line is left.
std::vector<std::string> parse_font_listing(std::string_view raw_output);

// Runs `shell_command` through `sh -c` for at most `limit` (killed with its children after
// that); the fallback list on any failure. Never fails; leaves nothing running.
std::vector<std::string> query_system_fonts(
    const std::string& shell_command = "fc-list --format=\"%{family}\\n\" | sort -u",
    std::chrono::milliseconds limit = std::chrono::seconds(5));

// The font list, filled once. The first caller of `get` runs the query; callers that come
// while it runs wait for its result rather than starting another.
class FontCache {
  public:
    using Query = std::function<std::vector<std::string>()>;

    std::vector<std::string> get(const Query& query);
    void set(std::optional<std::vector<std::string>> fonts);

  private:
    std::mutex m_mutex;
    std::condition_variable m_filled;
    std::optional<std::vector<std::string>> m_fonts;
    bool m_querying = false;
};

}  // namespace quillet::services
