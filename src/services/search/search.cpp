#include "services/search/search.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

#include "leaf/utf8.h"
#include "services/workspace/file_kinds.h"
#include "services/fs/path_guard.h"
#include "services/fs/safe_io.h"

namespace quillet::services {
namespace {

inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool is_white_space_at(std::string_view s, std::size_t i, std::size_t& len) {
    UChar32 c;
    int32_t off = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), off, static_cast<int32_t>(s.size()), c);
    len = static_cast<std::size_t>(off) - i;
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Case-insensitive search of an ASCII line for an ASCII folded query.
bool ascii_contains(std::string_view line, std::string_view folded) {
    if (folded.size() > line.size()) return false;
    const char first = folded[0];
    const char first_upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
    const std::size_t last = line.size() - folded.size();
    for (std::size_t i = 0; i <= last; ++i) {
        char c = line[i];
        if (c != first && c != first_upper) continue;
        std::size_t k = 1;
        while (k < folded.size() && ascii_lower(line[i + k]) == folded[k]) ++k;
        if (k == folded.size()) return true;
    }
    return false;
}

void add_hit(const std::string& file_path, std::uint64_t line_no, std::string_view line,
             std::vector<SearchMatch>& hits) {
    std::string_view t = trim_white_space(line);
    t = t.substr(0, leaf::utf8::floor_boundary(t, kSearchTextLimit));
    hits.push_back({file_path, line_no, std::string(t)});
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t b = 0, len;
    while (b < text.size() && is_white_space_at(text, b, len)) b += len;
    std::size_t e = text.size();
    while (e > b) {
        std::size_t s = e - 1;
        while (s > b && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
        if (!is_white_space_at(text, s, len)) break;
        e = s;
    }
    return text.substr(b, e - b);
}

void search_text(const std::string& file_path, std::string_view text,
                 const std::string& folded_query, std::vector<SearchMatch>& hits,
                 std::size_t limit) {
    if (hits.size() >= limit || folded_query.empty()) return;
    const bool query_ascii = leaf::utf8::is_ascii(folded_query);
    const bool plain_query = folded_query.find_first_of("\r\n") == std::string::npos;
    const bool text_ascii = leaf::utf8::is_ascii(text);
    if (text_ascii && !query_ascii) return;  // ASCII folds to ASCII: no line can match

    // Fast path: an ASCII file scanned whole; hits are mapped to lines afterwards.
    if (text_ascii && plain_query) {
        const char first = folded_query[0];
        const char first_upper =
            (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
        std::size_t line_start = 0;
        std::uint64_t line_no = 1;
        std::size_t counted_to = 0;  // newlines counted in [0, counted_to)
        std::size_t i = 0;
        const std::size_t n = text.size(), m = folded_query.size();
        while (i + m <= n) {
            const void* a = std::memchr(text.data() + i, first, n - i - m + 1);
            const void* b = first_upper != first
                                ? std::memchr(text.data() + i, first_upper, n - i - m + 1)
                                : nullptr;
            const char* p = static_cast<const char*>(a);
            if (!p || (b && static_cast<const char*>(b) < p)) p = static_cast<const char*>(b);
            if (!p) break;
            i = static_cast<std::size_t>(p - text.data());
            std::size_t k = 1;
            while (k < m && ascii_lower(text[i + k]) == folded_query[k]) ++k;
            if (k < m) {
                ++i;
                continue;
            }
            // Found: locate the line around i.
            for (std::size_t j = counted_to; j < i; ++j) {
                if (text[j] == '\n') {
                    ++line_no;
                    line_start = j + 1;
                }
            }
            counted_to = i;
            std::size_t line_end = text.find('\n', i);
            if (line_end == std::string_view::npos) line_end = n;
            std::size_t content_end = line_end;
            if (content_end > line_start && text[content_end - 1] == '\r') --content_end;
            if (i + m <= content_end) {  // a match that runs into the "\r" does not count
                add_hit(file_path, line_no, text.substr(line_start, content_end - line_start),
                        hits);
                if (hits.size() >= limit) return;
                i = line_end;  // one hit per line
            } else {
                ++i;
                continue;
            }
            counted_to = i;
            if (i < n) {  // step over the newline
                ++line_no;
                line_start = i + 1;
                counted_to = i + 1;
                i = i + 1;
            }
        }
        return;
    }

    // General path: line by line; ASCII lines folded cheaply, others through ICU.
    std::uint64_t line_no = 0;
    std::size_t start = 0;
    const std::size_t n = text.size();
    std::string folded;
    while (start < n) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string_view::npos ? n : end + 1;
        if (end == std::string_view::npos) end = n;
        std::size_t content_end = end;
        if (end < n && content_end > start && text[content_end - 1] == '\r') --content_end;
        std::string_view line = text.substr(start, content_end - start);
        ++line_no;
        bool match;
        if (leaf::utf8::is_ascii(line)) {
            match = query_ascii && ascii_contains(line, folded_query);
        } else {
            folded = to_lower_full(line);
            match = folded.find(folded_query) != std::string::npos;
        }
        if (match) {
            add_hit(file_path, line_no, line, hits);
            if (hits.size() >= limit) return;
        }
        start = next;
    }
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
