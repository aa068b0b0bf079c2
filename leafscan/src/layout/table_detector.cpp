// TableDetector: rows from baselines, column edges from recurring left edges, regions from
// runs of aligned rows, and the list guard.
#include "layout/table_detector.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "layout/layout_util.h"
#include "log_internal.h"
#include "parser/unicode_space.h"
#include "render/markdown.h"

namespace leafscan {
namespace {

using log::detail::kTableDetector;

constexpr float kSameSpan = 0.1f;
constexpr float kListThreshold = 0.5f;

std::string fixed2(float v) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << v;
    return out.str();
}

float row_mean_y(const std::vector<TextSpan>& spans) {
    float sum = 0.0f;
    for (const TextSpan& s : spans) sum += s.y;
    return sum / static_cast<float>(spans.size());
}

bool is_bullet(std::string_view t) {
    static const std::u32string_view kBullets =
        U"\u2022\u00B7\u25E6\u25CB\u25CF\u25A0\u25A1\u25AA\u25B8\u25B9\u25BA\u25B6\u25B7\u25C6"
        U"\u25C7\u2013\u2014\u203B\u261E\u27A4\u279C-*";
    if (t.empty()) return false;
    char32_t cp;
    if (layout::utf8_char_at(t, 0, cp) != t.size()) return false;
    return kBullets.find(cp) != std::u32string_view::npos;
}

bool is_u32_number(std::string_view c) {
    if (!c.empty() && c.front() == '+') c.remove_prefix(1);
    if (c.empty()) return false;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
    return ec == std::errc() && end == c.data() + c.size();
}

bool is_numbered(std::string_view trimmed) {
    std::string c;
    for (std::size_t i = 0; i < trimmed.size();) {
        char32_t cp;
        const std::size_t len = layout::utf8_char_at(trimmed, i, cp);
        if (!text::is_unicode_white_space(cp)) c.append(trimmed.substr(i, len));
        i += len;
    }
    if (c.size() >= 2 && (c.back() == '.' || c.back() == ')')) {
        const std::string_view digits(c.data(), c.size() - 1);
        bool all_digits = true;
        for (char ch : digits) all_digits = all_digits && ch >= '0' && ch <= '9';
        if (all_digits) return true;
    }
    if (is_u32_number(c)) return true;
    // An alphabetic character followed by "." or ")".
    if (!c.empty() && (c.back() == '.' || c.back() == ')')) {
        char32_t cp;
        if (layout::utf8_char_at(c, 0, cp) == c.size() - 1 && cp != 0xFFFD &&
            u_isUAlphabetic(static_cast<UChar32>(cp))) {
            return true;
        }
    }
    return false;
}

// Hash of spans by text and 0.1-pt grid cell, for finding same-text spans within 0.1 pt.
class SpanGrid {
  public:
    explicit SpanGrid(const std::vector<TextSpan>& spans) : m_spans(spans) {
        for (std::size_t i = 0; i < spans.size(); ++i) {
            m_cells[key(spans[i].text, cell(spans[i].x), cell(spans[i].y))].push_back(i);
        }
    }

    // Calls mark(i) for every span of the same text within 0.1 pt of `s`, once each.
    template <class Mark>
    void match(const TextSpan& s, Mark mark) {
        const std::int64_t cx = cell(s.x);
        const std::int64_t cy = cell(s.y);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                auto it = m_cells.find(key(s.text, cx + dx, cy + dy));
                if (it == m_cells.end()) continue;
                auto& list = it->second;
                for (std::size_t k = 0; k < list.size();) {
                    const TextSpan& o = m_spans[list[k]];
                    if (o.text == s.text && std::fabs(o.x - s.x) < kSameSpan &&
                        std::fabs(o.y - s.y) < kSameSpan) {
                        mark(list[k]);
                        list[k] = list.back();
                        list.pop_back();
                    } else {
                        ++k;
                    }
                }
            }
        }
    }

  private:
    static std::int64_t cell(float v) {
        return layout::saturating_trunc<std::int32_t>(std::floor(static_cast<double>(v) * 10.0));
    }
    static std::string key(const std::string& text, std::int64_t cx, std::int64_t cy) {
        std::string k;
        k.reserve(text.size() + 16);
        k.append(reinterpret_cast<const char*>(&cx), sizeof cx);
        k.append(reinterpret_cast<const char*>(&cy), sizeof cy);
        k += text;
        return k;
    }

    const std::vector<TextSpan>& m_spans;
    std::unordered_map<std::string, std::vector<std::size_t>> m_cells;
};

}  // namespace

bool TableDetector::looks_like_list(const TableRegion& region) const {
    std::size_t bullets = 0;
    std::size_t numbers = 0;
    std::size_t starts =
        0;  // rows with text in the first column: an item's wrapped lines have none
    for (const TableRow& row : region.rows) {
        if (row.spans.empty()) continue;
        const TextSpan* left = &row.spans.front();
        for (const TextSpan& s : row.spans) {
            if (s.x < left->x) left = &s;
        }
        if (!region.edges.empty() && left->x > region.edges.front() + 2.0f) continue;
        ++starts;
        const std::string_view t = text::trim_white_space(left->text);
        if (is_bullet(t)) {
            ++bullets;
        } else if (is_numbered(t)) {
            ++numbers;
        }
    }
    const float rows = static_cast<float>(std::max<std::size_t>(starts, 1));
    const float bullet_ratio = static_cast<float>(bullets) / rows;
    const float total_ratio = static_cast<float>(bullets + numbers) / rows;
    LS_LOG_DEBUG(kTableDetector,
                 "TableDetector: list markers: bullets={}, numbers={}, total rows={}, "
                 "bullet_ratio={}, total_ratio={}",
                 bullets, numbers, region.rows.size(), fixed2(bullet_ratio), fixed2(total_ratio));
    return bullet_ratio >= kListThreshold ||
           (region.edges.size() == 2 && total_ratio >= kListThreshold);
}

namespace {

// True when a cell's text starts as the rest of a wrapped cell does: a lower-case letter or an
// opening bracket ("(ML)" under "Intake").
bool goes_on(std::string_view text) {
    const auto cp = static_cast<UChar32>(layout::first_char(text::trim_white_space(text)));
    return u_islower(cp) || u_charType(cp) == U_START_PUNCTUATION;
}

// The gap that separates two cells of a row: wider than two spaces of the text on either side.
float cell_gap(const TextSpan& a, const TextSpan& b) {
    const float space = std::max(a.space_width, b.space_width);
    return space > 0.0f ? 2.0f * space : 0.5f * std::max(a.size, b.size);
}

struct Cluster {
    float left = 0.0f;
    float right = 0.0f;
};

std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n';
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

// Justified text split at its stretched word gaps. Its lines spread their words evenly (most
// gaps of a line are equal), and the words inside its lines (neither first nor last) line up
// with the words of other lines only by chance, while nearly every inner cell of a table
// shares a left edge, right edge or centre with cells of most rows.
bool reads_as_justified_text(const std::vector<TableRow>& rows,
                             const std::vector<std::vector<std::vector<std::size_t>>>& cells,
                             std::size_t first, std::size_t last) {
    constexpr float kAligned = 1.0f;
    constexpr float kEvenGap = 0.5f;
    const auto extent = [&](std::size_t r, const std::vector<std::size_t>& cell) {
        const TextSpan& a = rows[r].spans[cell.front()];
        const TextSpan& b = rows[r].spans[cell.back()];
        return std::array<float, 3>{a.x, b.x + b.width, 0.5f * (a.x + b.x + b.width)};
    };
    std::size_t gapped = 0, even = 0;
    for (std::size_t r = first; r <= last; ++r) {
        if (cells[r].size() < 3) continue;
        std::vector<float> gaps;
        for (std::size_t c = 1; c < cells[r].size(); ++c) {
            gaps.push_back(extent(r, cells[r][c])[0] - extent(r, cells[r][c - 1])[1]);
        }
        const float least = *std::min_element(gaps.begin(), gaps.end());
        const auto at_least =
            std::count_if(gaps.begin(), gaps.end(), [&](float g) { return g <= least + kEvenGap; });
        ++gapped;
        if (2 * static_cast<std::size_t>(at_least) > gaps.size()) ++even;
    }
    if (gapped == 0 || 2 * even <= gapped) return false;

    struct Edge {
        float at;
        std::size_t row;
    };
    std::vector<Edge> edges[3];  // left, right, centre of every cell
    std::size_t others = 0;      // rows of two cells or more, less one: a wrapped line has none
    for (std::size_t r = first; r <= last; ++r) {
        if (cells[r].size() < 2) continue;
        ++others;
        for (const auto& cell : cells[r]) {
            const auto e = extent(r, cell);
            for (std::size_t k = 0; k < 3; ++k) edges[k].push_back(Edge{e[k], r});
        }
    }
    if (others-- < 2) return false;
    for (auto& list : edges) {
        layout::stable_sort_by(list, [](const Edge& a, const Edge& b) { return a.at < b.at; });
    }
    std::size_t inner = 0, aligned = 0;
    std::vector<std::size_t> met;
    for (std::size_t r = first; r <= last; ++r) {
        for (std::size_t c = 1; c + 1 < cells[r].size(); ++c) {
            const auto e = extent(r, cells[r][c]);
            met.clear();
            for (std::size_t k = 0; k < 3; ++k) {
                auto it = std::lower_bound(edges[k].begin(), edges[k].end(), e[k] - kAligned,
                                           [](const Edge& x, float v) { return x.at < v; });
                for (; it != edges[k].end() && it->at <= e[k] + kAligned; ++it) {
                    if (it->row != r) met.push_back(it->row);
                }
            }
            std::sort(met.begin(), met.end());
            met.erase(std::unique(met.begin(), met.end()), met.end());
            ++inner;
            if (2 * met.size() > others) ++aligned;
        }
    }
    return inner >= 2 && 4 * aligned < 3 * inner;
}

// True when at least two rows of the table fill two cells or more.
bool has_two_full_rows(const Table& table) {
    std::size_t full = 0;
    for (const Row& row : table.rows) {
        std::size_t filled = 0;
        for (const Cell& cell : row.cells) {
            for (const TextBlock& b : cell.content) {
                if (!text::trim_white_space(inline_text(b.runs)).empty()) {
                    ++filled;
                    break;
                }
            }
        }
        if (filled >= 2 && ++full >= 2) return true;
    }
    return false;
}

using RowCells = std::vector<std::vector<std::size_t>>;

// The spans' rows: y descending, a span within row_tolerance times its size of the row's first
// span joining that row; x ascending within a row.
std::vector<TableRow> group_rows(const std::vector<TextSpan>& spans, float row_tolerance) {
    std::vector<std::size_t> order(spans.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    layout::stable_sort_by(order, [&](std::size_t a, std::size_t b) {
        const TextSpan& sa = spans[a];
        const TextSpan& sb = spans[b];
        if (sa.y > sb.y) return true;
        if (sa.y < sb.y) return false;
        return sa.x < sb.x;
    });

    std::vector<TableRow> rows;
    float reference = 0.0f;
    for (std::size_t idx : order) {
        const TextSpan& s = spans[idx];
        if (rows.empty() || !(std::fabs(s.y - reference) <= row_tolerance * s.size)) {
            rows.emplace_back();
            reference = s.y;
        }
        rows.back().spans.push_back(s);
        rows.back().source.push_back(idx);
    }
    for (TableRow& r : rows) {
        // x ascending within the row.
        std::vector<std::size_t> by_x(r.spans.size());
        for (std::size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
        layout::stable_sort_by(
            by_x, [&](std::size_t a, std::size_t b) { return r.spans[a].x < r.spans[b].x; });
        TableRow sorted;
        for (std::size_t i : by_x) {
            sorted.spans.push_back(std::move(r.spans[i]));
            sorted.source.push_back(r.source[i]);
        }
        sorted.y = row_mean_y(sorted.spans);
        r = std::move(sorted);
    }
    return rows;
}

// A line of one cell right under a row, completing a word that a cell of that row broke at a
// hyphen, or going on (goes_on) from the left edge of a cell, not under a list marker: the
// cell's text wrapped onto a line of its own. At the left edge of the run that starts at
// `first` only under a row of three cells or more: under two, it is more often the last line
// of a justified paragraph.
bool is_wrapped_line(const std::vector<TableRow>& rows, const std::vector<RowCells>& cells,
                     std::size_t first, std::size_t r) {
    if (cells[r].size() != 1) return false;
    const TableRow& above = rows[r - 1];
    const float size = std::max(above.spans.front().size, 1.0f);
    if (!(above.y - rows[r].y <= 1.5f * size)) return false;
    const TextSpan& first_span = rows[r].spans[cells[r].front().front()];
    // Under a list marker, a line going on in lower case is the item's text.
    const std::string_view lead = text::trim_white_space(above.spans.front().text);
    const bool marker_row = is_bullet(lead) || is_numbered(lead);
    // The row the lines above belong to: the nearest with two cells or more.
    std::size_t owner = r - 1;
    while (owner > first && cells[owner].size() < 2) --owner;
    for (const auto& cell : cells[r - 1]) {
        const TextSpan& a = above.spans[cell.front()];
        const TextSpan& b = above.spans[cell.back()];
        if (first_span.x < a.x - 2.0f || first_span.x > b.x + b.width) continue;
        if (!marker_row && std::fabs(first_span.x - a.x) <= 1.0f &&
            (first_span.x > rows[first].spans.front().x + 2.0f || cells[owner].size() >= 3) &&
            goes_on(first_span.text)) {
            return true;
        }
        std::vector<TextSpan> parts;
        for (std::size_t k : cell) parts.push_back(above.spans[k]);
        std::string text = line_text(parts);
        return join_hyphenated(text, first_span.text);
    }
    return false;
}

// A row with a cell reaching across the gap between two cells of row `of` (a line of running
// text under a table).
bool crosses_gutter(const std::vector<TableRow>& rows, const std::vector<RowCells>& cells,
                    std::size_t r, std::size_t of) {
    for (std::size_t c = 1; c < cells[of].size(); ++c) {
        const TextSpan& end = rows[of].spans[cells[of][c - 1].back()];
        const float gap_left = end.x + end.width;
        const float gap_right = rows[of].spans[cells[of][c].front()].x;
        for (const auto& cell : cells[r]) {
            const TextSpan& a = rows[r].spans[cell.front()];
            const TextSpan& b = rows[r].spans[cell.back()];
            if (a.x < gap_left && b.x + b.width > gap_right) return true;
        }
    }
    return false;
}

// The last row of the run that starts at `first`: the rows below it with min_columns cells or
// more, or wrapped lines, up to a row far below the one above or crossing the gutters of the
// run's first or last row.
std::size_t run_end(const std::vector<TableRow>& rows, const std::vector<RowCells>& cells,
                    std::size_t first, std::size_t min_columns) {
    std::size_t last = first;
    while (last + 1 < rows.size() && (cells[last + 1].size() >= min_columns ||
                                      is_wrapped_line(rows, cells, first, last + 1))) {
        // A row far below the last one ends the run.
        const float size = std::max(rows[last].spans.front().size, 1.0f);
        if (!(rows[last].y - rows[last + 1].y <= 4.0f * size)) break;
        if (crosses_gutter(rows, cells, last + 1, first) ||
            crosses_gutter(rows, cells, last + 1, last)) {
            break;
        }
        ++last;
    }
    return last;
}

// Columns of rows first..last: cell extents that overlap in any row form one column.
std::vector<Cluster> run_columns(const std::vector<TableRow>& rows,
                                 const std::vector<RowCells>& cells, std::size_t first,
                                 std::size_t last) {
    std::vector<Cluster> extents;
    for (std::size_t r = first; r <= last; ++r) {
        for (const auto& cell : cells[r]) {
            const TextSpan& a = rows[r].spans[cell.front()];
            const TextSpan& b = rows[r].spans[cell.back()];
            extents.push_back(Cluster{a.x, b.x + b.width});
        }
    }
    layout::stable_sort_by(extents,
                           [](const Cluster& a, const Cluster& b) { return a.left < b.left; });
    std::vector<Cluster> columns;
    for (const Cluster& e : extents) {
        if (!columns.empty() && e.left <= columns.back().right + 1.0f) {
            columns.back().right = std::max(columns.back().right, e.right);
        } else {
            columns.push_back(e);
        }
    }
    return columns;
}

// Running text set in columns: two or more columns of prose-length cells, or justified text
// split at wide word gaps (its cells fill the rows almost completely).
bool reads_as_text_columns(const std::vector<TableRow>& rows, const std::vector<RowCells>& cells,
                           const std::vector<Cluster>& columns, std::size_t first,
                           std::size_t last) {
    std::vector<std::size_t> words(columns.size(), 0), counts(columns.size(), 0);
    for (std::size_t r = first; r <= last; ++r) {
        std::vector<std::size_t> in_row(columns.size(), 0);
        for (const auto& cell : cells[r]) {
            const float x = rows[r].spans[cell.front()].x;
            std::size_t c = 0;
            while (c + 1 < columns.size() && x >= columns[c + 1].left) ++c;
            for (std::size_t k : cell) in_row[c] += word_count(rows[r].spans[k].text);
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (in_row[c] == 0) continue;
            words[c] += in_row[c];
            ++counts[c];
        }
    }
    std::size_t prose = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (counts[c] > 0 && words[c] >= 4 * counts[c]) ++prose;
    }
    double filled = 0.0;
    const float span_width = columns.back().right - columns.front().left;
    for (std::size_t r = first; r <= last; ++r) {
        float sum = 0.0f;
        for (const auto& cell : cells[r]) {
            const TextSpan& a = rows[r].spans[cell.front()];
            const TextSpan& b = rows[r].spans[cell.back()];
            sum += b.x + b.width - a.x;
        }
        filled += span_width > 0.0f ? sum / span_width : 0.0f;
    }
    if (filled / static_cast<double>(last + 1 - first) > 0.8) ++prose, ++prose;
    return prose >= 2;
}

// Alignment of each column from its cells' edges.
std::vector<CellAlignment> column_alignment(const std::vector<TableRow>& rows,
                                            const std::vector<RowCells>& cells,
                                            const std::vector<Cluster>& columns, std::size_t first,
                                            std::size_t last) {
    std::vector<CellAlignment> alignment(columns.size(), CellAlignment::Left);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        float left_spread = 0.0f, right_spread = 0.0f, centre_spread = 0.0f;
        float lo_l = 1e30f, hi_l = -1e30f, lo_r = 1e30f, hi_r = -1e30f, lo_c = 1e30f, hi_c = -1e30f;
        std::size_t n = 0;
        // A header row is often centred over its column: the body rows decide.
        const std::size_t body = last - first >= 2 ? first + 1 : first;
        for (std::size_t r = body; r <= last; ++r) {
            for (const auto& cell : cells[r]) {
                const TextSpan& a = rows[r].spans[cell.front()];
                const TextSpan& b = rows[r].spans[cell.back()];
                if (a.x < columns[c].left - 0.5f || a.x > columns[c].right) continue;
                const float l = a.x, rr = b.x + b.width, m = 0.5f * (l + rr);
                lo_l = std::min(lo_l, l), hi_l = std::max(hi_l, l);
                lo_r = std::min(lo_r, rr), hi_r = std::max(hi_r, rr);
                lo_c = std::min(lo_c, m), hi_c = std::max(hi_c, m);
                ++n;
            }
        }
        if (n < 2) continue;
        left_spread = hi_l - lo_l;
        right_spread = hi_r - lo_r;
        centre_spread = hi_c - lo_c;
        if (right_spread + 0.5f < left_spread && right_spread <= centre_spread) {
            alignment[c] = CellAlignment::Right;
        } else if (centre_spread + 0.5f < left_spread && centre_spread < right_spread) {
            alignment[c] = CellAlignment::Center;
        }
    }
    return alignment;
}

// A table needs two rows that share its columns: lines that fold into one row (a listing's,
// whose tokens stand apart) are text, unless each of them spans the columns in a proportional
// font (a header whose cells wrap).
bool folds_into_one_row(const TableRegion& region, const std::vector<RowCells>& cells,
                        std::size_t first, std::size_t last, std::size_t min_columns) {
    const bool every_line_spans =
        std::all_of(cells.begin() + static_cast<std::ptrdiff_t>(first),
                    cells.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                    [&](const auto& row) { return row.size() >= min_columns; });
    const bool monospaced =
        std::all_of(region.rows.begin(), region.rows.end(), [](const TableRow& r) {
            return std::all_of(r.spans.begin(), r.spans.end(),
                               [](const TextSpan& s) { return font_is_monospaced(s.font); });
        });
    return (!every_line_spans || monospaced) && !has_two_full_rows(build_table(region));
}

}  // namespace

std::vector<std::vector<std::size_t>> TableDetector::row_cells(const TableRow& row) {
    std::vector<std::vector<std::size_t>> cells;
    for (std::size_t k = 0; k < row.spans.size(); ++k) {
        if (k > 0) {
            const TextSpan& prev = row.spans[cells.back().back()];
            const TextSpan& cur = row.spans[k];
            if (cur.x - (prev.x + prev.width) <= cell_gap(prev, cur)) {
                cells.back().push_back(k);
                continue;
            }
        }
        cells.push_back({k});
    }
    return cells;
}

TableDetection TableDetector::detect(std::vector<TextSpan> spans) const {
    TableDetection result;
    LS_LOG_DEBUG(kTableDetector, "TableDetector: starting with {} spans", spans.size());
    if (spans.size() < min_rows * min_columns) {
        result.remaining = std::move(spans);
        return result;
    }

    const std::vector<TableRow> rows = group_rows(spans, row_tolerance);
    // Runs of rows with two or more cells.
    std::vector<RowCells> cells(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) cells[i] = row_cells(rows[i]);
    std::vector<bool> taken(spans.size(), false);
    SpanGrid grid(spans);
    std::size_t i = 0;
    while (i < rows.size()) {
        if (cells[i].size() < min_columns) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        const std::size_t last = run_end(rows, cells, first, min_columns);
        i = last + 1;
        if (last + 1 - first < min_rows) continue;

        const std::vector<Cluster> columns = run_columns(rows, cells, first, last);
        if (columns.size() < min_columns || columns.size() > max_columns) {
            LS_LOG_DEBUG(kTableDetector, "TableDetector: rows {}..{} give {} columns", first, last,
                         columns.size());
            continue;
        }
        TableRegion region;
        region.rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(first),
                           rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        for (const Cluster& c : columns) {
            region.edges.push_back(c.left);
            region.rights.push_back(c.right);
        }
        region.top_y = region.rows.front().y;
        region.right_x = columns.back().right;
        if (looks_like_list(region)) {
            LS_LOG_DEBUG(kTableDetector, "TableDetector: rows {}..{} read as a list", first, last);
            continue;
        }
        if (reads_as_justified_text(rows, cells, first, last)) {
            LS_LOG_DEBUG(kTableDetector, "TableDetector: rows {}..{} read as justified text", first,
                         last);
            continue;
        }
        if (reads_as_text_columns(rows, cells, columns, first, last)) {
            LS_LOG_DEBUG(kTableDetector, "TableDetector: rows {}..{} read as text columns", first,
                         last);
            continue;
        }
        region.alignment = column_alignment(rows, cells, columns, first, last);
        if (folds_into_one_row(region, cells, first, last, min_columns)) {
            LS_LOG_DEBUG(kTableDetector, "TableDetector: rows {}..{} give fewer than two rows",
                         first, last);
            continue;
        }
        for (const TableRow& r : region.rows) {
            for (std::size_t k = 0; k < r.spans.size(); ++k) {
                taken[r.source[k]] = true;
                grid.match(r.spans[k], [&](std::size_t idx) { taken[idx] = true; });
            }
        }
        LS_LOG_DEBUG(kTableDetector, "TableDetector: table of {} rows and {} columns",
                     region.rows.size(), columns.size());
        result.regions.push_back(std::move(region));
    }

    for (std::size_t k = 0; k < spans.size(); ++k) {
        if (!taken[k]) result.remaining.push_back(std::move(spans[k]));
    }
    return result;
}

namespace {

// True when `below` holds the wrapped lines of the cells of `above` rather than a row of its
// own: a cell of `above` broke at a hyphen that `below` completes, or the row label is empty
// under a labelled row one line higher.
bool continues_row(const std::vector<std::string>& above, const std::vector<std::string>& below,
                   float line_distance, float size) {
    for (std::size_t c = 0; c < below.size(); ++c) {
        if (below[c].empty() || above[c].empty()) continue;
        std::string probe = above[c];
        if (join_hyphenated(probe, below[c])) return true;
    }
    if (!(line_distance <= 1.5f * size)) return false;
    if (below.front().empty() && !above.front().empty()) return true;
    // One line lower with fewer cells, each under a cell of `above` and going on (lower case
    // or an opening bracket): the label and others wrapped.
    std::size_t filled_above = 0;
    std::size_t filled_below = 0;
    for (std::size_t c = 0; c < below.size(); ++c) {
        filled_above += !above[c].empty();
        if (below[c].empty()) continue;
        ++filled_below;
        if (above[c].empty() || !goes_on(below[c])) {
            return false;
        }
    }
    return filled_below < filled_above;
}

}  // namespace

Table build_table(const TableRegion& region) {
    const std::vector<float>& edges = region.edges;
    const std::size_t n = edges.size();
    Table table;
    std::vector<std::string> above;
    float above_y = 0.0f;
    for (const TableRow& row : region.rows) {
        std::vector<std::vector<const TextSpan*>> parts(n);
        float size = 0.0f;
        for (const TextSpan& s : row.spans) {
            size = std::max(size, s.size);
            if (n == 0) break;
            std::size_t column = 0;
            while (column + 1 < n && s.x >= edges[column + 1] - 1.0f) ++column;
            parts[column].push_back(&s);
        }
        std::vector<std::string> texts;
        for (std::size_t c = 0; c < n; ++c) {
            std::vector<TextSpan> in_cell;
            for (const TextSpan* s : parts[c]) {
                // A span drawn twice at one place (overprinted bold) is read once.
                const bool twice =
                    std::any_of(in_cell.begin(), in_cell.end(), [&](const TextSpan& o) {
                        return o.text == s->text && std::fabs(o.x - s->x) < kSameSpan &&
                               std::fabs(o.y - s->y) < kSameSpan;
                    });
                if (!twice) in_cell.push_back(*s);
            }
            texts.emplace_back(text::trim_white_space(line_text(in_cell)));
        }
        if (n > 0 && !table.rows.empty() && continues_row(above, texts, above_y - row.y, size)) {
            // Cells wrapped onto this line: each goes on in the cell above.
            Row& last = table.rows.back();
            for (std::size_t c = 0; c < n; ++c) {
                if (texts[c].empty()) continue;
                std::string& text = above[c];
                if (!join_hyphenated(text, texts[c])) {
                    if (!text.empty()) text += ' ';
                    text += texts[c];
                }
                last.cells[c].content.front() = new_paragraph_block(text);
            }
            above_y = row.y;
            continue;
        }
        Row out;
        for (std::size_t c = 0; c < n; ++c) {
            Cell cell;
            cell.content.push_back(new_paragraph_block(texts[c]));
            if (c < region.alignment.size()) cell.alignment = region.alignment[c];
            out.cells.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(out));
        above = std::move(texts);
        above_y = row.y;
    }
    table.header_rows = table.rows.size() >= 2 ? 1 : 0;
    return table;
}

}  // namespace leafscan
