/*
 * Checks the text search over a list of files: which lines match, how the matched line is shown,
 * which files are left out and where the hits stop. Most tests write files and go through
 * search_folder, which filters the list against the open folder. The last one calls search_text
 * directly on strings, to compare its two scanning paths. Line numbers count from 1 throughout.
 */
#include "services/search/search.h"

#include <gtest/gtest.h>

#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using testing::write_text;

class SearchTest : public ::testing::Test {
  protected:
    // Each call overwrites the same f.md, so the cases do not see each other's text.
    std::vector<SearchMatch> run(const std::string& text, const std::string& query) {
        write_text(tmp / "f.md", text);
        return search_folder(tmp.path(), {tmp / "f.md"}, query);
    }
    std::vector<std::uint64_t> lines(const std::vector<SearchMatch>& hits) {
        std::vector<std::uint64_t> out;
        for (const auto& h : hits) out.push_back(h.line);
        return out;
    }
    TempDir tmp;
};

TEST_F(SearchTest, MatchingRules) {
    struct Case {
        std::string text, query;
        std::vector<std::uint64_t> lines;
    } cases[] = {
        {"abc\nxyz", "a", {}},  // too short
        {"ab\nAB\nAb\nxx", "ab", {1, 2, 3}},
        {"ab\nAB\n", "AB", {1, 2}},
        {"caf\xC3\xA9\nCAF\xC3\x89\ncafe", "\xC3\xA9", {1, 2}},  // one two-byte character
        {"\xC3\x84rger\nx", "\xC3\xA4r", {1}},                   // non-ASCII line folded by ICU
        {"a\r\nfoo\r\nb", "foo", {2}},
        {"x\n\nfoo\n", "foo", {3}},
        {"  ab  ", "  a", {1}},  // white space counts for matching
        {"a\nb\n", "a\nb", {}},
        {"MASSE\nma\xC3\x9F"
         "e",
         "\xC3\x9F",
         {2}},  // full lower-casing, not folding
    };
    // A query needs two bytes, not two characters: "a" finds nothing while the single character
    // \xC3\xA9 does. Matching is by line, so a query with a line break in it has no hits.
    // Lower-casing leaves \xC3\x9F as it is, which is why "MASSE" does not match.
    for (const auto& c : cases) EXPECT_EQ(lines(run(c.text, c.query)), c.lines) << c.text;
}

TEST_F(SearchTest, TextIsTrimmedAndCut) {
    auto hits = run("\t  indented ab line \xE2\x80\x83\r\n", "ab");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].text, "indented ab line");
    EXPECT_EQ(hits[0].file_path, tmp / "f.md");
    // The line is 2 + 298 = 300 bytes long and is cut to 200.
    hits = run("ab" + std::string(298, 'x'), "ab");
    EXPECT_EQ(hits[0].text.size(), 200u);
    // Byte 200 falls inside a three-byte character: cut before it.
    std::string line = "ab" + std::string(197, 'x') + "\xE2\x82\xAC" + "tail";
    hits = run(line, "ab");
    EXPECT_EQ(hits[0].text, "ab" + std::string(197, 'x'));
    // The match lies beyond the cut, so the whole line is searched and the shown text need not
    // contain the query.
    hits = run(line, "TAIL");  // non-ASCII line, general path
    EXPECT_EQ(hits[0].text.size(), 199u);
}

TEST_F(SearchTest, FileFiltersAndLimits) {
    write_text(tmp / "w/a.md", "hit\n");
    write_text(tmp / "w/notes.txt", "hit\n");
    write_text(tmp / "w/pic.png", "hit\xFF\n");
    write_text(tmp / "outside.md", "hit\n");
    // Four bytes are left for "hit\n", so exact.md is 5,242,880 bytes, the largest size still
    // searched, and over.md has one byte more.
    std::string big(5'242'880 - 4, 'x');
    write_text(tmp / "w/exact.md", "hit\n" + big);
    write_text(tmp / "w/over.md", "hit\n" + big + "x");
    // Opening a fifo for reading blocks until a writer comes, so the search must skip it or this
    // test would hang.
    ASSERT_EQ(::mkfifo((tmp / "w/fifo.md").c_str(), 0644), 0);
    std::vector<std::string> files = {tmp / "w/a.md",     tmp / "w/notes.txt",  tmp / "w/pic.png",
                                      tmp / "outside.md", tmp / "w/exact.md",   tmp / "w/over.md",
                                      tmp / "w/fifo.md",  tmp / "w/missing.md", "w/a.md",
                                      tmp / "w/a.md"};
    auto hits = search_folder(tmp / "w", files, "hit");
    std::vector<std::string> paths;
    for (const auto& h : hits) paths.push_back(h.file_path);
    // Hits keep the order of the list given, and a.md, listed twice, is searched twice. Dropped
    // are the invalid UTF-8 file, the outside, oversized and missing ones, the fifo and the
    // relative path.
    EXPECT_EQ(paths, (std::vector<std::string>{tmp / "w/a.md", tmp / "w/notes.txt",
                                               tmp / "w/exact.md", tmp / "w/a.md"}));
    EXPECT_TRUE(search_folder(std::nullopt, files, "hit").empty());

    std::string many;
    for (int i = 0; i < 600; ++i) many += "hit " + std::to_string(i) + "\n";
    write_text(tmp / "w/many.md", many);
    hits = search_folder(tmp / "w", {tmp / "w/many.md", tmp / "w/a.md"}, "HIT");
    ASSERT_EQ(hits.size(), 500u);
    EXPECT_EQ(hits.back().line, 500u);
    EXPECT_EQ(hits.back().text, "hit 499");
    auto j = to_json(hits[0]);
    EXPECT_EQ(j.dump(), R"({"filePath":")" + tmp / "w/many.md" + R"(","line":1,"text":"hit 0"})");
}

TEST(SearchText, AsciiFastPathAgreesWithLineByLine) {
    // Same hits whether the file is all ASCII (whole-buffer scan) or not (line by line).
    std::string ascii = "alpha\nBeta gamma\r\n\ngAMMa\nlast gamma";
    std::vector<SearchMatch> a, b;
    search_text("f", ascii, "gamma", a, 500);
    // The added sixth line holds no match. It is there to make the text non-ASCII, so both calls
    // must report the same three hits.
    search_text("f", ascii + "\n\xC3\xA9", "gamma", b, 500);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].line, 2u);
    EXPECT_EQ(a[1].line, 4u);
    EXPECT_EQ(a[2].line, 5u);
    // The ends are a no-break space and an ideographic space, so trimming goes beyond ASCII white
    // space.
    EXPECT_EQ(trim_white_space("\xC2\xA0 x \xE3\x80\x80"), "x");
}

}  // namespace
}  // namespace quillet::services
