// Table detection: rows, edges, regions, the list guard, the column limit, building cells,
// and marking the spans a table takes.
#include <gtest/gtest.h>

#include "layout/fake_backend.h"
#include "leafscan/markdown.h"
#include "leafscan/table_detector.h"

namespace leafscan {
namespace {

using testing::span;

std::string cell(const Table& t, std::size_t r, std::size_t c) {
    return inline_text(t.rows.at(r).cells.at(c).content.at(0).runs);
}

// Rows of cells: row r at y = 700 - 40 r, column c at xs[c].
std::vector<TextSpan> grid(const std::vector<std::vector<std::string>>& rows,
                           const std::vector<float>& xs) {
    std::vector<TextSpan> spans;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            spans.push_back(span(rows[r][c], xs[c], 700 - 40.0f * r));
        }
    }
    return spans;
}

TEST(Table, TooFewSpans) {
    TableDetector d;
    auto r = d.detect({span("a", 72, 700), span("b", 300, 700), span("c", 72, 600)});
    EXPECT_TRUE(r.regions.empty());
    EXPECT_EQ(r.remaining.size(), 3u);
}

TEST(Table, TwoByTwo) {
    TableDetector d;
    auto r = d.detect(grid({{"A", "B"}, {"C", "D"}}, {72, 300}));
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_EQ(r.regions[0].edges, (std::vector<float>{70.0f, 300.0f}));
    EXPECT_FLOAT_EQ(r.regions[0].top_y, 700);
    EXPECT_TRUE(r.remaining.empty());
    Table t = build_table(r.regions[0]);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.header_rows, 1);
    EXPECT_EQ(cell(t, 0, 0), "A");
    EXPECT_EQ(cell(t, 0, 1), "B");
    EXPECT_EQ(cell(t, 1, 0), "C");
    EXPECT_EQ(cell(t, 1, 1), "D");
    EXPECT_EQ(t.rows[0].cells[0].alignment, CellAlignment::Left);
    EXPECT_EQ(t.rows[0].cells[0].rowspan, 1);
}

TEST(Table, RowTolerance) {
    TableDetector d;
    // 3.5 <= 0.4 * 10: one row; 4.5 > 4: two rows (then too few columns per row).
    auto one = d.detect(
        {span("A", 72, 700), span("B", 300, 696.5f), span("C", 72, 600), span("D", 300, 600)});
    EXPECT_EQ(one.regions.size(), 1u);
    auto split = d.detect(
        {span("A", 72, 700), span("B", 300, 695.5f), span("C", 72, 600), span("D", 300, 600)});
    ASSERT_EQ(split.regions.size(), 1u);
    EXPECT_EQ(split.regions[0].rows.size(), 3u);
}

TEST(Table, EdgeMerging) {
    TableDetector d;
    std::vector<TableRow> rows(2);
    for (auto& r : rows) r.spans = {span("a", 100, 0), span("b", 110, 0), span("c", 200, 0)};
    EXPECT_EQ(d.detect_table_columns(rows), (std::vector<float>{100.0f, 200.0f}));
    for (auto& r : rows) r.spans = {span("a", 100, 0), span("b", 115, 0)};
    EXPECT_EQ(d.detect_table_columns(rows), (std::vector<float>{100.0f, 115.0f}));
    for (auto& r : rows) r.spans = {span("a", 0, 0), span("b", 10, 0), span("c", 20, 0)};
    EXPECT_EQ(d.detect_table_columns(rows), (std::vector<float>{0.0f, 20.0f}));
    EXPECT_TRUE(d.detect_table_columns({}).empty());
}

TEST(Table, ListGuard) {
    TableDetector d;
    struct Case {
        std::vector<std::string> left;
        bool three_columns;
        bool table;
    };
    const Case cases[] = {
        {{"\u2022", "\u2022", "\u2022"}, false, false},
        {{"1.", "2.", "3."}, false, false},
        {{"1", "2", "3"}, false, false},
        {{"a)", "b)", "c)"}, false, false},
        {{"1.", "2.", "3."}, true, true},  // numbers alone never make a list with 3+ edges
        {{"\u2022", "\u2022", "x"}, true, false},
        {{"Name", "Alice", "Bob"}, false, true},
        {{"12 .", "x", "y"}, false, true},  // one numbered row of three
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& l : c.left) {
            rows.push_back(c.three_columns ? std::vector<std::string>{l, "mid", "right"}
                                           : std::vector<std::string>{l, "text"});
        }
        auto r = d.detect(grid(rows, {72, 200, 400}));
        EXPECT_EQ(r.regions.size(), c.table ? 1u : 0u) << c.left[0];
        if (!c.table) {
            EXPECT_EQ(r.remaining.size(), rows.size() * rows[0].size());
        }
    }
}

TEST(Table, SevenColumnsRejected) {
    TableDetector d;
    std::vector<std::vector<std::string>> rows(3, std::vector<std::string>(7, "v"));
    for (auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) row[c] = "v" + std::to_string(c);
    }
    auto r = d.detect(grid(rows, {50, 120, 190, 260, 330, 400, 470}));
    EXPECT_TRUE(r.regions.empty());
    EXPECT_EQ(r.remaining.size(), 21u);

    rows.assign(3, {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(d.detect(grid(rows, {50, 120, 190, 260, 330, 400})).regions.size(), 1u);
}

TEST(Table, CellPlacement) {
    TableRegion region;
    region.edges = {100, 200};
    region.right_x = 250;
    TableRow row;
    // 12 pt left of the first edge: nearest edge; two spans of one cell joined in row order.
    row.spans = {span(" far ", 88, 700), span("x", 150, 700), span("y", 195, 700),
                 span("z", 340, 700), span("w", 360, 700)};
    region.rows = {row, row};
    Table t = build_table(region);
    EXPECT_EQ(cell(t, 0, 0), "far x");
    // 340 and 360 fall outside every interval (the last ends at 250 + 100 - 10): nearest edge.
    EXPECT_EQ(cell(t, 0, 1), "y z w");
    region.rows[0].spans = {span("w", 360, 700)};
    t = build_table(region);
    EXPECT_EQ(cell(t, 0, 0), "");
    EXPECT_EQ(cell(t, 0, 1), "w");
    EXPECT_EQ(t.rows[0].cells.size(), 2u);
}

TEST(Table, DuplicatesOfTakenSpansLeaveTheFlow) {
    TableDetector d;
    auto spans = grid({{"A", "B"}, {"C", "D"}}, {72, 300});
    spans.push_back(span("A", 72, 700));  // drawn twice
    auto r = d.detect(spans);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_TRUE(r.remaining.empty());
    EXPECT_EQ(cell(build_table(r.regions[0]), 0, 0), "A A");
}

TEST(Table, ManySpansStayFast) {
    // 10,000 tiny spans in a regular grid: one big region, marking stays near-linear.
    std::vector<TextSpan> spans;
    for (int r = 0; r < 2000; ++r) {
        for (int c = 0; c < 5; ++c) {
            spans.push_back(span(std::to_string(r * 5 + c), 72 + 90.0f * c, 7000 - 12.0f * r, 1));
        }
    }
    TableDetector d;
    auto r = d.detect(spans);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_EQ(r.regions[0].rows.size(), 2000u);
    EXPECT_TRUE(r.remaining.empty());
}

}  // namespace
}  // namespace leafscan
