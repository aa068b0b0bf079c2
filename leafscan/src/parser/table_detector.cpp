// TableDetector: rows from baselines, column edges from recurring left edges, regions from
// runs of aligned rows, and the list guard.
#include "leafscan/table_detector.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "log_internal.h"
#include "parser/layout/layout_util.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

using log::detail::kTableDetector;

constexpr float kBucketWidth = 5.0f;
// Measured from a column edge. Rounding to a bucket moves an edge at most 2.5 away from the spans
// behind it, so they stay within reach unless merging replaced that edge.
constexpr float kAlignmentTolerance = 5.0f;
constexpr float kSameSpan = 0.1f;
constexpr float kListThreshold = 0.5f;

std::string debug_float(float v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? end : buf);
    // Whole numbers get ".0", so 70 prints as "70.0". The "n" in the search keeps "inf" and "nan"
    // as they are.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string debug_list(const std::vector<float>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_float(values[i]);
    }
    return out + "]";
}

std::string fixed2(float v) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << v;
    return out.str();
}

// Rounds to the nearest bucket: x = 72.4 gives 14.48, so bucket 14 and an edge at 70. Left edges
// of 68 and 72 share that bucket. Values too large for the type are held at its limit.
std::int32_t bucket_of(float x) {
    return layout::saturating_round<std::int32_t>(static_cast<double>(x / kBucketWidth));
}

// Needs at least one span, which detect() ensures by opening a row only for a span it then adds.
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
    // The marker must be the whole text: "-" is a bullet, "- item" is not.
    if (layout::utf8_char_at(t, 0, cp) != t.size()) return false;
    return kBullets.find(cp) != std::u32string_view::npos;
}

bool is_u32_number(std::string_view c) {
    // std::from_chars takes no plus sign, so it is removed first. Values above 4294967295 fail, as
    // does trailing text.
    if (!c.empty() && c.front() == '+') c.remove_prefix(1);
    if (c.empty()) return false;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
    return ec == std::errc() && end == c.data() + c.size();
}

// Accepts "12.", "3)", "a)" and a bare "12", but not "(1)" or "ab.". White space is removed
// throughout first, so "1 ." counts as well.
bool is_numbered(std::string_view trimmed) {
    std::string c;
    for (std::size_t i = 0; i < trimmed.size();) {
        char32_t cp;
        const std::size_t len = layout::utf8_char_at(trimmed, i, cp);
        if (!text::is_unicode_white_space(cp)) c.append(trimmed.substr(i, len));
        i += len;
    }
    if (c.size() >= 2 && (c.back() == '.' || c.back() == ')')) {
        // Checked by character rather than by value, so a digit run followed by a mark may be
        // longer than a 32-bit number allows.
        const std::string_view digits(c.data(), c.size() - 1);
        bool all_digits = true;
        for (char ch : digits) all_digits = all_digits && ch >= '0' && ch <= '9';
        if (all_digits) return true;
    }
    if (is_u32_number(c)) return true;
    // An alphabetic character followed by "." or ")".
    if (!c.empty() && (c.back() == '.' || c.back() == ')')) {
        char32_t cp;
        // The length test demands exactly one character before the mark. U+FFFD is ruled out as it
        // stands for undecodable bytes.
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
    // Keeps a reference to `spans`, which must outlive the grid and stay unchanged while match()
    // is in use.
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
        // Spans closer than 0.1 can fall in neighbouring cells, such as 10.09 in cell 100 and
        // 10.11 in cell 101, so the eight cells around are searched too. The exact distance test
        // then drops those too far away.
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
                        // A reported span leaves the grid, so a later match() does not report it
                        // again and piles of copies are walked once. The last index moves into the
                        // gap, so k stays put to test it.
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
        // Held to the 32-bit range but returned as 64 bits, so that the steps of one cell in
        // match() cannot overflow.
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

// Serves both the whole page and a single candidate region. If enough rows have two or more spans,
// only those rows vote; otherwise every span of every row does. Buckets with enough votes become
// edges, in ascending order, with close ones merged.
std::vector<float> TableDetector::detect_table_columns(const std::vector<TableRow>& rows) const {
    std::vector<const TableRow*> selected;
    for (const TableRow& r : rows) {
        if (r.spans.size() >= 2) selected.push_back(&r);
    }
    LS_LOG_DEBUG(kTableDetector, "TableDetector: {} rows have 2+ spans", selected.size());

    std::unordered_map<std::int32_t, std::size_t> counts;
    std::size_t min_occurrences = 0;
    const bool per_row = selected.size() >= min_rows;
    if (per_row) {
        for (const TableRow* r : selected) {
            std::unordered_set<std::int32_t> seen;
            for (const TextSpan& s : r->spans) {
                // A row votes once per bucket, so several spans starting at the same place in one
                // row do not look like a recurring column.
                if (seen.insert(bucket_of(s.x)).second) ++counts[bucket_of(s.x)];
            }
        }
        // The share is cut down to a whole number but is at least 2: a ratio of 0.5 over 7 rows
        // gives 3, and over 3 rows gives 2.
        min_occurrences = std::max<std::size_t>(
            2, layout::saturating_trunc<std::size_t>(min_occurrence_ratio *
                                                     static_cast<float>(selected.size())));
        if (log::enabled(log::Level::Debug)) {
            std::string map = "{";
            bool first = true;
            for (const auto& [bucket, count] : counts) {
                map += (first ? "" : ", ") + std::to_string(bucket) + ": " + std::to_string(count);
                first = false;
            }
            LS_LOG_DEBUG(kTableDetector, "TableDetector: min_occurrences = {}, edge_counts = {}",
                         min_occurrences, map + "}");
        }
    } else {
        for (const TableRow& r : rows) {
            // Here spans are counted, not rows, so one row can add more than one vote to a bucket.
            // The threshold follows the number of all rows.
            for (const TextSpan& s : r.spans) ++counts[bucket_of(s.x)];
        }
        min_occurrences =
            std::max<std::size_t>(2, layout::saturating_trunc<std::size_t>(
                                         min_occurrence_ratio * static_cast<float>(rows.size())));
    }

    std::vector<float> edges;
    for (const auto& [bucket, count] : counts) {
        if (count >= min_occurrences) edges.push_back(static_cast<float>(bucket) * kBucketWidth);
    }
    // The map has no useful order, and the merging below needs the edges from left to right.
    layout::stable_sort_by(edges, [](float a, float b) { return a < b; });
    std::vector<float> merged;
    for (float e : edges) {
        // Compares with the last edge kept, not the last one seen, so the leftmost of a group
        // stays. With a distance of 15, edges 70, 80 and 90 become 70 and 90.
        if (merged.empty() || e - merged.back() >= edge_merge_distance) merged.push_back(e);
    }
    if (per_row) {
        LS_LOG_DEBUG(kTableDetector, "TableDetector: merged column edges = {}", debug_list(merged));
    }
    return merged;
}

// Judges each row by its leftmost text alone. Rows without spans still count in the total; the
// region must have at least one row, since the ratios divide by it.
bool TableDetector::looks_like_list(const TableRegion& region) const {
    std::size_t bullets = 0;
    std::size_t numbers = 0;
    for (const TableRow& row : region.rows) {
        if (row.spans.empty()) continue;
        const TextSpan* left = &row.spans.front();
        for (const TextSpan& s : row.spans) {
            // The first span need not be the leftmost: rows are filled by descending y first, so a
            // slightly higher span further right comes before it.
            if (s.x < left->x) left = &s;
        }
        const std::string_view t = text::trim_white_space(left->text);
        if (is_bullet(t)) {
            ++bullets;
        } else if (is_numbered(t)) {
            ++numbers;
        }
    }
    const float rows = static_cast<float>(region.rows.size());
    const float bullet_ratio = static_cast<float>(bullets) / rows;
    const float total_ratio = static_cast<float>(bullets + numbers) / rows;
    LS_LOG_DEBUG(kTableDetector,
                 "TableDetector: list markers: bullets={}, numbers={}, total rows={}, "
                 "bullet_ratio={}, total_ratio={}",
                 bullets, numbers, region.rows.size(), fixed2(bullet_ratio), fixed2(total_ratio));
    // Bullets in half the rows settle it for any number of columns. Numbers also occur as a
    // table's first column, so they count just when there are two edges. With 3 bullets and 3
    // numbers in 10 rows, the ratios are 0.3 and 0.6: a list with two edges, a table with three.
    return bullet_ratio >= kListThreshold ||
           (region.edges.size() == 2 && total_ratio >= kListThreshold);
}

// Groups spans into rows, finds runs of rows that fit the page's column edges, and checks each run
// again as a region of its own. Spans of accepted regions are taken out; the others go to
// `remaining` in their input order. Each early return gives back all the spans.
TableDetection TableDetector::detect(std::vector<TextSpan> spans) const {
    TableDetection result;
    LS_LOG_DEBUG(kTableDetector, "TableDetector: starting with {} spans", spans.size());
    const std::size_t min_spans = min_rows * min_columns;
    if (spans.size() < min_spans) {
        LS_LOG_DEBUG(kTableDetector, "TableDetector: not enough spans ({} < {})", spans.size(),
                     min_spans);
        result.remaining = std::move(spans);
        return result;
    }

    // Indices are sorted instead of the spans, so that `source` and `taken` refer to input
    // positions. Larger y comes first, then smaller x.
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
        // Compared with the first span of the row, not the one before, so a row cannot drift
        // downwards. With a limit of 5, baselines 700 and 697 share a row and 694 starts the next.
        // The negated test makes a NaN distance start a new row too.
        if (rows.empty() || !(std::fabs(s.y - reference) <= row_tolerance * s.size)) {
            rows.emplace_back();
            reference = s.y;
        }
        // Copied, because the early returns below still hand back `spans` itself.
        rows.back().spans.push_back(s);
        rows.back().source.push_back(idx);
    }
    for (TableRow& r : rows) r.y = row_mean_y(r.spans);
    LS_LOG_DEBUG(kTableDetector, "TableDetector: grouped into {} rows", rows.size());
    if (rows.size() < min_rows) {
        LS_LOG_DEBUG(kTableDetector, "TableDetector: not enough rows ({} < {})", rows.size(),
                     min_rows);
        result.remaining = std::move(spans);
        return result;
    }

    const std::vector<float> page_edges = detect_table_columns(rows);
    LS_LOG_DEBUG(kTableDetector, "TableDetector: detected {} columns at positions: {}",
                 page_edges.size(), debug_list(page_edges));
    if (page_edges.size() < min_columns) {
        LS_LOG_DEBUG(kTableDetector, "TableDetector: not enough columns ({} < {})",
                     page_edges.size(), min_columns);
        result.remaining = std::move(spans);
        return result;
    }

    // Tells whether a large enough share of the row's spans start near some page edge. The break
    // counts a span once even if two edges are in reach. A row with a single aligned span passes,
    // so it does not split a table.
    const auto table_like = [&](const TableRow& row) {
        std::size_t aligned = 0;
        for (const TextSpan& s : row.spans) {
            for (float e : page_edges) {
                if (std::fabs(s.x - e) <= kAlignmentTolerance) {
                    ++aligned;
                    break;
                }
            }
        }
        return static_cast<float>(aligned) / static_cast<float>(row.spans.size()) >=
               min_occurrence_ratio;
    };
    std::vector<std::pair<std::size_t, std::size_t>> candidates;  // first, last row
    std::size_t run_start = 0;
    std::size_t run_len = 0;
    // Runs one step past the last row so that a run reaching the end is closed as well. The bounds
    // test must come first to guard rows[i].
    for (std::size_t i = 0; i <= rows.size(); ++i) {
        if (i < rows.size() && table_like(rows[i])) {
            if (run_len == 0) run_start = i;
            ++run_len;
            continue;
        }
        // The last row is inclusive: rows 2, 3 and 4 give the pair (2, 4). Shorter runs are
        // dropped.
        if (run_len >= min_rows) candidates.emplace_back(run_start, run_start + run_len - 1);
        run_len = 0;
    }
    LS_LOG_DEBUG(kTableDetector, "TableDetector: found {} table regions", candidates.size());
    if (candidates.empty()) {
        LS_LOG_DEBUG(kTableDetector, "TableDetector: no table regions found");
        result.remaining = std::move(spans);
        return result;
    }

    std::vector<bool> taken(spans.size(), false);
    SpanGrid grid(spans);
    for (const auto& [first, last] : candidates) {
        TableRegion region;
        region.rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(first),
                           rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        region.top_y = region.rows.front().y;
        // Starts at minus infinity so that the first usable right side replaces it, even a
        // negative one. NaN is passed over.
        region.right_x = -std::numeric_limits<float>::infinity();
        for (const TableRow& r : region.rows) {
            for (const TextSpan& s : r.spans) {
                const float right = s.x + s.width;
                if (!std::isnan(right) && right > region.right_x) region.right_x = right;
            }
        }
        // Worked out again from this region's rows, so columns found elsewhere on the page do not
        // shape it. The result can differ from page_edges, hence the new check against
        // min_columns.
        region.edges = detect_table_columns(region.rows);
        if (region.edges.size() < min_columns) continue;
        if (region.edges.size() > max_columns) {
            LS_LOG_DEBUG(kTableDetector,
                         "TableDetector: skipping region \u2014 too many columns ({} > {})",
                         region.edges.size(), max_columns);
            continue;
        }
        if (looks_like_list(region)) {
            LS_LOG_DEBUG(kTableDetector,
                         "TableDetector: skipping region \u2014 detected as list pattern");
            continue;
        }
        // Marking waits until all checks have passed, so the spans of a rejected region stay in
        // `remaining`.
        for (const TableRow& r : region.rows) {
            for (std::size_t k = 0; k < r.spans.size(); ++k) {
                taken[r.source[k]] = true;
                // Also takes copies of the same text at the same place that ended up outside the
                // region, which would otherwise show up again as loose text.
                grid.match(r.spans[k], [&](std::size_t i) { taken[i] = true; });
            }
        }
        result.regions.push_back(std::move(region));
    }

    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Moving the spans out must wait until here, since the grid reads them during matching.
        // The regions hold their own copies.
        if (!taken[i]) result.remaining.push_back(std::move(spans[i]));
    }
    return result;
}

// Gives every row one cell per edge. A region without edges gives rows without cells.
Table build_table(const TableRegion& region) {
    const std::vector<float>& edges = region.edges;
    const std::size_t n = edges.size();
    Table table;
    for (const TableRow& row : region.rows) {
        std::vector<std::vector<std::string>> texts(n);
        for (const TextSpan& s : row.spans) {
            if (n == 0) break;
            std::size_t column = n;
            for (std::size_t i = 0; i < n; ++i) {
                // The last column has no edge to its right, so its limit comes from the region's
                // right side.
                const float next = i + 1 < n ? edges[i + 1] : region.right_x + 100.0f;
                // Each column starts 10 to the left of its edge and ends where the next begins.
                // With edges 70 and 200, column 0 takes 60 up to but not including 190, so x = 192
                // lands in column 1.
                if (edges[i] - 10.0f <= s.x && s.x < next - 10.0f) {
                    column = i;
                    break;
                }
            }
            // A span outside every column, such as one far left of the first edge, goes to the
            // nearest edge, so no text is lost. On a tie the column further left stays.
            if (column == n) {
                column = 0;
                float best = std::fabs(s.x - edges[0]);
                for (std::size_t i = 1; i < n; ++i) {
                    const float d = std::fabs(s.x - edges[i]);
                    if (d < best) {
                        best = d;
                        column = i;
                    }
                }
            }
            // Spans sharing a column are kept in row order and joined below with single spaces, so
            // "Net" and "price" become "Net price".
            texts[column].emplace_back(text::trim_white_space(s.text));
        }
        Row out;
        for (const auto& list : texts) {
            std::string joined;
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (k > 0) joined += ' ';
                joined += list[k];
            }
            Cell cell;
            // Added for an empty column as well, so the cells of all rows stay lined up.
            cell.content.push_back(new_paragraph_block(std::move(joined)));
            out.cells.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(out));
    }
    // The first row is taken as the header if at least one more row follows it.
    table.header_rows = table.rows.size() >= 2 ? 1 : 0;
    return table;
}

}  // namespace leafscan
