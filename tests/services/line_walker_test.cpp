/*
 * Checks that LineWalker splits text at "\n" and "\r\n", numbers the lines from 1 and can jump to
 * the line holding a given byte. Two tests share one table of texts: the first compares plain
 * walks with it, the second takes such walks as the measure for line_at at each byte. A walker
 * keeps its position between calls, so the second test uses a fresh one for each jump.
 */
#include "services/search/line_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillet::services {
namespace {

std::vector<TextLine> all_lines(std::string_view text) {
    std::vector<TextLine> out;
    LineWalker walker(text);
    while (auto line = walker.next()) out.push_back(*line);
    return out;
}

// A line ending closes a line and opens none, so "a\n" has one line and "\n" one empty line, while
// an empty text has none.
const struct Case {
    std::string text;
    std::vector<std::string> lines;
} kCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"\n", {""}},
    {"\r\n", {""}},
    {"a\n\nb", {"a", "", "b"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\n", {"a\rb"}},  // a lone "\r" is not a line ending
    {"x\r", {"x\r"}},      // nor is one at the very end
    {"\n\n\r\n", {"", "", ""}},
    {"one\ntwo\r\nthree\nfour", {"one", "two", "three", "four"}},
};

TEST(LineWalker, SplitsAndNumbersLines) {
    for (const auto& c : kCases) {
        std::vector<TextLine> want;
        for (std::size_t i = 0; i < c.lines.size(); ++i) want.push_back({i + 1, c.lines[i]});
        EXPECT_EQ(all_lines(c.text), want) << c.text;
    }
}

TEST(LineWalker, LineAtAgreesWithNextForEveryByte) {
    for (const auto& c : kCases) {
        // The span of each line, its ending included.
        std::vector<std::size_t> ends;
        LineWalker walker(c.text);
        while (walker.next()) ends.push_back(walker.offset());
        for (std::size_t pos = 0; pos < c.text.size(); ++pos) {
            // upper_bound finds the first end beyond pos, so an ending belongs to the line it
            // closes. In "a\r\nb\r\n" the ends are 3 and 6: pos 2 gives index 0, pos 3 gives 1.
            // The last end is the text size, so n stays in range.
            const std::size_t n = std::upper_bound(ends.begin(), ends.end(), pos) - ends.begin();
            const TextLine want = all_lines(c.text)[n];
            LineWalker fresh(c.text);
            EXPECT_EQ(fresh.line_at(pos), want) << c.text << " at " << pos;
            EXPECT_EQ(fresh.offset(), ends[n]);
            // The walk goes on with the line after it.
            auto rest = fresh.next();
            if (n + 1 < ends.size()) {
                EXPECT_EQ(rest, all_lines(c.text)[n + 1]) << c.text << " after " << pos;
            } else {
                EXPECT_EQ(rest, std::nullopt) << c.text << " after " << pos;
            }
        }
    }
}

TEST(LineWalker, LineAtSkipsForwardFromWhereTheWalkStands) {
    const std::string text = "one\ntwo\r\nthree\nfour";
    LineWalker walker(text);
    EXPECT_EQ(walker.next(), (TextLine{1, "one"}));
    EXPECT_EQ(walker.line_at(text.find("ree")), (TextLine{3, "three"}));
    EXPECT_EQ(walker.line_at(text.find("four")), (TextLine{4, "four"}));
    EXPECT_EQ(walker.offset(), text.size());
    EXPECT_EQ(walker.next(), std::nullopt);
}

}  // namespace
}  // namespace quillet::services
