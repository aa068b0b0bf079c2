// Column detection: in a coverage histogram of 3-point bins, the widest open band near the
// middle of the text (no line covers it, at most a few short pieces) that splits the spans
// into two wide, fairly balanced columns that little text runs across.
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "layout/layout.h"
#include "layout/layout_util.h"
#include "log_internal.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

using log::detail::kLayout;

constexpr float kBinWidth = 3.0f;
constexpr float kNarrowExtent = 250.0f;
constexpr float kMinGap = 12.0f;
constexpr float kMinColumnWidth = 80.0f;
constexpr float kMargin = 10.0f;

std::string fixed1(double v) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(1);
    out << v;
    return out.str();
}

float centre(const TextSpan& s) {
    return s.x + 0.5f * s.width;
}

std::vector<TextColumn> one_column(float min_x, float max_x) {
    return {TextColumn{0, min_x - kMargin, max_x + kMargin}};
}

void log_columns(const std::vector<TextColumn>& columns) {
    LS_LOG_DEBUG(kLayout, "Detected {} columns", columns.size());
    for (const TextColumn& c : columns) {
        LS_LOG_DEBUG(kLayout, "  Column {}: left={}, right={}", c.index, fixed1(c.left),
                     fixed1(c.right));
    }
}

bool within(float v, const TextColumn& c) {
    return v >= c.left && v <= c.right;
}

// A table wider than the left column is printed over the right column's text: spans on a
// baseline of the left column that overlap other right-column text go back to the left
// column (a span drawn twice in one place is no overlap).
void reclaim_overprinted(std::vector<TextSpan>& left, std::vector<TextSpan>& right) {
    constexpr float kSameBaseline = 0.1f;
    if (left.empty() || right.empty()) return;
    std::vector<float> left_baselines;
    left_baselines.reserve(left.size());
    for (const TextSpan& s : left) left_baselines.push_back(s.y);
    std::sort(left_baselines.begin(), left_baselines.end());
    const auto on_left_baseline = [&](float y) {
        auto it = std::lower_bound(left_baselines.begin(), left_baselines.end(), y - kSameBaseline);
        return it != left_baselines.end() && *it <= y + kSameBaseline;
    };
    std::vector<std::size_t> by_y(right.size());
    for (std::size_t i = 0; i < by_y.size(); ++i) by_y[i] = i;
    layout::stable_sort_by(by_y,
                           [&](std::size_t a, std::size_t b) { return right[a].y < right[b].y; });
    std::vector<bool> moved(right.size(), false);
    bool any = false;
    for (std::size_t k = 0; k < by_y.size(); ++k) {
        const TextSpan& s = right[by_y[k]];
        if (!on_left_baseline(s.y)) continue;
        const float reach = std::max(s.size, 1.0f);
        const auto overlaps = [&](std::size_t j) {
            const TextSpan& o = right[by_y[j]];
            const float dy = std::fabs(o.y - s.y);
            const bool twice = o.text == s.text && std::fabs(o.x - s.x) < kSameBaseline;
            return j != k && !twice && dy < reach && s.x < o.x + o.width && o.x < s.x + s.width;
        };
        bool over = false;
        for (std::size_t j = k; j-- > 0 && s.y - right[by_y[j]].y <= reach && !over;) {
            over = overlaps(j);
        }
        for (std::size_t j = k + 1; j < by_y.size() && right[by_y[j]].y - s.y < reach && !over;
             ++j) {
            over = overlaps(j);
        }
        if (over) moved[by_y[k]] = any = true;
    }
    if (!any) return;
    std::vector<TextSpan> kept;
    for (std::size_t i = 0; i < right.size(); ++i) {
        (moved[i] ? left : kept).push_back(std::move(right[i]));
    }
    right = std::move(kept);
}

}  // namespace

std::vector<TextColumn> find_columns(const std::vector<TextSpan>& spans) {
    if (spans.empty()) return {};
    float min_x = std::numeric_limits<float>::infinity();
    float max_x = -std::numeric_limits<float>::infinity();
    bool finite = true;
    for (const TextSpan& s : spans) {
        const float right = s.x + s.width;
        if (!std::isfinite(s.x) || !std::isfinite(right)) finite = false;
        if (s.x < min_x) min_x = s.x;
        if (right > max_x) max_x = right;
    }
    const float extent = max_x - min_x;
    std::vector<TextColumn> columns;
    // Huge or non-finite extents would overflow the histogram: one column.
    if (!finite || !std::isfinite(extent) || extent > kMaxColumnExtent) {
        columns = finite ? one_column(min_x, max_x)
                         : one_column(std::isfinite(min_x) ? min_x : 0.0f,
                                      std::isfinite(max_x) ? max_x : 0.0f);
        log_columns(columns);
        return columns;
    }
    if (extent < kNarrowExtent) {
        columns = one_column(min_x, max_x);
        log_columns(columns);
        return columns;
    }

    const std::size_t n = layout::saturating_trunc<std::size_t>(extent / kBinWidth) + 1;
    std::vector<std::uint64_t> bins(n, 0);
    std::vector<std::uint64_t> long_bins(n, 0);  // coverage by spans as wide as a column
    // Lines across the whole width (titles, wide headings) cross the gutter: they do not
    // count against it.
    // A page number centred between the columns does not close the gutter either.
    const auto spans_page = [&](const TextSpan& s) {
        if (s.width > 0.55f * extent) return true;
        const std::string_view t = text::trim_white_space(s.text);
        return !t.empty() && t.size() <= 4 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (const TextSpan& s : spans) {
        if (spans_page(s)) continue;
        const std::size_t first = layout::saturating_trunc<std::size_t>((s.x - min_x) / kBinWidth);
        std::size_t last =
            layout::saturating_trunc<std::size_t>((s.x + s.width - min_x) / kBinWidth);
        if (last > n - 1) last = n - 1;
        const bool wide = s.width >= kMinColumnWidth;
        for (std::size_t i = first; i <= last; ++i) {
            ++bins[i];
            if (wide) ++long_bins[i];
        }
    }

    // A gutter is a band of bins no line of text covers: a few short pieces (the cells of a
    // table wider than its column) may stick into it.
    const std::uint64_t peak = *std::max_element(bins.begin(), bins.end());
    const auto open = [&](std::size_t i) { return long_bins[i] == 0 && bins[i] <= peak / 5; };
    // Whether splitting at `split` gives two real columns.
    const auto valid_split = [&](float split) {
        const float left_width = split - min_x;
        const float right_width = max_x - split;
        if (left_width < kMinColumnWidth || right_width < kMinColumnWidth) return false;
        // Text running across the split is one column, however much short text sits beside it.
        std::size_t crossing = 0;
        std::size_t left = 0;
        std::size_t right = 0;
        for (const TextSpan& s : spans) {
            if (s.x < split - kBinWidth && s.x + s.width > split + kBinWidth) ++crossing;
            if (centre(s) < split) {
                ++left;
            } else if (centre(s) >= split) {
                ++right;
            }
        }
        const std::size_t minimum = std::max<std::size_t>(spans.size() / 10, 2);
        return crossing <= std::max<std::size_t>(2, spans.size() / 20) && left >= minimum &&
               right >= minimum;
    };

    // Of the open runs that split the text into two real columns, the widest, and among
    // runs of similar width the one nearest the middle.
    float best_width = 0.0f;
    float best_dist = std::numeric_limits<float>::max();
    float best_split = 0.0f;
    const auto evaluate = [&](std::size_t start, std::size_t len) {
        const float w = static_cast<float>(len) * kBinWidth;
        if (w < kMinGap) return;
        if (!(w > 1.5f * best_width || w >= 0.7f * best_width)) return;
        // Split in the middle of the emptiest stretch of the run.
        std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
        std::size_t low_start = start;
        std::size_t low_len = 0;
        for (std::size_t i = start, run = 0; i < start + len; ++i) {
            if (bins[i] < lowest) {
                lowest = bins[i];
                low_start = i;
                low_len = 0;
                run = 0;
            }
            run = bins[i] == lowest ? run + 1 : 0;
            if (run > low_len) {
                low_len = run;
                low_start = i + 1 - run;
            }
        }
        const float split =
            (static_cast<float>(low_start) + 0.5f * static_cast<float>(low_len)) * kBinWidth +
            min_x;
        const double mid = static_cast<double>(len / 2 + start);
        const float dist = static_cast<float>(std::fabs(mid - static_cast<double>(n / 2)));
        if (!(w > 1.5f * best_width || dist < best_dist)) return;
        if (!valid_split(split)) {
            LS_LOG_DEBUG(kLayout, "Gap of {}pt at x={} does not split two columns", fixed1(w),
                         fixed1(split));
            return;
        }
        best_width = w;
        best_dist = dist;
        best_split = split;
    };
    const std::size_t scan_begin = n * 15 / 100;
    const std::size_t scan_end = n * 85 / 100;
    std::size_t run_start = 0;
    std::size_t run_len = 0;
    for (std::size_t i = scan_begin; i < scan_end; ++i) {
        if (open(i)) {
            if (run_len == 0) run_start = i;
            ++run_len;
        } else if (run_len > 0) {
            evaluate(run_start, run_len);
            run_len = 0;
        }
    }
    if (run_len > 0) evaluate(run_start, run_len);

    if (best_width < kMinGap) {
        LS_LOG_DEBUG(kLayout, "No gap of 12pt splits two columns, treating as single column");
        columns = one_column(min_x, max_x);
        log_columns(columns);
        return columns;
    }
    LS_LOG_DEBUG(kLayout, "Best gap: width={}pt split at x={}, page_width={}", fixed1(best_width),
                 fixed1(best_split), fixed1(extent));
    columns = {TextColumn{0, min_x - kMargin, best_split},
               TextColumn{1, best_split, max_x + kMargin}};
    log_columns(columns);
    return columns;
}

std::vector<std::vector<TextSpan>> split_into_columns(std::vector<TextSpan> spans) {
    std::vector<std::vector<TextSpan>> out;
    if (spans.empty()) return out;
    const std::vector<TextColumn> columns = find_columns(spans);
    if (columns.size() < 2) {
        out.push_back(std::move(spans));
        return out;
    }
    std::vector<TextSpan> left;
    std::vector<TextSpan> right;
    for (TextSpan& s : spans) {
        const float c = centre(s);
        if (within(s.x, columns[0]) || within(c, columns[0])) {
            left.push_back(std::move(s));
        } else if (within(s.x, columns[1]) || within(c, columns[1])) {
            right.push_back(std::move(s));
        } else {
            left.push_back(std::move(s));
        }
    }
    LS_LOG_DEBUG(kLayout, "Spans per column: [{}, {}]", left.size(), right.size());
    reclaim_overprinted(left, right);
    out.push_back(std::move(left));
    out.push_back(std::move(right));
    return out;
}

std::vector<TextLine> detect_columns(std::vector<TextSpan> spans) {
    // Reading order: the whole left column, then the whole right column.
    std::vector<TextLine> lines;
    for (auto& column : split_into_columns(std::move(spans))) {
        std::vector<TextLine> part = group_spans_into_lines(std::move(column));
        lines.insert(lines.end(), std::make_move_iterator(part.begin()),
                     std::make_move_iterator(part.end()));
    }
    return lines;
}

}  // namespace leafscan
