// Paragraph groups: consecutive lines with the same size, left edge and usual spacing form
// one group; a heading line always stands alone.
#include <cmath>

#include "leafscan/layout.h"

namespace leafscan {

std::string_view block_type_name(BlockType type) {
    return type == BlockType::Heading ? "Heading" : "Paragraph";
}

std::vector<LineGroup> group_lines_into_blocks(std::vector<TextLine> lines) {
    std::vector<LineGroup> groups;
    if (lines.empty()) return groups;

    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const float d = std::fabs(lines[i - 1].y - lines[i].y);
        // Gaps up to 0.1 count as the same baseline and are left out, since they would pull the
        // mean down and split ordinary paragraphs.
        if (d > 0.1f) {
            sum += static_cast<double>(d);
            ++count;
        }
    }
    const float mean = count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : 12.0f;
    // Gaps of 12, 12 and 30 have a mean of 18 and a threshold of 27, so the group breaks at the
    // 30.
    const float threshold = 1.5f * mean;

    const auto close = [&](LineGroup& g) {
        for (const TextLine& l : g.lines) {
            if (l.is_heading) {
                g.block_type = BlockType::Heading;
                g.heading_level = l.heading_level;
                break;
            }
        }
        groups.push_back(std::move(g));
    };

    LineGroup open;
    for (TextLine& line : lines) {
        if (!open.lines.empty()) {
            const TextLine& last = open.lines.back();
            // Each line is compared with the one just before it, not with the group's first, so
            // sizes 10, 10.8 and 11.6 stay together.
            const bool split =
                line.is_heading || last.is_heading || std::fabs(last.y - line.y) > threshold ||
                std::fabs(last.size - line.size) > 1.0f || std::fabs(last.x - line.x) > 20.0f;
            if (split) {
                close(open);
                // close() has moved the group away, so it needs a fresh value before reuse.
                open = LineGroup{};
            }
        }
        open.lines.push_back(std::move(line));
    }
    // The last group has no following line to close it; it can't be empty, because empty input
    // returned earlier.
    close(open);
    return groups;
}

}  // namespace leafscan
