/*
 * Turns the output of a shell command into a sorted list of font families and keeps one list for
 * sharing between threads. query_system_fonts captures the output, parse_font_listing splits it
 * through font_family_lines_next, and a failed or empty run ends in fallback_fonts. FontCache::get
 * receives its query as a function, so it knows nothing of commands or parsing.
 */
#include "services/fonts/fonts.h"

#include <algorithm>

#include "common/spawn.h"
#include "leaf/utf8.h"
#include "services/search/line_walker.h"

namespace quillet::services {
// Kept distinct and in byte order, as parse_font_listing leaves its own results.
std::vector<std::string> fallback_fonts() {
    return {"Arial",           "Calibri",      "Cascadia Code",  "Consolas", "Courier New",
            "Fira Code",       "Georgia",      "JetBrains Mono", "Segoe UI", "Source Code Pro",
            "Times New Roman", "Trebuchet MS", "Verdana"};
}

std::optional<std::string> font_family_lines_next(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    LineWalker lines(text.substr(pos));
    while (auto line = lines.next()) {
        std::string_view trimmed = trim_white_space(line->text);
        if (!trimmed.empty()) {
            pos += lines.offset();
            return std::string(trimmed);
        }
    }
    pos = text.size();
    return std::nullopt;
}

std::vector<std::string> parse_font_listing(std::string_view raw_output) {
    std::string text = leaf::utf8::lossy(raw_output);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (auto line = font_family_lines_next(text, pos)) lines.push_back(std::move(*line));
    if (lines.empty()) return fallback_fonts();
    std::sort(lines.begin(), lines.end());  // byte order
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

std::vector<std::string> query_system_fonts(const std::string& shell_command,
                                            std::chrono::milliseconds limit) {
    // Runs on the calling thread and is gone when this returns: killed at the time limit.
    auto r = proc::run_capture({"sh", "-c", shell_command}, limit);
    if (!r.ok() || r.value().exit_status != 0) return fallback_fonts();
    return parse_font_listing(r.value().out);
}

std::vector<std::string> FontCache::get(const Query& query) {
    std::unique_lock lock(m_mutex);
    // A waiter also wakes with no list when set has cleared it after the query; it then runs the
    // query itself.
    m_filled.wait(lock, [this] { return m_fonts || !m_querying; });
    if (m_fonts) return *m_fonts;
    m_querying = true;
    lock.unlock();
    // The query may run for seconds: no lock is held meanwhile.
    std::vector<std::string> fonts = query();
    lock.lock();
    m_querying = false;
    // A list stored by set while the query ran wins, and the query's own result is dropped.
    if (!m_fonts) m_fonts = std::move(fonts);
    m_filled.notify_all();
    return *m_fonts;
}

void FontCache::set(std::optional<std::vector<std::string>> fonts) {
    std::lock_guard lock(m_mutex);
    m_fonts = std::move(fonts);
    m_filled.notify_all();
}

}  // namespace quillet::services
