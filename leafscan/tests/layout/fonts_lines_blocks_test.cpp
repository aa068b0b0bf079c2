// Font statistics and heading levels, text lines, and paragraph groups.
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "layout/fake_backend.h"

namespace leafscan {
namespace {

using testing::span;

// Checks the text layout steps one at a time, in the order in which their results build on each
// other. Sizes are counted into statistics, which give lines their heading levels; spans are
// grouped into lines and joined to text; lines are grouped into blocks. Hyphens at line ends take
// two steps: lines_text leaves a mark in the text, and resolve_hyphen_joins later replaces it,
// using the other texts of the document. Most tests run a table of cases, with lines that carry
// just the fields the step needs.
TextLine line_of(float size, float y = 700, float x = 72) {
    TextLine l;
    l.size = size;
    l.y = y;
    l.x = x;
    return l;
}

// Adds each size n times, then derives the body and heading sizes; that must come last, since it
// works from the finished counts.
FontStatistics stats_of(std::initializer_list<std::pair<float, int>> sizes) {
    FontStatistics s;
    for (auto [size, n] : sizes) {
        for (int i = 0; i < n; ++i) font_size_histogram_add(s, size);
    }
    body_and_heading_sizes(s);
    return s;
}

TEST(FontStatistics, BodyAndHeadingSizes) {
    // With nothing counted the body size falls back to 12.
    auto empty = stats_of({});
    EXPECT_FLOAT_EQ(empty.body_size, 12.0f);
    EXPECT_TRUE(empty.heading_sizes.empty());

    auto flat = stats_of({{10, 5}});
    EXPECT_FLOAT_EQ(flat.body_size, 10.0f);
    EXPECT_TRUE(flat.heading_sizes.empty());

    // The body size is the most frequent one, 10. Sizes above it become headings from the largest
    // down, even when seen once, but 10.4 is too close to the body to count while 11 is far
    // enough.
    auto mixed = stats_of({{10, 20}, {18, 2}, {14, 3}, {11, 1}, {10.4f, 1}});
    EXPECT_FLOAT_EQ(mixed.body_size, 10.0f);
    EXPECT_EQ(mixed.heading_sizes, (std::vector<float>{18.0f, 14.0f, 11.0f}));

    // 10.94 and 10.96 share the key 109.
    auto keyed = stats_of({{10.94f, 1}, {10.96f, 1}, {20, 1}});
    // Together they outvote the single 20, and the size is read back from the key, so it is 10.9
    // and neither of the two inputs.
    EXPECT_FLOAT_EQ(keyed.body_size, 10.9f);

    // Ties go to the smallest size.
    auto tied = stats_of({{14, 2}, {9, 2}, {11, 2}});
    EXPECT_FLOAT_EQ(tied.body_size, 9.0f);
}

TEST(FontStatistics, KeysSaturate) {
    // Tenths of a point, cut and not rounded: 109.6 gives 109.
    EXPECT_EQ(font_size_key(10.96f), 109);
    EXPECT_EQ(font_size_key(std::numeric_limits<float>::quiet_NaN()), 0);
    // Converting a float beyond the integer's range is undefined in C++, so the key has to stop at
    // the limits.
    EXPECT_EQ(font_size_key(1e38f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(font_size_key(-std::numeric_limits<float>::infinity()),
              std::numeric_limits<std::int32_t>::min());
}

TEST(FontStatistics, HeadingLevels) {
    // The body is 10 and the heading sizes are 18 and 14, which makes them levels 1 and 2.
    const auto stats = stats_of({{10, 50}, {18, 1}, {14, 1}});
    struct Case {
        float size;
        bool heading;
        int level;
    };
    // A size near a heading size takes its level, as 17.5 does from 18. One that matches none is a
    // heading of level 5 if it is clearly larger than the body: 11.5 is, 11.4 is not.
    const Case cases[] = {{18, true, 1},     {14, true, 2},    {12, true, 5},    {11, false, 0},
                          {11.4f, false, 0}, {11.5f, true, 5}, {17.5f, true, 1}, {10, false, 0}};
    for (const Case& c : cases) {
        std::vector<TextLine> lines{line_of(c.size)};
        assign_heading_levels(lines, stats);
        EXPECT_EQ(lines[0].is_heading, c.heading) << c.size;
        EXPECT_EQ(lines[0].heading_level, c.level) << c.size;
    }

    // Seven heading sizes: the sixth and the seventh both give level 6.
    const auto many =
        stats_of({{10, 50}, {30, 1}, {28, 1}, {26, 1}, {24, 1}, {22, 1}, {20, 1}, {18, 1}});
    std::vector<TextLine> lines{line_of(20), line_of(18), line_of(30)};
    assign_heading_levels(lines, many);
    EXPECT_EQ(lines[0].heading_level, 6);
    EXPECT_EQ(lines[1].heading_level, 6);
    EXPECT_EQ(lines[2].heading_level, 1);
}

// The spans come in bottom up, so the order must come from their positions. b lies 2 below a and
// joins it; c lies 2 below b but 4 below a and starts a new line. Measuring from the latest span
// instead would chain all three together.
TEST(TextLines, GroupingUsesTheFirstSpansBaseline) {
    auto lines =
        group_spans_into_lines({span("c", 72, 696), span("b", 90, 698), span("a", 72, 700)});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(line_text(lines[0].spans), "a b");
    EXPECT_FLOAT_EQ(lines[0].y, 700);
    EXPECT_EQ(line_text(lines[1].spans), "c");
}

TEST(TextLines, WeightedSize) {
    auto line = build_line({span("Hello", 72, 700, 10), span("1234567", 120, 700, 20)});
    // Each span counts by its number of characters: (50 + 140) / 12 is about 15.83, where a plain
    // mean of the two sizes would be 15.
    EXPECT_NEAR(line.size, (5 * 10 + 7 * 20) / 12.0, 1e-4);
    EXPECT_FALSE(line.is_heading);
    EXPECT_EQ(line.heading_level, 0);
    EXPECT_FLOAT_EQ(line.x, 72);
}

TEST(TextLines, Spacing) {
    struct Case {
        TextSpan a, b;
        std::string text;
    };
    // The gaps are plain distances between the x values: 0.5 and 1.0 add no space, 8 does. The
    // pair of three-byte characters gets none even 128 apart, and neither does a pair with a space
    // already at the seam. The last literals are split before b because a hex escape would take
    // that letter in as another digit.
    const Case cases[] = {
        {span("Hel", 72, 700), span("lo", 72.5f, 700), "Hello"},
        {span("Hel", 72, 700), span("lo", 73.0f, 700), "Hello"},  // gap 1.0 is not above 1.0
        {span("Hel", 72, 700), span("lo", 80, 700), "Hel lo"},
        {span("\xE6\xBC\xA2", 72, 700), span("\xE5\xAD\x97", 200, 700), "\xE6\xBC\xA2\xE5\xAD\x97"},
        {span("a ", 72, 700), span("b", 200, 700), "a b"},
        {span("a", 72, 700),
         span("\xC2\xA0"
              "b",
              200, 700),
         "a\xC2\xA0"
         "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(line_text({c.a, c.b}), c.text);
    EXPECT_EQ(line_text({}), "");
}

TEST(TextLines, LinesTextJoinsWithSpacesOrAcrossHyphens) {
    const std::string join(1, kHyphenUnsure);  // two lines do not tell the setting
    struct Case {
        const char* first;
        const char* second;
        std::string text;
    };
    // A hyphen between lower-case pieces becomes a mark to be settled later. A soft hyphen simply
    // goes, whatever follows. Before a capital the hyphen stays and the pieces close up; before a
    // digit it stays and the space does too.
    const Case cases[] = {
        {"one", "two", "one two"},
        {"differ-", "ent", "differ" + join + "ent"},
        {"differ\u2010", "ent", "differ" + join + "ent"},
        {"soft\u00AD", "ware", "software"},
        {"a PDF-", "Datei", "a PDF-Datei"},
        {"Jean\u00AD", "Luc", "JeanLuc"},
        {"in 1990-", "2000", "in 1990- 2000"},
    };
    for (const Case& c : cases) {
        // Baselines 14 apart keep the two spans on separate lines, so the seam is a line end.
        auto lines = group_spans_into_lines({span(c.first, 72, 700), span(c.second, 72, 686)});
        EXPECT_EQ(lines_text(lines), c.text) << c.first;
    }
}

// A line-end hyphen stays in ragged-right text, which is not hyphenated automatically, and
// goes in justified text; the document's spelling elsewhere overrules either.
TEST(TextLines, HyphenKeptOrJoinedBySetting) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> lines;  // text, right edge (size 10)
        const char* elsewhere;
        const char* text;
        Setting column = Setting::Unknown;  // how the rest of the column is set
    };
    const float j = 500;  // the justified measure
    // Lines before the last end at 470, 430 and 500, and that spread is what makes the text
    // ragged. The last line is short in both samples, so its length tells nothing.
    const std::vector<std::pair<const char*, float>> ragged = {
        {"one two three four", 470}, {"six seven well-", 430}, {"known eight", j}, {"end", 200}};
    const std::vector<std::pair<const char*, float>> justified = {
        {"one two three four", j}, {"six seven differ-", j}, {"ent eight", j}, {"end", 200}};
    // Where the lines themselves show a setting, it wins over the column's, as in the last case.
    // The column decides only for paragraphs too short to tell: two lines join when it is unknown
    // and keep the hyphen when it is ragged. A single short line in the middle does not make
    // justified text ragged.
    const Case cases[] = {
        {"ragged keeps", ragged, "", "one two three four six seven well-known eight end"},
        {"justified joins", justified, "", "one two three four six seven different eight end"},
        {"justified with a short line where paragraphs merged joins",
         {{"a b", j}, {"c d", j}, {"e.", 300}, {"f differ-", j}, {"ent g", j}, {"h", 200}},
         "",
         "a b c d e. f different g h"},
        {"ragged with the closed word elsewhere joins", ragged, "wellknown",
         "one two three four six seven wellknown eight end"},
        {"justified with the hyphenated word elsewhere keeps", justified, "differ-ent",
         "one two three four six seven differ-ent eight end"},
        {"too short to tell joins",
         {{"six seven differ-", 430}, {"ent eight", 200}},
         "",
         "six seven different eight"},
        {"too short in a ragged column keeps",
         {{"six seven well-", 430}, {"known eight", 200}},
         "",
         "six seven well-known eight",
         Setting::Ragged},
        {"ragged in a justified column keeps", ragged, "",
         "one two three four six seven well-known eight end", Setting::Justified},
    };
    for (const Case& c : cases) {
        std::vector<TextLine> lines;
        float y = 700;
        for (const auto& [text, right] : c.lines) {
            TextSpan s = span(text, 72, y);
            // The right edge is x plus width, so an edge of 470 needs a width of 398.
            s.width = right - 72;
            lines.push_back(build_line({s}));
            y -= 14;
        }
        // The text still holds a mark at the line end here; it reads as expected only after
        // resolve_hyphen_joins.
        std::string text = lines_text(lines, c.column);
        std::string other = c.elsewhere;
        // Both strings go in as one document, so a spelling in the second can settle a mark in the
        // first.
        std::vector<std::string*> texts{&text, &other};
        resolve_hyphen_joins(texts);
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// With neither spelling in the document, a justified line-end hyphen stays where its pieces
// form other compounds of the document; one the lines cannot place follows the document.
// Words the word list does not know ("blorf") leave the pieces to decide.
TEST(TextLines, HyphenKeptByDocumentEvidence) {
    struct Case {
        const char* name;
        std::string text;  // with its mark
        const char* elsewhere;
        Setting document;
        const char* want;
    };
    const std::string join(1, kHyphenJoin), unsure(1, kHyphenUnsure);
    // The piece beside the mark is looked up among the pieces of other compounds: blorf-being
    // supports a hyphen after blorf, part-time one before time. Short pieces do not count, since
    // re and ing are common parts of ordinary words; the four letters of time are enough. Only an
    // unsure mark looks at the document's setting, and it joins unless that is ragged.
    const Case cases[] = {
        {"no evidence joins", "blorf" + join + "ent", "a well-being", Setting::Justified,
         "blorfent"},
        {"a start of other compounds keeps", "blorf" + join + "known", "blorf-being",
         Setting::Justified, "blorf-known"},
        {"an end of other compounds keeps", "blorf" + join + "time", "part-time",
         Setting::Justified, "blorf-time"},
        {"the last piece of a compound counts", "step-by-blorf" + join + "wick", "blorf-level",
         Setting::Justified, "step-by-blorf-wick"},
        {"two letters before prove nothing", "re" + join + "blorf", "re-enter", Setting::Justified,
         "reblorf"},
        {"three letters after prove nothing", "blorf" + join + "ing", "sink-ing",
         Setting::Justified, "blorfing"},
        {"a hyphen at a word's end is no compound", "blorf" + join + "sand", "(blorf- sand)",
         Setting::Justified, "blorfsand"},
        {"the closed spelling wins over pieces", "well" + join + "known", "well-being wellknown",
         Setting::Justified, "wellknown"},
        {"unsure in a ragged document keeps", "world" + unsure + "readable", "", Setting::Ragged,
         "world-readable"},
        {"unsure in a justified document joins", "differ" + unsure + "ent", "", Setting::Justified,
         "different"},
        {"unsure in an unknown document joins", "differ" + unsure + "ent", "", Setting::Unknown,
         "different"},
    };
    for (const Case& c : cases) {
        // The marks are replaced in place, so each case works on copies.
        std::string text = c.text;
        std::string other = c.elsewhere;
        std::vector<std::string*> texts{&text, &other};
        resolve_hyphen_joins(texts, c.document);
        EXPECT_EQ(text, c.want) << c.name;
    }
}

// With neither spelling in an English document, the word list tells a compound from a word
// broken by hyphenation; words it does not know, and documents in other languages, fall back
// to the document's own evidence.
TEST(TextLines, HyphenDecidedByWordList) {
    struct Case {
        const char* name;
        std::string text;  // with its mark
        const char* elsewhere;
        const char* want;
        Setting document = Setting::Justified;
    };
    const std::string join(1, kHyphenJoin), kept(1, kHyphenKept), unsure(1, kHyphenUnsure);
    // These sentences only show the language. They contain none of the pieces tested, so they add
    // no evidence of their own.
    const char* english = "the plan was set out in the report";
    const char* german = "die Ergebnisse der Verhandlung wurden gestern beschlossen";
    // The order of authority runs from the document's own spelling of the whole word, through the
    // word list, to pieces of other compounds. So cooperate in the text beats the listed
    // co-operate, and the listed highest beats the high- of high-level. A kept mark becomes a
    // hyphen without asking the list, and so does an unsure one in a ragged document, even for
    // different.
    const Case cases[] = {
        {"a listed compound keeps", "co" + join + "operate", english, "co-operate"},
        {"an inflected listed compound keeps", "decision" + join + "making", english,
         "decision-making"},
        {"a listed compound of more pieces keeps", "up" + join + "to-date", english, "up-to-date"},
        {"two words not listed closed keep", "long" + join + "run", english, "long-run"},
        {"a listed closed word joins", "differ" + join + "ent", english, "different"},
        {"a capital at the start joins", "Work" + join + "shop", english, "Workshop"},
        {"the list wins over a piece of other compounds", "high" + join + "est",
         "high-level and high-speed", "highest"},
        {"punctuation after the pieces is left out", "(high" + join + "est’)",
         "the high-level plan", "(highest’)"},
        {"two letters are no word", "re" + join + "pack", english, "repack"},
        {"a piece without letters leaves it to the document", "x86" + join + "based",
         "x86-64 machines", "x86-based"},
        {"unknown words join", "blorf" + join + "wick", english, "blorfwick"},
        {"the document's spelling wins over the list", "co" + join + "operate", "we cooperate",
         "cooperate"},
        {"another language falls back", "long" + join + "run", german, "longrun"},
        {"a kept hyphen is not joined by the list", "data" + kept + "base", english, "data-base"},
        {"unsure in a ragged document keeps", "differ" + unsure + "ent", english, "differ-ent",
         Setting::Ragged},
        {"unsure in a justified document goes by the list", "long" + unsure + "run", english,
         "long-run"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::string other = c.elsewhere;
        std::vector<std::string*> texts{&text, &other};
        resolve_hyphen_joins(texts, c.document);
        EXPECT_EQ(text, c.want) << c.name;
    }
}

TEST(TextLines, ColumnSettingWhenItsParagraphsAgree) {
    using S = Setting;
    struct Case {
        std::vector<S> paragraphs;
        S column;
    };
    // Unknown paragraphs have no vote. One known setting is enough to decide, but a single
    // disagreement, or no paragraph at all, leaves the column unknown.
    const Case cases[] = {
        {{}, S::Unknown},
        {{S::Unknown, S::Ragged, S::Ragged}, S::Ragged},
        {{S::Justified, S::Unknown}, S::Justified},
        {{S::Justified, S::Ragged}, S::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(column_setting(c.paragraphs), c.column) << c.paragraphs.size();
    }
}

// Size and left edge are the same throughout, so only the distances can split these lines.
std::vector<TextLine> lines_at(std::initializer_list<float> ys) {
    std::vector<TextLine> out;
    for (float y : ys) out.push_back(line_of(10, y));
    return out;
}

TEST(TextBlocks, ThresholdFromMeanDistance) {
    // The distances are 14, 14 and 32 with a mean of 20; only the last stands out far enough to
    // start a new block.
    auto groups = group_lines_into_blocks(lines_at({700, 686, 672, 640}));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].lines.size(), 3u);
    EXPECT_EQ(groups[1].lines.size(), 1u);
    EXPECT_EQ(groups[0].block_type, BlockType::Paragraph);
    EXPECT_TRUE(group_lines_into_blocks({}).empty());
}

TEST(TextBlocks, SizeAndIndentSplits) {
    struct Case {
        float size2, x2;
        std::size_t groups;
    };
    // A size step of 1.5 or an indent of 21 splits; a step of 1 together with an indent of 20 does
    // not. The single distance is its own mean, so it cannot cause the split.
    const Case cases[] = {{11.5f, 72, 2}, {10, 93, 2}, {11, 92, 1}};
    for (const Case& c : cases) {
        std::vector<TextLine> lines{line_of(10, 700, 72), line_of(c.size2, 686, c.x2)};
        EXPECT_EQ(group_lines_into_blocks(lines).size(), c.groups) << c.size2 << " " << c.x2;
    }
}

TEST(TextBlocks, HeadingStandsAlone) {
    auto lines = lines_at({700, 686, 672});
    // The spacing is even, so the flag alone sets the line apart on both sides, and its level must
    // not leak into the paragraph after it.
    lines[1].is_heading = true;
    lines[1].heading_level = 2;
    auto groups = group_lines_into_blocks(lines);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].block_type, BlockType::Paragraph);
    EXPECT_EQ(groups[1].block_type, BlockType::Heading);
    EXPECT_EQ(groups[1].heading_level, 2);
    EXPECT_EQ(groups[2].block_type, BlockType::Paragraph);
    EXPECT_EQ(groups[2].heading_level, 0);
}

// A heading set on two lines (line height 1.17 of its size) stays one heading, also when
// centred; two headings of one level with space between stay two.
TEST(TextBlocks, AWrappedHeadingIsOneHeading) {
    struct Case {
        float second_y, second_x, second_width;
        std::size_t groups;
    };
    // The first line runs from 72 to 372 with its centre at 222. A second line at 172 shares that
    // centre when 100 wide (172 + 50) but not when 250 wide (172 + 125 = 297). The last case
    // leaves 40 between baselines, two and a half times the size.
    const Case cases[] = {
        {681.3f, 72, 300, 1},   // left-aligned, second line under the first
        {681.3f, 172, 100, 1},  // centred: the shorter second line starts further right
        {681.3f, 172, 250, 2},  // starts further right but is not centred
        {660.0f, 72, 300, 2},   // the space before a heading of its own
    };
    for (const Case& c : cases) {
        std::vector<TextLine> lines;
        for (auto [y, x, w] : {std::tuple{700.0f, 72.0f, 300.0f},
                               std::tuple{c.second_y, c.second_x, c.second_width}}) {
            TextLine l = line_of(16, y, x);
            // The line has no width of its own here; its extent comes from the span, which the
            // centring check needs.
            l.spans.push_back(span("Title words", x, y, 16));
            l.spans.back().width = w;
            l.is_heading = true;
            l.heading_level = 1;
            lines.push_back(l);
        }
        for (int i = 0; i < 5; ++i) lines.push_back(line_of(12, c.second_y - 24 - 14.0f * i));
        auto groups = group_lines_into_blocks(lines);
        ASSERT_EQ(groups.size(), c.groups + 1) << c.second_y << " " << c.second_x;
        EXPECT_EQ(groups[0].block_type, BlockType::Heading);
    }
}

}  // namespace
}  // namespace leafscan
