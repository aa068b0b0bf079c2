// Markdown constructs mapped to the paragraphs, runs and tables read back from the package.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "package_reader.h"

namespace quillet::docx_export::testing {
namespace {

// One row of the table: a Markdown source and the blocks its package must describe as, compared in
// full, so an extra or missing paragraph fails too.
struct Case {
    // Shown in failure output to tell the rows apart.
    const char* name;
    std::string markdown;
    // One string per paragraph or table in document order, in the notation of package_reader.h.
    std::vector<std::string> body;
};

// The text expected for a thematic break: fifty box-drawing characters, or 150 bytes in UTF-8.
std::string rule() {
    std::string s;
    for (int i = 0; i < 50; ++i) s += "\u2500";
    return s;
}

// The properties describe_run prints for a code block line. WordprocessingML gives sz in
// half-points, so 20 is 10 points. Inline code has the font without the size, which is why those
// rows spell out their own suffix.
const std::string kCode = "{f=Consolas,sz=20}";

std::vector<Case> cases() {
    // List indents grow by 720 a level, so the third level is at 2160. Numbering takes the first
    // number of the source and counts on from it: 3, 4, 9 comes out as 3, 4, 5. Ending an inner
    // emphasis or quote clears the formatting for what remains of the outer one. A lone "P" is an
    // empty paragraph: it is expected after a table that ends the document or is followed by
    // another table, but not where a text paragraph follows.
    return {
        {"empty document", "", {}},
        {"blank lines only", "\n\n  \n", {}},
        {"heading levels", "# One\n\n###### Six", {R"(P:Heading1 "One")", R"(P:Heading6 "Six")"}},
        {"setext heading",
         "Title\n=====\n\nSub\n---",
         {R"(P:Heading1 "Title")", R"(P:Heading2 "Sub")"}},
        {"empty heading leaves the next paragraph unstyled", "#\n\nafter", {R"(P "after")"}},
        {"soft break is a space run",
         "first line\nsecond line",
         {R"(P "first line" " " "second line")"}},
        {"hard break with two spaces", "first  \nsecond", {R"(P "first" <br> "second")"}},
        {"hard break with backslash", "first\\\nsecond", {R"(P "first" <br> "second")"}},
        {"strong around emphasis",
         "**one *two* three**",
         {R"(P "one "{b} "two"{b,i} " three"{b})"}},
        {"emphasis inside emphasis clears italic at the inner end",
         "*a *b* c*",
         {R"(P "a "{i} "b"{i} " c")"}},
        {"code span in strong is not bold",
         "**a `x` b**",
         {R"(P "a "{b} "x"{f=Consolas} " b"{b})"}},
        {"code span keeps markup characters",
         "`*a* &amp; <b>`",
         {R"(P "*a* &amp; <b>"{f=Consolas})"}},
        {"bulleted list",
         "- one\n- two",
         {"P ind=720 \"\u2022 \" \"one\"", "P ind=720 \"\u2022 \" \"two\""}},
        {"ordered list is numbered from its start",
         "3. one\n4. two\n9. three",
         {"P ind=720 \"3. \" \"one\"", "P ind=720 \"4. \" \"two\"", "P ind=720 \"5. \" \"three\""}},
        {"ordered and bulleted lists nest with their own markers",
         "1) a\n   - b\n     1. c\n     2. d\n2) e",
         {"P ind=720 \"1. \" \"a\"", "P ind=1440 \"  \u25e6 \" \"b\"", "P ind=2160 \"1. \" \"c\"",
          "P ind=2160 \"2. \" \"d\"", "P ind=720 \"2. \" \"e\""}},
        {"nested list item",
         "- outer\n  - inner\n- next",
         {"P ind=720 \"\u2022 \" \"outer\"", "P ind=1440 \"  \u25e6 \" \"inner\"",
          "P ind=720 \"\u2022 \" \"next\""}},
        {"third level keeps the hollow marker",
         "- a\n  - b\n    - c",
         {"P ind=720 \"\u2022 \" \"a\"", "P ind=1440 \"  \u25e6 \" \"b\"",
          "P ind=2160 \"  \u25e6 \" \"c\""}},
        {"loose item with two paragraphs",
         "- first\n\n  second",
         {"P ind=720 \"\u2022 \" \"first\"", "P ind=720 \"second\""}},
        {"task items show marker and text only",
         "- [x] done\n- [ ] open",
         {"P ind=720 \"\u2022 \" \"done\"", "P ind=720 \"\u2022 \" \"open\""}},
        {"block quote", "> quoted", {R"(P ind=720 "quoted")"}},
        {"quote flag is cleared by an inner quote's end",
         "> a\n>\n> > b\n>\n> c",
         {R"(P ind=720 "a")", R"(P ind=720 "b")", R"(P "c")"}},
        {"list inside a quote is indented by its depth",
         "> - item",
         {"P ind=720 \"\u2022 \" \"item\""}},
        {"fenced code block",
         "```js\nx\n\ny\n```",
         {"P ind=360 \"x\"" + kCode, "P ind=360 \"\"" + kCode, "P ind=360 \"y\"" + kCode}},
        {"indented code block",
         "    a\n      b\n",
         {"P ind=360 \"a\"" + kCode, "P ind=360 \"  b\"" + kCode}},
        {"empty code block gives nothing", "```\n```", {}},
        {"code block with CRLF line ends",
         "```\r\nx\r\ny\r\n```\r\n",
         {"P ind=360 \"x\"" + kCode, "P ind=360 \"y\"" + kCode}},
        {"code keeps a tab", "```\na\tb\n```", {"P ind=360 \"a\tb\"" + kCode}},
        {"tight item text comes before its code lines",
         "- item\n  ```\n  code\n  ```",
         {"P ind=720 \"\u2022 \" \"item\"", "P ind=360 \"code\"" + kCode}},
        {"thematic break",
         "above\n\n---\n\nbelow",
         {R"(P "above")", "P \"" + rule() + "\"{c=999999}", R"(P "below")"}},
        {"link is a hyperlink around its text",
         "see [the **docs**](http://example.com \"title\") now",
         {R"(P "see " <a rIdLink1> "the " "docs"{b} </a> " now")"}},
        {"autolink is a hyperlink to its address",
         "<http://example.com/a>",
         {R"(P <a rIdLink1> "http://example.com/a" </a>)"}},
        {"reference link and a repeated target share one relationship",
         "[text][r] and [again](http://example.com)\n\n[r]: http://example.com",
         {R"(P <a rIdLink1> "text" </a> " and " <a rIdLink1> "again" </a>)"}},
        {"an empty target stays plain text", "[text]()", {R"(P "text")"}},
        {"image that is no picture link keeps its alt text",
         "![a diagram](pic.png)",
         {R"(P "a diagram")"}},
        {"strikethrough text stays", "~~gone~~ kept", {R"(P "gone" " kept")"}},
        {"inline HTML tags vanish", "a <span class=\"x\">b</span> c", {R"(P "a " "b" " c")"}},
        {"HTML block vanishes whole", "<div>\n<p>hidden</p>\n</div>\n\nshown", {R"(P "shown")"}},
        {"entities are decoded",
         "&amp; &copy; &ngE; &#65;&#x42; &bogus; &#0;",
         {"P \"& \u00a9 \u2267\u0338 AB &bogus; \ufffd\""}},
        {"backslash escapes", "\\*not em\\* \\# \\[x\\]", {R"(P "*not em* # [x]")"}},
        {"markup characters are escaped in the part",
         "a < b & c > d \"q\"",
         {R"(P "a < b & c > d "q"")"}},
        {"math, footnotes and heading attributes stay literal",
         "# H {#id}\n\n$x$ and [^1]",
         {R"(P:Heading1 "H {#id}")", R"(P "$x$ and [^1]")"}},
        {"table with header row",
         "| h1 | `h2` |\n|:---|:--:|\n| a | *b* |\n\nafter",
         {R"(T H[jc=left "h1"{b}|jc=center "h2"{f=Consolas}] R[jc=left "a"|jc=center "b"{i}])",
          R"(P "after")"}},
        {"table text is not glued to the next paragraph",
         "| a |\n|---|\n| 1 |\n\nnext",
         {R"(T H["a"{b}] R["1"])", R"(P "next")"}},
        {"a line right after a table is one more row",
         "| a |\n|---|\n| 1 |\nnext",
         {R"(T H["a"{b}] R["1"] R["next"])", "P"}},
        {"short rows are padded, long ones cut",
         "| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |",
         {R"(T H["a"{b}|"b"{b}] R["1"|] R["1"|"2"])", "P"}},
        {"adjacent tables keep a paragraph between them",
         "| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 2 |",
         {R"(T H["a"{b}] R["1"])", "P", R"(T H["b"{b}] R["2"])", "P"}},
        {"table in a list is indented",
         "- item\n\n  | a |\n  |---|\n  | 1 |",
         {"P ind=720 \"\u2022 \" \"item\"", R"(T H["a"{b}] R["1"])", "P"}},
        {"NUL becomes a replacement character", std::string("a\0b", 3), {"P \"a\ufffdb\""}},
        {"control characters are dropped",
         "a\x01\x02"
         "b\x1f"
         "c",
         {R"(P "abc")"}},
        {"invalid UTF-8 becomes replacement characters",
         "a\xff\xfe"
         "b",
         {"P \"a\ufffd\ufffdb\""}},
    };
}

// Runs the rows through the full path: convert to a package, unzip it, parse the XML and describe
// the body.
TEST(MarkdownMapping, ConstructsMapToParagraphsAndRuns) {
    for (const Case& c : cases()) {
        // Adds the row name to failures reported inside body_of as well, such as malformed XML.
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(body_of(c.markdown), c.body);
    }
}

// Looks at the raw XML, because the described form joins text and tab elements into one string and
// cannot show how they were split.
TEST(MarkdownMapping, TextRunsPreserveSpacesAndTabsBecomeTabElements) {
    auto parts = convert("```\n  two\tcols\n```\n\nsoft\nbreak");
    // Indexing the map gives an empty string for an absent part, so the searches below fail
    // instead of crashing.
    const std::string& xml = parts["word/document.xml"];
    // The two leading spaces belong to the code line, and the tab splits it into text, tab
    // element, text.
    EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">  two</w:t><w:tab/><w:t "
                       "xml:space=\"preserve\">cols</w:t>"),
              std::string::npos);
    // The soft break becomes a run holding a single space, which a consumer may strip without the
    // attribute.
    EXPECT_NE(xml.find("<w:t xml:space=\"preserve\"> </w:t>"), std::string::npos);
    // Every w:t preserves its spaces.
    XmlNode doc = parse_xml(xml);
    std::vector<const XmlNode*> texts;
    doc.find_all("w:t", texts);
    // Without this the loop below would pass on a document that has no text at all.
    ASSERT_FALSE(texts.empty());
    for (const XmlNode* t : texts) {
        // Must stop the test, since the next line dereferences the pointer.
        ASSERT_NE(t->attr("xml:space"), nullptr);
        EXPECT_EQ(*t->attr("xml:space"), "preserve");
    }
}

TEST(MarkdownMapping, HeaderCellsAreMarkedAsTheRepeatingHeaderRow) {
    // One header row and two body rows with two columns; the delimiter line gives no row, hence
    // three rows and two grid columns below.
    auto parts = convert("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |");
    XmlNode doc = parse_xml(parts["word/document.xml"]);
    // The pointers found here lead into doc, which has to stay alive to the end of the test.
    const XmlNode* tbl = doc.find("w:tbl");
    ASSERT_NE(tbl, nullptr);
    std::vector<const XmlNode*> rows, cols;
    tbl->find_all("w:tr", rows);
    tbl->find_all("w:gridCol", cols);
    // Stops here on a wrong count, as the rows are indexed next.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(cols.size(), 2u);
    EXPECT_NE(rows[0]->find("w:tblHeader"), nullptr);
    EXPECT_EQ(rows[1]->find("w:tblHeader"), nullptr);
    ASSERT_NE(tbl->find("w:tblBorders"), nullptr);
}

TEST(MarkdownMapping, ParagraphIdentifiersAreUniqueEightDigitHexBelowTheLimit) {
    // Puts paragraphs in different places: heading, plain text, two list items, a code line and
    // two table cells. That makes seven with text, the minimum asserted at the end.
    auto parts = convert("# a\n\nb\n\n- c\n- d\n\n```\ne\n```\n\n| f |\n|---|\n| g |");
    XmlNode doc = parse_xml(parts["word/document.xml"]);
    std::vector<const XmlNode*> paragraphs;
    doc.find_all("w:p", paragraphs);
    std::set<std::string> seen;
    for (const XmlNode* p : paragraphs) {
        const std::string* id = p->attr("w14:paraId");
        if (!id) continue;  // the filler paragraph of an empty cell may have none
        ASSERT_EQ(id->size(), 8u);
        // The digit set has no capitals, so an identifier in upper case fails.
        EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
        // With eight digits this means the first one is 0 to 7.
        EXPECT_LT(std::stoul(*id, nullptr, 16), 0x80000000ul);
        // insert reports false in second when the identifier was already seen.
        EXPECT_TRUE(seen.insert(*id).second) << "duplicate " << *id;
    }
    // Guards against a document whose paragraphs carry no identifiers, which the loop would skip
    // without complaint.
    EXPECT_GE(seen.size(), 7u);
}

}  // namespace
}  // namespace quillet::docx_export::testing
