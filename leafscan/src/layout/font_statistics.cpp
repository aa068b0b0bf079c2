// Per-page font-size histogram, body and heading sizes, and heading levels of lines.
#include <algorithm>

#include "layout/layout.h"
#include "layout/layout_util.h"

namespace leafscan {

// Sizes in the same tenth of a point share a key: 11.91 and 11.96 both give 119.
std::int32_t font_size_key(float size) {
    return layout::saturating_trunc<std::int32_t>(static_cast<double>(size * 10.0f));
}

void font_size_histogram_add(FontStatistics& stats, float size, std::uint64_t weight) {
    stats.size_counts[font_size_key(size)] += weight;
}

void body_and_heading_sizes(FontStatistics& stats) {
    stats.heading_sizes.clear();
    if (stats.size_counts.empty()) {
        stats.body_size = 12.0f;
        return;
    }
    std::int32_t body_key = 0;
    std::uint64_t best = 0;
    for (const auto& [key, count] : stats.size_counts) {
        // The map's iteration order is unspecified; the tie rule makes the body size independent
        // of it.
        if (count > best || (count == best && key < body_key)) {
            best = count;
            body_key = key;
        }
    }
    stats.body_size = static_cast<float>(body_key) / 10.0f;
    for (const auto& [key, count] : stats.size_counts) {
        const float size = static_cast<float>(key) / 10.0f;
        if (size > stats.body_size + 0.5f) stats.heading_sizes.push_back(size);
    }
    // Largest first, because assign_heading_levels turns the position of the first match into the
    // level.
    std::sort(stats.heading_sizes.begin(), stats.heading_sizes.end(), std::greater<float>());
}

void assign_heading_levels(std::vector<TextLine>& lines, const FontStatistics& stats) {
    for (TextLine& line : lines) {
        // A size between 0.5 and 1.5 above the body takes a rank in heading_sizes, yet its lines
        // stay unmarked.
        if (line.size < stats.body_size + 1.5f) continue;
        line.is_heading = true;
        // Stands when no heading size matches: with body 10 and heading size 18, a mixed line
        // averaging 13 misses 17.5.
        line.heading_level = 5;
        for (std::size_t i = 0; i < stats.heading_sizes.size(); ++i) {
            if (line.size >= stats.heading_sizes[i] - 0.5f) {
                line.heading_level = static_cast<std::uint8_t>(std::min<std::size_t>(i + 1, 6));
                break;
            }
        }
    }
}

}  // namespace leafscan
