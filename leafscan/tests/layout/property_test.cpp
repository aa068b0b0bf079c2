// Property tests on random span sets, odd coordinates included (NaN, infinities, 1e38): the
// layout never crashes, and every span ends up exactly once in a line or a table row.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

#include "layout/fake_backend.h"
#include "layout/page_pipeline.h"
#include "layout/table_detector.h"
#include "render/markdown.h"

namespace leafscan {
namespace {

// Swaps about one value in twenty for an odd one. The caller draws `normal` before the call, so
// that draw is used up even when its value is thrown away.
float odd_or(std::mt19937& rng, float normal) {
    static const float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 1e38f,
                                 -1e38f,
                                 0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 14400.0f};
    if (std::uniform_int_distribution<int>(0, 19)(rng) == 0) {
        return kOdd[std::uniform_int_distribution<std::size_t>(0, std::size(kOdd) - 1)(rng)];
    }
    return normal;
}

// The texts "t0", "t1" and so on are unique, which the count of spans by text relies on. The grid
// has x from 72 to 472 in steps of 100 and y from 700 down to 140 in steps of 14, so 205 places.
// Several spans may share one of them.
std::vector<TextSpan> random_page(std::mt19937& rng, std::size_t count, bool grid_like) {
    std::uniform_real_distribution<float> x(0, 600), y(0, 800);
    std::uniform_int_distribution<int> col(0, 4), row(0, 40), size(0, 3);
    const float sizes[] = {8, 10, 12, 18};
    std::vector<TextSpan> spans;
    for (std::size_t i = 0; i < count; ++i) {
        TextSpan s;
        s.text = "t" + std::to_string(i);
        s.x = odd_or(rng, grid_like ? 72.0f + 100.0f * static_cast<float>(col(rng)) : x(rng));
        s.y = odd_or(rng, grid_like ? 700.0f - 14.0f * static_cast<float>(row(rng)) : y(rng));
        s.size = odd_or(rng, sizes[size(rng)]);
        s.width = odd_or(rng, 0.0f);
        spans.push_back(std::move(s));
    }
    return spans;
}

TEST(LayoutProperties, EverySpanLandsExactlyOnce) {
    // The fixed seed repeats the same pages on each run with the same standard library; the
    // distributions may draw differently in another one.
    std::mt19937 rng(20240611);
    TableDetector detector;
    for (int round = 0; round < 300; ++round) {
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 120)(rng);
        // Even rounds use the grid, odd rounds scattered positions. A count of 0 is possible, so
        // an empty page has to pass as well.
        const auto spans = random_page(rng, count, round % 2 == 0);
        TableDetection found = detector.detect(spans);
        std::map<std::string, int> seen;
        for (const TableRegion& region : found.regions) {
            for (const TableRow& row : region.rows) {
                for (const TextSpan& s : row.spans) ++seen[s.text];
            }
            Table t = build_table(region);
            // Lines of wrapped cells join the row above.
            ASSERT_FALSE(t.rows.empty());
            ASSERT_LE(t.rows.size(), region.rows.size());
            // After wrapped lines are joined, each row still has one cell per column edge, so the
            // table stays rectangular.
            for (const Row& r : t.rows) ASSERT_EQ(r.cells.size(), region.edges.size());
        }
        FontStatistics stats;
        // Only the spans left over from the tables are counted. The histogram must be full before
        // the body and heading sizes are worked out, and both come before levels are given to the
        // lines.
        for (const TextSpan& s : found.remaining) font_size_histogram_add(stats, s.size);
        body_and_heading_sizes(stats);
        std::vector<TextLine> lines = detect_columns(found.remaining);
        assign_heading_levels(lines, stats);
        for (const TextLine& l : lines) {
            // A span is counted by its text wherever it turns up, in table rows above or in lines
            // here. The calls whose results are dropped are made just to run them on odd input.
            for (const TextSpan& s : l.spans) ++seen[s.text];
            (void)line_text(l.spans);
        }
        for (const LineGroup& g : group_lines_into_blocks(lines)) {
            ASSERT_FALSE(g.lines.empty());
            (void)lines_text(g.lines);
        }
        // The two checks catch different errors. A lost span makes the map smaller, say 119
        // entries for 120 spans, while a doubled one leaves the size alone and shows up as a count
        // of 2.
        ASSERT_EQ(seen.size(), spans.size()) << "round " << round;
        for (const auto& [text, n] : seen) ASSERT_EQ(n, 1) << text << " round " << round;
    }
}

TEST(LayoutProperties, TenThousandTinySpans) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 600), y(0, 800);
    std::vector<TextSpan> spans;
    for (int i = 0; i < 10000; ++i) {
        spans.push_back(testing::span("s" + std::to_string(i), x(rng), y(rng), 0.5f));
    }
    TableDetection found = TableDetector{}.detect(spans);
    std::size_t total = 0;
    for (const TableRegion& r : found.regions) {
        for (const TableRow& row : r.rows) total += row.spans.size();
    }
    // Table rows and column lines together must hold as many spans as went in. Here the totals are
    // compared, not the single texts.
    for (const TextLine& l : detect_columns(found.remaining)) total += l.spans.size();
    EXPECT_EQ(total, spans.size());
}

}  // namespace
}  // namespace leafscan
