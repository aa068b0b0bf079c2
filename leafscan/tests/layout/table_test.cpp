// Table detection: rows, cells, columns and their alignment, the list and text-column guards,
// the column limit, building cells, and marking the spans a table takes.
#include <gtest/gtest.h>

#include <tuple>

#include "layout/fake_backend.h"
#include "layout/table_detector.h"
#include "render/markdown.h"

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
    EXPECT_EQ(r.regions[0].edges, (std::vector<float>{72.0f, 300.0f}));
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
    // 3.5 <= 0.4 * 10: one row; 4.5 > 4: two rows of one cell each, so no table.
    auto one = d.detect(
        {span("A", 72, 700), span("B", 300, 696.5f), span("C", 72, 670), span("D", 300, 670)});
    EXPECT_EQ(one.regions.size(), 1u);
    auto split = d.detect(
        {span("A", 72, 700), span("B", 300, 695.5f), span("C", 72, 670), span("D", 300, 670)});
    EXPECT_TRUE(split.regions.empty());
    // Rows far apart (over four text heights) are not one table.
    auto apart = d.detect(
        {span("A", 72, 700), span("B", 300, 700), span("C", 72, 600), span("D", 300, 600)});
    EXPECT_TRUE(apart.regions.empty());
}

TEST(Table, CellsColumnsAndAlignment) {
    // Spans closer than two spaces are one cell; farther apart, two.
    TableRow row;
    row.spans = {span("Tyre", 100, 0), span("width", 121, 0), span("28", 200, 0)};
    for (auto& s : row.spans) {
        s.width = 20;
        s.space_width = 2.5f;
    }
    const auto cells = TableDetector::row_cells(row);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].size(), 2u);

    // A right-aligned numeric column and a centred one, found from the cells' extents.
    std::vector<TextSpan> spans;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Chain", "3000"}, {"Brake pads", "200"}, {"Cassette", "90000"}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const float y = 700 - 14.0f * static_cast<float>(r);
        TextSpan name = span(rows[r].first, 72, y);
        name.width = 5.0f * static_cast<float>(rows[r].first.size());
        TextSpan number = span(rows[r].second, 0, y);
        number.width = 5.0f * static_cast<float>(rows[r].second.size());
        number.x = 300 - number.width;  // right edges line up
        TextSpan mid = span("x", 0, y);
        mid.width = 4.0f * static_cast<float>(r + 1);
        mid.x = 400 - mid.width / 2;  // centres line up
        spans.push_back(name);
        spans.push_back(number);
        spans.push_back(mid);
    }
    auto r = TableDetector{}.detect(spans);
    ASSERT_EQ(r.regions.size(), 1u);
    Table t = build_table(r.regions[0]);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].cells[0].alignment, CellAlignment::Left);
    EXPECT_EQ(t.rows[0].cells[1].alignment, CellAlignment::Right);
    EXPECT_EQ(t.rows[0].cells[2].alignment, CellAlignment::Center);
    EXPECT_EQ(cell(t, 2, 1), "90000");
}

TEST(Table, TextColumnsAreNotTables) {
    // Two columns of running text side by side: prose-length cells in both.
    std::vector<TextSpan> spans;
    for (int r = 0; r < 4; ++r) {
        spans.push_back(span("the left column runs on with several words", 72, 700 - 12.0f * r));
        spans.push_back(span("and so does the right column in its lines", 320, 700 - 12.0f * r));
    }
    auto r = TableDetector{}.detect(spans);
    EXPECT_TRUE(r.regions.empty());
    EXPECT_EQ(r.remaining.size(), 8u);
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

TEST(Table, ListGuardSkipsAnItemsWrappedLines) {
    // One item over three lines, the second split at a stretched word gap: only the line with
    // the marker starts in the first column.
    TableRegion region;
    region.edges = {72, 100};
    TableRow first, second, third;
    first.spans = {span("\u2022", 72, 700), span("Tokens for the interface now", 100, 700)};
    second.spans = {span("expire after the", 100, 688), span("configured", 210, 688)};
    third.spans = {span("lifetime, as documented", 100, 676)};
    region.rows = {first, second, third};
    EXPECT_TRUE(TableDetector{}.looks_like_list(region));
}

TEST(Table, ThirteenColumnsRejected) {
    TableDetector d;
    std::vector<float> xs;
    for (int c = 0; c < 13; ++c) xs.push_back(50.0f + 40.0f * static_cast<float>(c));
    std::vector<std::vector<std::string>> rows(3, std::vector<std::string>(13, "v"));
    auto r = d.detect(grid(rows, xs));
    EXPECT_TRUE(r.regions.empty());
    EXPECT_EQ(r.remaining.size(), 39u);

    rows.assign(3, std::vector<std::string>(12, "v"));
    xs.pop_back();
    EXPECT_EQ(d.detect(grid(rows, xs)).regions.size(), 1u);
}

TEST(Table, CellPlacement) {
    TableRegion region;
    region.edges = {100, 200};
    region.right_x = 250;
    TableRow row;
    // A span belongs to the last column whose left edge it reaches; spans of one cell are
    // joined in row order.
    row.spans = {span(" far ", 88, 700), span("x", 150, 700), span("y", 195, 700),
                 span("z", 340, 700), span("w", 360, 700)};
    region.rows = {row, row};
    Table t = build_table(region);
    EXPECT_EQ(cell(t, 0, 0), "far x y");
    EXPECT_EQ(cell(t, 0, 1), "z w");
    region.rows[0].spans = {span("w", 360, 700)};
    t = build_table(region);
    EXPECT_EQ(cell(t, 0, 0), "");
    EXPECT_EQ(cell(t, 0, 1), "w");
    EXPECT_EQ(t.rows[0].cells.size(), 2u);
}

TEST(Table, WrappedCellsJoinTheirRow) {
    // Lines 12 pt apart, as a typesetter wraps the cells of a narrow table.
    std::vector<TextSpan> spans;
    const auto line = [&](float y, std::vector<std::pair<const char*, float>> cells) {
        for (const auto& [text, x] : cells) spans.push_back(span(text, x, y));
    };
    line(700, {{"Shelf po-", 72}, {"Average", 200}, {"State", 300}});
    line(688, {{"sition", 72}, {"tempera-", 200}});
    line(676, {{"ture", 200}});  // a line of its own, finishing the broken word
    line(664, {{"North", 72}, {"9.5", 200}, {"Firm and", 300}});
    line(652, {{"side", 72}, {"dry", 300}});  // fewer cells, each going on in lower case
    line(640, {{"Total", 72}, {"3", 300}});   // fewer cells, but a row of its own
    line(620, {{"2.5", 200}, {"Wet", 300}});  // empty label, but not on the next line
    TableDetector d;
    auto r = d.detect(spans);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_TRUE(r.remaining.empty());
    const Table t = build_table(r.regions[0]);
    const std::vector<std::vector<std::string>> expected = {
        {std::string("Shelf po") + kHyphenJoin + "sition",
         std::string("Average tempera") + kHyphenJoin + "ture", "State"},
        {"North side", "9.5", "Firm and dry"},
        {"Total", "", "3"},
        {"", "2.5", "Wet"},
    };
    ASSERT_EQ(t.rows.size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(cell(t, row, c), expected[row][c]);
    }
}

// Words 5 pt a character with a 2.5 pt space, placed at the given x.
std::vector<TextSpan> words_at(const std::vector<std::pair<std::string, float>>& words, float y) {
    std::vector<TextSpan> out;
    for (const auto& [text, x] : words) {
        TextSpan s = span(text, x, y);
        s.width = 5.0f * static_cast<float>(text.size());
        s.space_width = 2.5f;
        out.push_back(s);
    }
    return out;
}

// Spans from (text, left, right) with a 2.5 pt space.
std::vector<TextSpan> extents(const std::vector<std::tuple<std::string, float, float>>& words,
                              float y) {
    std::vector<TextSpan> out;
    for (const auto& [text, left, right] : words) {
        TextSpan s = span(text, left, y);
        s.width = right - left;
        s.space_width = 2.5f;
        out.push_back(s);
    }
    return out;
}

TEST(Table, JustifiedTextIsNotATable) {
    // Lines of a narrow justified quote as a typesetter sets them: word gaps stretched past
    // two spaces, even within a line, and the words inside the lines line up with nothing.
    std::vector<TextSpan> prose;
    for (auto& line : {extents({{"A", 115, 122.78f},
                                {"good", 131.49f, 154.08f},
                                {"note", 162.8f, 182.13f},
                                {"answers", 190.84f, 227.22f},
                                {"the", 235.93f, 249.8f}},
                               700),
                       extents({{"question", 115, 153.11f},
                                {"the", 159.54f, 173.41f},
                                {"reader", 179.85f, 208.26f},
                                {"actually", 214.69f, 249.8f}},
                               688),
                       extents({{"has,", 115, 132.56f},
                                {"not", 141.77f, 156.31f},
                                {"the", 165.53f, 179.4f},
                                {"question", 188.61f, 226.72f},
                                {"the", 235.93f, 249.8f}},
                               676)}) {
        prose.insert(prose.end(), line.begin(), line.end());
    }
    auto r = TableDetector{}.detect(prose);
    EXPECT_TRUE(r.regions.empty());
    EXPECT_EQ(r.remaining.size(), prose.size());

    // Evenly spaced cells that line up from row to row are a table.
    std::vector<TextSpan> numbers;
    for (auto& line :
         {words_at({{"07:36", 90}, {"3.8", 130}, {"14:06", 160}, {"1.9", 200}}, 700),
          words_at({{"08:21", 90}, {"3.7", 130}, {"14:53", 160}, {"1.9", 200}}, 688),
          words_at({{"11:33", 90}, {"4.4", 130}, {"17:49", 160}, {"1.2", 200}}, 676)}) {
        numbers.insert(numbers.end(), line.begin(), line.end());
    }
    r = TableDetector{}.detect(numbers);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_EQ(r.regions[0].edges.size(), 4u);
}

TEST(Table, WrappedCellLines) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<std::string, float>>> lines;  // 12 pt apart
        std::size_t table_rows;                                         // 0: no table
        std::size_t remaining;
        std::string label;      // the last row's first cell
        std::string last_cell;  // and its last
    };
    const Case cases[] = {
        {"a cell's words wrapped under it",
         {{{"Write", 300}, {"Not", 375}},
          {{"nine servers", 300}, {"9 servers", 375}},
          {{"12 servers", 300}, {"twelve", 375}},
          {{"servers", 375}}},
         3,
         0,
         "12 servers",
         "twelve servers"},
        {"a first cell wrapped under a row of three",
         {{{"Product", 72}, {"Volume", 160}, {"Unit", 220}},
          {{"Mature", 72}, {"1,140", 160}, {"tonnes", 220}},
          {{"cheddar", 72}}},
         2,
         0,
         "Mature cheddar",
         "tonnes"},
        {"a label wrapped twice, the second time in brackets",
         {{{"Indicator", 72}, {"Q1", 130}, {"Q2", 170}},
          {{"Base", 72}, {"0.381", 130}, {"0.381", 170}},
          {{"price", 72}},
          {{"(per litre)", 72}}},
         2,
         0,
         "Base price (per litre)",
         "0.381"},
        {"a label broken at a hyphen under evenly spaced numbers",
         {{{"Index", 72}, {"Q1", 130}, {"Q2", 170}, {"Q3", 210}},
          {{"Oper-", 72}, {"1.95", 130}, {"2.64", 170}, {"2.31", 210}},
          {{"ating", 72}}},
         2,
         0,
         std::string("Oper") + kHyphenJoin + "ating",
         "2.31"},
        {"lines that fold into a single row are text",
         {{{"Oper-", 72}, {"1.95", 130}, {"2.64", 170}, {"2.31", 210}}, {{"ating", 72}}},
         0,
         5,
         "",
         ""},
        {"a listing: tokens apart on lines without shared columns",
         {{{"x <- c(1,", 90}, {"2)", 160}}, {{"y <- mean(x)", 90}}, {{"print(y)", 90}}},
         0,
         4,
         "",
         ""},
        {"the last line of a justified paragraph",
         {{{"council will discuss quiet hours at its next meeting. Anyone", 72}, {"the", 400}},
          {{"month.", 72}}},
         0,
         3,
         "",
         ""},
        {"a list item's text, then a table",
         {{{"3.", 83}, {"The causeway is passable for", 107}},
          {{"two hours either side", 107}},
          {{"Height", 137}, {"Open", 313}},
          {{"0.8", 137}, {"4.5", 313}}},
         2,
         3,
         "0.8",
         "4.5"},
    };
    for (const Case& c : cases) {
        std::vector<TextSpan> spans;
        float y = 700;
        for (const auto& line : c.lines) {
            for (TextSpan& s : words_at(line, y)) spans.push_back(s);
            y -= 12;
        }
        auto r = TableDetector{}.detect(spans);
        EXPECT_EQ(r.remaining.size(), c.remaining) << c.name;
        if (c.table_rows == 0) {
            EXPECT_TRUE(r.regions.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.regions.size(), 1u) << c.name;
        const Table t = build_table(r.regions[0]);
        ASSERT_EQ(t.rows.size(), c.table_rows) << c.name;
        EXPECT_EQ(inline_text(t.rows.back().cells.front().content.at(0).runs), c.label) << c.name;
        EXPECT_EQ(inline_text(t.rows.back().cells.back().content.at(0).runs), c.last_cell)
            << c.name;
    }
}

TEST(Table, RunningTextUnderATableEndsIt) {
    // A justified line right under the table, split at a stretched gap before its last word,
    // reaches across the table's column gaps: it is text, not another row.
    std::vector<TextSpan> spans;
    for (auto& line : {words_at({{"From", 72}, {"To", 120}, {"Downtime", 200}}, 700),
                       words_at({{"3.1.0", 72}, {"3.1.2", 120}, {"none", 200}}, 688),
                       words_at({{"Always back up the database before a", 72}, {"Mi-", 300}}, 670),
                       words_at({{"grations are tested.", 72}}, 658)}) {
        spans.insert(spans.end(), line.begin(), line.end());
    }
    auto r = TableDetector{}.detect(spans);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_EQ(r.regions[0].rows.size(), 2u);
    EXPECT_EQ(r.regions[0].edges.size(), 3u);
    EXPECT_EQ(r.remaining.size(), 3u);
}

TEST(Table, DuplicatesOfTakenSpansLeaveTheFlow) {
    TableDetector d;
    auto spans = grid({{"A", "B"}, {"C", "D"}}, {72, 300});
    spans.push_back(span("A", 72, 700));  // drawn twice
    auto r = d.detect(spans);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_TRUE(r.remaining.empty());
    EXPECT_EQ(cell(build_table(r.regions[0]), 0, 0), "A");  // drawn twice, read once
}

TEST(Table, ManySpansStayFast) {
    // 10,000 tiny spans in a regular grid: one big region, marking stays near-linear.
    std::vector<TextSpan> spans;
    for (int r = 0; r < 2000; ++r) {
        for (int c = 0; c < 5; ++c) {
            spans.push_back(span(std::to_string(r * 5 + c), 72 + 90.0f * c, 30000 - 12.0f * r));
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
