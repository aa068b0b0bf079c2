// Paragraph groups: consecutive lines with the same size and the usual spacing form one group.
// A heading line stands alone, a line that starts with a list marker starts a group, and a
// line that moves back left of the group's text ends it.
#include <algorithm>
#include <cmath>

#include "layout/layout.h"
#include "layout/layout_util.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

bool is_bullet_char(char32_t cp) {
    static constexpr std::u32string_view kBullets =
        U"\u2022\u00B7\u25E6\u25CB\u25CF\u25A0\u25A1\u25AA\u25B8\u25B9\u25BA\u25B6\u25B7\u25C6"
        U"\u25C7\u2013\u2014\u2043\u2219\u27A4\u2713-*";
    return kBullets.find(cp) != std::u32string_view::npos;
}

float line_centre(const TextLine& line) {
    if (line.spans.empty()) return line.x;
    const TextSpan& last = line.spans.back();
    return (line.x + last.x + last.width) / 2.0f;
}

}  // namespace

bool line_is_bold(const TextLine& line) {
    bool any = false;
    for (const TextSpan& s : line.spans) {
        if (text::trim_white_space(s.text).empty()) continue;
        if (!s.bold) return false;
        any = true;
    }
    return any;
}

std::optional<ListMarker> list_marker_of(std::string_view text) {
    text = text::trim_white_space(text);
    if (text.empty()) return std::nullopt;
    char32_t first;
    const std::size_t len = layout::utf8_char_at(text, 0, first);
    const auto followed_by_space = [&](std::size_t at) {
        if (at >= text.size()) return false;
        char32_t cp;
        layout::utf8_char_at(text, at, cp);
        return text::is_unicode_white_space(cp);
    };
    if (is_bullet_char(first) && followed_by_space(len)) {
        ListMarker m;
        m.unordered = true;
        m.length = len;
        return m;
    }
    // "12." "12)" "(12)" "a." "a)" "iv." with a space after.
    std::size_t i = 0;
    const bool paren = text[0] == '(';
    if (paren) ++i;
    std::size_t start = i;
    while (i < text.size() && i - start < 3 && text[i] >= '0' && text[i] <= '9') ++i;
    ListMarker m;
    if (i > start) {
        m.number =
            static_cast<std::uint32_t>(std::stoul(std::string(text.substr(start, i - start))));
    } else if (i < text.size() && text[i] >= 'a' && text[i] <= 'z' && !paren) {
        m.number = static_cast<std::uint32_t>(text[i] - 'a' + 1);
        m.lower_alpha = true;
        ++i;
        // "a." reads as a letter only before ")" (sentences start "a. " rarely, but "I." often).
        if (i >= text.size() || text[i] != ')') return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (i >= text.size()) return std::nullopt;
    if (paren ? text[i] != ')' : (text[i] != '.' && text[i] != ')')) return std::nullopt;
    ++i;
    if (!followed_by_space(i)) return std::nullopt;
    m.length = i;
    return m;
}

std::string_view block_type_name(BlockType type) {
    return type == BlockType::Heading ? "Heading" : "Paragraph";
}

std::vector<LineGroup> group_lines_into_blocks(std::vector<TextLine> lines) {
    std::vector<LineGroup> groups;
    if (lines.empty()) return groups;

    // The usual distance between lines: the median of the distances between neighbours.
    std::vector<float> gaps;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const float d = lines[i - 1].y - lines[i].y;
        if (d > 0.1f) gaps.push_back(d);
    }
    float usual = 12.0f;
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                         gaps.end());
        usual = gaps[gaps.size() / 2];
    }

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
    float first_left = 0.0f;  // where the group's first line starts
    float text_left = 0.0f;   // where its other lines start
    bool item = false;
    for (TextLine& line : lines) {
        const bool marker =
            !line.spans.empty() && list_marker_of(line_text(line.spans)).has_value();
        if (!open.lines.empty()) {
            const TextLine& last = open.lines.back();
            const float distance = last.y - line.y;
            // A heading's own lines are set looser than body text (line heights of 1.2-1.4).
            const bool heading_run =
                line.is_heading && last.is_heading && line.heading_level == last.heading_level;
            const float limit = std::max(
                1.3f * usual, (heading_run ? 1.45f : 1.15f) * std::max(last.size, line.size));
            // A bold line set above body text is a heading of its own.
            const bool weight = line_is_bold(last) && !line_is_bold(line) &&
                                std::all_of(open.lines.begin(), open.lines.end(), line_is_bold);
            // Heading lines of one level go on in one heading.
            const bool heading_change =
                line.is_heading != last.is_heading ||
                (line.is_heading && line.heading_level != last.heading_level);
            bool split = marker || heading_change || !(distance <= limit) ||
                         std::fabs(last.size - line.size) > 1.0f || weight;
            if (!split && heading_run && std::fabs(line_centre(line) - line_centre(last)) < 6.0f) {
                // The lines of a centred heading.
            } else if (!split && open.lines.size() == 1) {
                // The second line may sit under the first's text (hanging indent of an item)
                // or left of an indented first line.
                split = item ? line.x < first_left - 5.0f
                             : (line.x < first_left - 25.0f || line.x > first_left + 20.0f);
            } else if (!split) {
                split = line.x < text_left - 5.0f || line.x > text_left + 20.0f;
            }
            if (split) {
                close(open);
                open = LineGroup{};
            }
        }
        if (open.lines.empty()) {
            first_left = line.x;
            item = marker;
        } else if (open.lines.size() == 1) {
            text_left = line.x;
        }
        open.lines.push_back(std::move(line));
    }
    close(open);
    return groups;
}

}  // namespace leafscan
