// Column detection: the worked examples, the gap thresholds, reading order column by column,
// and extents that are huge or not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "layout/fake_backend.h"

namespace leafscan {
namespace {

using testing::span;

// Names built piece by piece: operator+ on strings trips a false -Wrestrict of GCC 12.
std::string named(char side, int i) {
    std::string name(1, side);
    name += std::to_string(i);
    return name;
}

std::vector<TextSpan> two_sides(int left, int right, float right_x = 330) {
    std::vector<TextSpan> spans;
    for (int i = 0; i < left; ++i) spans.push_back(span(named('L', i), 72, 700 - 14.0f * i));
    for (int i = 0; i < right; ++i) {
        spans.push_back(span(named('R', i), right_x, 701 - 14.0f * i));
    }
    return spans;
}

TEST(Columns, NarrowTextIsOneColumn) {
    auto cols = find_columns({span("a", 72, 700), span("b", 320, 690)});
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_FLOAT_EQ(cols[0].left, 62);
    EXPECT_FLOAT_EQ(cols[0].right, 330);
}

TEST(Columns, WorkedSplit) {
    auto cols = find_columns(two_sides(20, 20));
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_FLOAT_EQ(cols[0].left, 62);
    EXPECT_FLOAT_EQ(cols[0].right, 201);
    EXPECT_FLOAT_EQ(cols[1].left, 201);
    EXPECT_FLOAT_EQ(cols[1].right, 340);
    EXPECT_EQ(cols[1].index, 1u);
}

TEST(Columns, ImbalancedIsOneColumn) {
    EXPECT_EQ(find_columns(two_sides(30, 2)).size(), 1u);
    EXPECT_EQ(find_columns(two_sides(30, 3)).size(), 2u);  // minimum is 33 / 10 = 3
}

TEST(Columns, GapWidthThresholds) {
    // A dense band of spans every 3 pt from 72 to 400 except for a hole of g bins at the middle.
    const auto with_hole = [](int hole_bins) {
        std::vector<TextSpan> spans;
        const int bins = 110;  // 72 .. 402
        const int start = bins / 2 - hole_bins / 2;
        for (int b = 0; b < bins; ++b) {
            if (b >= start && b < start + hole_bins) continue;
            spans.push_back(span(named('s', b), 72 + 3.0f * b, 700 - 14.0f * (b % 5)));
        }
        return spans;
    };
    EXPECT_EQ(find_columns(with_hole(0)).size(), 1u);
    EXPECT_EQ(find_columns(with_hole(3)).size(), 1u);  // 9 pt run ignored
    EXPECT_EQ(find_columns(with_hole(4)).size(), 2u);  // 12 pt accepted
}

TEST(Columns, TooNarrowSideIsOneColumn) {
    // The only gap (bins 16..21 of the scan) leaves 57 pt on the left: too narrow.
    std::vector<TextSpan> spans;
    for (int i = 0; i < 10; ++i) spans.push_back(span("a", 72, 700 - 14.0f * i));
    for (int i = 0; i < 10; ++i) spans.push_back(span("b", 100, 700 - 14.0f * i));
    for (int x = 140; x <= 400; x += 3) spans.push_back(span("c", static_cast<float>(x), 100));
    EXPECT_EQ(find_columns(spans).size(), 1u);
}

// Two justified columns of prose, `rows` lines each; the left one ends at 252.
std::vector<TextSpan> prose_columns(float right_x, int rows = 20) {
    std::vector<TextSpan> spans;
    for (int i = 0; i < rows; ++i) {
        spans.push_back(span("left", 72, 700 - 12.0f * i));
        spans.back().width = 180;
        spans.push_back(span("right", right_x, 700 - 12.0f * i));
        spans.back().width = 180;
    }
    return spans;
}

// Three short cells `width` wide at x, one per line below the middle of the page.
void add_cells(std::vector<TextSpan>& spans, const std::string& text, float x, float width) {
    for (int i = 0; i < 3; ++i) {
        spans.push_back(span(text, x, 400 - 12.0f * i));
        spans.back().width = width;
    }
}

TEST(Columns, AWideGapInsideOneColumnDoesNotHideTheGutter) {
    // A narrow gutter (252..276) and a wider gap between the cells of a short table that
    // stands out to the right of the right column.
    std::vector<TextSpan> spans = prose_columns(276);
    add_cells(spans, "cell", 520, 50);
    const auto cols = find_columns(spans);
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_NEAR(cols[0].right, 264, 3);
}

TEST(Columns, ShortCellsInTheGutterStayInTheirColumn) {
    // The last cells of a table wider than the left column reach to 290, 10 pt short of the
    // right column: the gutter is what no line of text covers.
    std::vector<TextSpan> spans = prose_columns(300);
    add_cells(spans, "9.9", 240, 50);
    const auto columns = split_into_columns(spans);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].size(), 23u);
    EXPECT_EQ(columns[1].size(), 20u);
    for (const TextSpan& s : columns[1]) EXPECT_EQ(s.text, "right");
}

TEST(Columns, ReadsLeftColumnThenRightColumn) {
    auto lines = detect_columns(two_sides(3, 3));
    ASSERT_EQ(lines.size(), 6u);
    const char* expected[] = {"L0", "L1", "L2", "R0", "R1", "R2"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(line_text(lines[i].spans), expected[i]);
}

TEST(Columns, HugeAndNonFiniteExtentsAreOneColumn) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<TextSpan>> pages = {
        {span("a", 0, 700), span("b", 1e38f, 700)},
        {span("a", -1e38f, 700), span("b", 1e38f, 600)},
        {span("a", 0, 700), span("b", 14400.5f, 600)},
        {span("a", inf, 700), span("b", 72, 600)},
        {span("a", nan, 700), span("b", 72, 600), span("c", 500, 600)},
        {span("a", -inf, nan), span("b", 72, inf)},
    };
    for (const auto& page : pages) {
        EXPECT_EQ(find_columns(page).size(), 1u);
        std::size_t total = 0;
        for (const TextLine& l : detect_columns(page)) total += l.spans.size();
        EXPECT_EQ(total, page.size());
    }
}

TEST(Columns, TableCellsPrintedOverTheRightColumnGoBack) {
    // Two columns of lines 100 pt wide; the right column's baselines sit 1 pt above the left's.
    std::vector<TextSpan> page;
    for (int i = 0; i < 20; ++i) {
        TextSpan l = span("left", 72, 700 - 14.0f * i);
        TextSpan r = span("right", 330, 701 - 14.0f * i);
        l.width = r.width = 100;
        page.push_back(l);
        page.push_back(r);
    }
    TextSpan over = span("42.8", 335, 700 - 14.0f * 10);   // a left row's cell over right text
    TextSpan clear = span("7.1", 335, 700 - 14.0f * 25);   // on a left baseline, over nothing
    TextSpan twice = span("bold", 330, 700 - 14.0f * 22);  // drawn twice in one place
    for (TextSpan* s : {&over, &clear, &twice}) s->width = 20;
    TextSpan left_row = span("row", 72, 700 - 14.0f * 25);
    TextSpan left_row2 = span("row", 72, 700 - 14.0f * 22);
    for (const TextSpan& s : {over, clear, twice, twice, left_row, left_row2}) page.push_back(s);

    const auto columns = split_into_columns(page);
    ASSERT_EQ(columns.size(), 2u);
    const auto holds = [](const std::vector<TextSpan>& column, const std::string& text) {
        return std::count_if(column.begin(), column.end(),
                             [&](const TextSpan& s) { return s.text == text; });
    };
    EXPECT_EQ(holds(columns[0], "42.8"), 1);
    EXPECT_EQ(holds(columns[1], "7.1"), 1);
    EXPECT_EQ(holds(columns[1], "bold"), 2);
    EXPECT_EQ(columns[0].size() + columns[1].size(), page.size());
}

TEST(Columns, EmptyInput) {
    EXPECT_TRUE(detect_columns({}).empty());
    EXPECT_TRUE(find_columns({}).empty());
}

}  // namespace
}  // namespace leafscan
