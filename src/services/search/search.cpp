#include "services/search/search.h"

#include "leaf/utf8.h"
#include "services/fs/path_guard.h"
#include "services/fs/safe_io.h"
#include "services/search/matcher.h"
#include "services/workspace/file_kinds.h"

namespace quillet::services {
namespace {

// Where hits go: one a line, trimmed and cut, until `limit` are held.
class HitSink {
  public:
    HitSink(const std::string& file_path, std::vector<SearchMatch>& hits, std::size_t limit)
        : m_file_path(file_path), m_hits(hits), m_limit(limit) {}

    bool full() const { return m_hits.size() >= m_limit; }

    // Keeps the line's hit; false once the sink is full.
    bool add(const TextLine& line) {
        std::string_view t = trim_white_space(line.text);
        t = t.substr(0, leaf::utf8::floor_boundary(t, kSearchTextLimit));
        m_hits.push_back({m_file_path, line.number, std::string(t)});
        return !full();
    }

  private:
    const std::string& m_file_path;
    std::vector<SearchMatch>& m_hits;
    std::size_t m_limit;
};

void search_lines(std::string_view text, QueryMatcher& matcher, HitSink& sink) {
    const bool text_ascii = leaf::utf8::is_ascii(text);
    if (text_ascii && !matcher.ascii()) return;  // ASCII folds to ASCII: no line can match
    LineWalker lines(text);
    if (text_ascii && matcher.single_line()) {
        // Fast path: the whole text scanned for the query; only the lines of finds are cut out.
        for (std::size_t i = matcher.find_ascii(text, 0); i != std::string_view::npos;
             i = matcher.find_ascii(text, lines.offset())) {
            if (!sink.add(lines.line_at(i))) return;  // one hit per line
        }
        return;
    }
    while (auto line = lines.next()) {
        if (matcher.matches(line->text) && !sink.add(*line)) return;
    }
}

}  // namespace

void search_text(const std::string& file_path, std::string_view text,
                 const std::string& folded_query, std::vector<SearchMatch>& hits,
                 std::size_t limit) {
    HitSink sink(file_path, hits, limit);
    if (sink.full() || folded_query.empty()) return;
    QueryMatcher matcher(folded_query);
    search_lines(text, matcher, sink);
}

std::vector<SearchMatch> search_folder(const std::optional<std::string>& folder,
                                       const std::vector<std::string>& file_paths,
                                       const std::string& query) {
    std::vector<SearchMatch> hits;
    if (query.size() < 2) return hits;
    const std::string folded = to_lower_full(query);
    if (!folder) return hits;
    InsideTest inside(*folder);
    for (const auto& path : file_paths) {
        if (!inside.inside(path)) continue;
        auto text = read_regular_file(path, kSearchFileLimit);
        if (!text || !leaf::utf8::is_valid(*text)) continue;
        search_text(path, *text, folded, hits, kSearchMaxHits);
        if (hits.size() >= kSearchMaxHits) break;
    }
    return hits;
}

nlohmann::json to_json(const SearchMatch& m) {
    return nlohmann::json{{"filePath", m.file_path}, {"line", m.line}, {"text", m.text}};
}

}  // namespace quillet::services
