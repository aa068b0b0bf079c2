/*
 * Pins the exact text the Markdown emitter produces for character runs, paragraphs and tables. Run
 * and table checks compare one return value per call, while paragraph checks feed kind and text
 * pairs through emit_all into an Output, which gathers the Markdown, the plain text and the title.
 * List counters also live on from paragraph to paragraph within an Output, so each sequence starts
 * with a fresh one.
 */
#include "markdown/emitter.h"

#include <gtest/gtest.h>

namespace dovetext::markdown {
namespace {

Run plain(const char* t) {
    return Run{t, false, false};
}
Run bold(const char* t) {
    return Run{t, true, false};
}
Run italic(const char* t) {
    return Run{t, false, true};
}
Run both(const char* t) {
    return Run{t, true, true};
}

// Neighbouring runs with equal marks merge first, so bold a and bold b share one pair of marks.
// White space at the edges moves outside the marks, and a marked run of nothing else disappears:
// x, a bold space and y give xy. An unmarked newline stays and splits two bold groups.
TEST(RenderRuns, GroupingAndMarks) {
    struct Case {
        std::vector<markdown::Run> runs;
        const char* expected;
    };
    const Case cases[] = {
        {{plain("Hello "), bold("world")}, "Hello **world**"},
        {{bold("a"), bold("b")}, "**ab**"},
        {{bold("a"), italic("b")}, "**a***b*"},
        {{plain("x"), bold(" "), plain("y")}, "xy"},
        {{plain("x"), bold(" word "), plain("y")}, "x **word** y"},
        {{both("bi")}, "***bi***"},
        {{italic("\xC2\xA0it\xE3\x80\x80")}, "\xC2\xA0*it*\xE3\x80\x80"},  // Unicode white space
        {{bold("a"), plain("\n"), bold("b")}, "**a**\n**b**"},
        {{plain("a*b_c [d] #e")}, "a*b_c [d] #e"},  // nothing escaped
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(render_runs(c.runs), c.expected);
    EXPECT_EQ(runs_plain_text({plain("a"), bold(" b "), italic("c")}), "a b c");
}

// Items with the same id and level share one counter, so a test picks the id to continue a list or
// start another.
ParagraphKind ordered(const char* id, std::uint8_t level) {
    return ParagraphKind::list_item(id, level, true);
}
ParagraphKind bullet(std::uint8_t level) {
    return ParagraphKind::list_item("1", level, false);
}

// Emits paragraphs the way the walker does, tracking previous-was-list-item.
std::string emit_all(const std::vector<std::pair<ParagraphKind, std::string>>& paragraphs,
                     Output& out) {
    // A list item ends with a single newline, so a paragraph after it needs this flag to add the
    // blank line: "- x\n" followed by q becomes "- x\n\nq". The first paragraph has nothing before
    // it.
    bool prev = false;
    for (const auto& [kind, text] : paragraphs) {
        emit_paragraph(kind, text, text, out, prev);
        prev = kind.type == ParagraphKind::Type::ListItem;
    }
    return out.markdown;
}

TEST(EmitParagraph, BlocksAndBlankLines) {
    Output out;
    EXPECT_EQ(emit_all({{ParagraphKind::heading(1), "T"},
                        {ParagraphKind::plain(), "p"},
                        {bullet(0), "x"},
                        {ParagraphKind::plain(), "q"}},
                       out),
              "# T\n\np\n\n- x\n\nq\n\n");
    EXPECT_EQ(out.title, "T");
    EXPECT_EQ(out.plain, "T\n\np\n\nx\n\nq\n\n");
}

TEST(EmitParagraph, TitleIsFirstLevelOneHeadingOnly) {
    Output out;
    emit_all({{ParagraphKind::heading(2), "Sub"},
              {ParagraphKind::heading(1), "  Intro "},
              {ParagraphKind::heading(1), "Later"}},
             out);
    EXPECT_EQ(out.title, "Intro");
    EXPECT_EQ(out.markdown, "## Sub\n\n# Intro\n\n# Later\n\n");
}

// Blank text leaves the Output as it was: the first item takes no number, so a is still 1, and the
// blank heading sets no title and adds no blank line after the list.
TEST(EmitParagraph, WhiteSpaceOnlyWritesNothingAndUsesNoNumber) {
    Output out;
    emit_all({{ordered("7", 0), " \t "}, {ordered("7", 0), "a"}, {ParagraphKind::heading(1), " "}},
             out);
    EXPECT_EQ(out.markdown, "1. a\n");
    EXPECT_FALSE(out.title);
}

// The plain paragraph does not reset list 7, which resumes at 4, while list 8 counts from 1 on its
// own.
TEST(EmitParagraph, CountersContinueAcrossInterruptions) {
    Output out;
    emit_all({{ordered("7", 0), "a"},
              {ordered("7", 0), "b"},
              {ordered("7", 0), "c"},
              {ParagraphKind::plain(), "p"},
              {ordered("7", 0), "d"},
              {ordered("7", 0), "e"},
              {ordered("8", 0), "other"}},
             out);
    EXPECT_EQ(out.markdown, "1. a\n2. b\n3. c\n\np\n\n4. d\n5. e\n1. other\n");
}

TEST(EmitParagraph, NestedItemsSitAtTheParentsContentColumn) {
    // Two spaces under "- ", the marker's width plus one under "1. " and "10. ".
    Output out;
    std::vector<std::pair<ParagraphKind, std::string>> items;
    // Nine fillers make the next number 10, whose marker is four columns wide instead of three.
    // The bullet below it starts at column 4, and its own two columns put "deeper" at 6.
    for (int i = 0; i < 9; ++i) items.push_back({ordered("1", 0), "x"});
    items.push_back({ordered("1", 0), "ten"});
    items.push_back({bullet(1), "under ten"});
    items.push_back({ordered("1", 2), "deeper"});
    items.push_back({ordered("1", 0), "eleven"});
    items.push_back({ordered("1", 1), "a"});
    items.push_back({bullet(0), "dash"});
    items.push_back({bullet(1), "sub"});
    items.push_back({bullet(2), "subsub"});
    emit_all(items, out);
    const std::string tail = out.markdown.substr(out.markdown.find("10. ten"));
    EXPECT_EQ(tail,
              "10. ten\n"
              "    - under ten\n"
              "      1. deeper\n"
              "11. eleven\n"
              "    1. a\n"
              "- dash\n"
              "  - sub\n"
              "    - subsub\n");
}

// With no shallower item to align to, level 3 gets 3 x 2 = 6 spaces.
TEST(EmitParagraph, LevelWithoutKnownParentUsesTwoSpacesPerLevel) {
    Output out;
    emit_all({{ParagraphKind::plain(), "p"}, {bullet(3), "deep"}}, out);
    EXPECT_EQ(out.markdown, "p\n\n      - deep\n");
    Output again;
    // A sub-list keeps counting after its parent advances.
    emit_all({{ordered("1", 0), "a"},
              {ordered("1", 1), "a1"},
              {ordered("1", 0), "b"},
              {ordered("1", 1), "b1"}},
             again);
    EXPECT_EQ(again.markdown, "1. a\n   1. a1\n2. b\n   2. b1\n");
}

// Backslashes are escaped as well as pipes, so a backslash before a pipe, two characters in, comes
// out as four. CRLF gives one break, not two, and a lone CR is dropped.
TEST(Table, CellEscaping) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a|b", "a\\|b"},
        {"back\\slash", "back\\\\slash"},
        {"l1\r\nl2", "l1<br>l2"},
        {"l1\nl2", "l1<br>l2"},
        {"a\rb", "ab"},
        {"\\|", "\\\\\\|"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_table_cell(c.in), c.out) << c.in;
}

// The header fixes the column count: longer rows lose their extra cells, shorter ones are padded
// with empty cells, and without a header the rows produce no Markdown at all.
TEST(Table, WidthFollowsHeader) {
    EXPECT_EQ(render_markdown_table({"h1", "h2"}, {{"a", "b", "dropped"}, {"only"}}),
              "| h1 | h2 |\n|---|---|\n| a | b |\n| only |  |\n");
    EXPECT_EQ(render_markdown_table({}, {{"a"}}), "");
    EXPECT_EQ(render_plain_table({"h1", "h2"}, {{"a", "b", "c"}, {"x"}}), "h1\th2\na\tb\nx\t\n");
}

}  // namespace
}  // namespace dovetext::markdown
