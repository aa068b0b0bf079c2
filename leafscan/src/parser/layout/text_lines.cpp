// Lines: spans with nearly the same baseline, and the text of lines with spaces put back
// where spans stand apart.
#include <algorithm>
#include <cmath>

#include "leafscan/layout.h"
#include "parser/layout/layout_util.h"

namespace leafscan {

TextLine build_line(std::vector<TextSpan> spans) {
    // The stable sort keeps spans with equal x in the order they came in.
    layout::stable_sort_by(spans, [](const TextSpan& a, const TextSpan& b) { return a.x < b.x; });
    TextLine line;
    if (!spans.empty()) {
        line.y = spans.front().y;
        line.x = spans.front().x;
        double weighted = 0.0;
        double length = 0.0;
        for (const TextSpan& s : spans) {
            // The line's size is a mean weighted by text length in bytes: 30 bytes at size 10 and
            // 10 bytes at size 14 give 440 / 40 = 11. A short superscript thus barely shifts it.
            weighted += static_cast<double>(s.text.size()) * static_cast<double>(s.size);
            length += static_cast<double>(s.text.size());
        }
        line.size = length > 0.0 ? static_cast<float>(weighted / length) : spans.front().size;
    }
    line.spans = std::move(spans);
    return line;
}

// Sorts from top to bottom, as y grows upwards, then cuts wherever the baseline moves too far.
// build_line sorts each line again by x, since small differences in y can put its spans out of
// order.
std::vector<TextLine> group_spans_into_lines(std::vector<TextSpan> spans) {
    std::vector<TextLine> lines;
    if (spans.empty()) return lines;
    layout::stable_sort_by(spans, [](const TextSpan& a, const TextSpan& b) {
        if (a.y > b.y) return true;
        if (a.y < b.y) return false;
        return a.x < b.x;
    });
    std::vector<TextSpan> current;
    float reference = spans.front().y;
    for (TextSpan& span : spans) {
        // A span may lie up to 0.3 of its own size from the line's first baseline. At size 10, y
        // values 100 and 98 share a line, but 96 starts a new one, because the reference does not
        // drift with the spans. The negated comparison also makes a NaN coordinate start a new
        // line.
        if (!current.empty() && !(span.size * 0.3f >= std::fabs(span.y - reference))) {
            lines.push_back(build_line(std::move(current)));
            current.clear();
            reference = span.y;
        }
        if (current.empty()) reference = span.y;
        current.push_back(std::move(span));
    }
    lines.push_back(build_line(std::move(current)));
    return lines;
}

std::string line_text(const std::vector<TextSpan>& spans) {
    std::string out;
    if (spans.empty()) return out;
    out = spans.front().text;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const TextSpan& prev = spans[i - 1];
        const TextSpan& cur = spans[i];
        const float gap = cur.x - (prev.x + prev.width);
        const char32_t before = layout::last_char(prev.text);
        const char32_t after = layout::first_char(cur.text);
        const bool cjk_pair = is_cjk(before) && is_cjk(after);
        const bool spaced = before == U' ' || before == 0xA0 || after == U' ' || after == 0xA0;
        // With a known space width of 5 the threshold is 2. Otherwise it is a fifth of the average
        // character width: a span of size 10 without a width counts as 5 per character, giving 1.
        float threshold;
        if (prev.space_width > 0.0f || cur.space_width > 0.0f) {
            threshold = 0.4f * std::max(prev.space_width, cur.space_width);
        } else {
            const std::size_t chars = layout::char_count(cur.text);
            const float char_width = (chars > 0 && cur.width > 0.0f)
                                         ? cur.width / static_cast<float>(chars)
                                         : 0.5f * cur.size;
            threshold = 0.2f * char_width;
        }
        // A gap between two CJK characters is no word break, and a space already on either side
        // must not be doubled.
        if (gap > threshold && !cjk_pair && !spaced) out += ' ';
        out += cur.text;
    }
    return out;
}

std::string lines_text(const std::vector<TextLine>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += ' ';
        out += line_text(lines[i].spans);
    }
    return out;
}

}  // namespace leafscan
