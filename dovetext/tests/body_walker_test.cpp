/*
 * Feeds small WordprocessingML bodies to convert_document_body() and compares Markdown, titles,
 * images and warnings with exact expected values. String builders wrap text in run, paragraph,
 * text box, picture and table tags, and walk() puts the result into a document and converts it
 * with a fresh counter. The first tests cover inline text, lists, links and pictures, the middle
 * ones text boxes and tables, and the last ones damaged input, cancelling and limits.
 */
#include "converter/body_walker.h"

#include <gtest/gtest.h>

#include "converter/xml_reader.h"
#include "zip_builder.h"

namespace dovetext::docx {
namespace {

using testing::document_xml;

// The converter takes the counter by reference; keeping it beside the result lets a test see how
// far the numbering ran.
struct Walk {
    BodyResult result;
    std::uint64_t counter = 0;
};

// Left-out maps are empty, so relationship, numbering and style lookups find nothing unless a test
// supplies entries. The counter starts at 0, so picture numbers do not carry over between walks.
Walk walk(const std::string& body, const Relationships& rels = {},
          const NumberingMap& numbering = {}, const StyleMap& styles = {}) {
    Walk w;
    w.result = convert_document_body(document_xml(body), styles, rels, numbering, w.counter);
    return w;
}

// Arguments are inserted as XML, not escaped, which lets a test nest elements or pass damaged
// markup. An empty ppr leaves out the w:pPr element altogether.
std::string p(const std::string& runs, const std::string& ppr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + runs + "</w:p>";
}
// xml:space="preserve" marks the outer spaces of texts such as "Hello " as significant. References
// in the text reach the converter undecoded.
std::string r(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

TEST(BodyWalker, RunsAndToggles) {
    EXPECT_EQ(walk(p(r("Hello ") + r("world", "<w:b/>"))).result.markdown, "Hello **world**\n");
    struct Case {
        const char* rpr;
        const char* expected;
    };
    // An element without w:val switches the property on, as do "1", "true" and "on"; "0", "false"
    // and "off" switch it off, with "FALSE" and "Off" showing that case does not matter.
    const Case cases[] = {
        {"<w:b/>", "**x**\n"},
        {"<w:b w:val=\"1\"/>", "**x**\n"},
        {"<w:b w:val=\"true\"/>", "**x**\n"},
        {"<w:b w:val=\"on\"/>", "**x**\n"},
        {"<w:b w:val=\"0\"/>", "x\n"},
        {"<w:b w:val=\"FALSE\"/>", "x\n"},
        {"<w:b w:val=\"off\"/>", "x\n"},  // "off" is off
        {"<w:i w:val=\"Off\"/>", "x\n"},
        {"<w:b/><w:i/>", "***x***\n"},
        {"<w:i/>", "*x*\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk(p(r("x", c.rpr))).result.markdown, c.expected) << c.rpr;
    // Paragraph-level run properties do not make runs bold.
    EXPECT_EQ(walk(p(r("x"), "<w:rPr><w:b/></w:rPr>")).result.markdown, "x\n");
}

TEST(BodyWalker, TextDetails) {
    // A tab element, deleted text and field instructions are dropped; a break is a line feed.
    EXPECT_EQ(walk(p("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>")).result.markdown, "ab\n");
    EXPECT_EQ(walk(p("<w:r><w:delText>gone</w:delText><w:instrText>HYPERLINK</w:instrText>"
                     "<w:t>kept</w:t><w:br/><w:t>next</w:t></w:r>"))
                  .result.markdown,
              "kept\nnext\n");
    // Entities decode.
    EXPECT_EQ(walk(p(r("a &lt;&amp;&gt; b"))).result.markdown, "a <&> b\n");
    // Only empty paragraphs: empty output.
    EXPECT_EQ(walk(p("") + p(r("  "))).result.markdown, "");
}

TEST(BodyWalker, BadCharacterReferenceKeepsItsRunAndWarns) {
    // Each text is refused for a different reason: character zero, a surrogate half, a number
    // above 0x10FFFF and an entity name that is not predefined.
    for (const char* bad : {"&#0;", "&#xD800;", "&#x110000;", "&bogus;"}) {
        auto w = walk(p(r("ok ") + r(std::string("kept") + bad + "text")) + "\n" + p(r("next")));
        // The damage costs one U+FFFD: the text on both sides, the earlier run and the next
        // paragraph all survive, unlike with malformed tags, which end the walk.
        EXPECT_EQ(w.result.markdown, "ok kept\uFFFDtext\n\nnext\n") << bad;
        ASSERT_EQ(w.result.warnings.size(), 1u) << bad;
        EXPECT_EQ(w.result.warnings[0].code, WarningCode::MalformedXml);
        // rfind(prefix, 0) == 0 tests for a prefix. The value_or("") turns a missing location into
        // a failed expectation instead of an exception.
        EXPECT_EQ(w.result.warnings[0].location.value_or("").rfind("word/document.xml:", 0), 0u);
    }
}

TEST(BodyWalker, HeadingsListsAndNumbering) {
    // At level 0, "3" is numbered and "4" is bulleted; "9", used below, is left out on purpose to
    // be unknown.
    NumberingMap numbering{{{"3", 0}, true}, {{"4", 0}, false}};
    // This style id does not look like a heading name, so its level can come from the map alone.
    // "Heading2" below is not in the map.
    StyleMap styles{{"Ueberschrift1", 1}};
    auto w =
        walk(p(r("Title"), "<w:pStyle w:val=\"Ueberschrift1\"/>") +
                 p(r("one"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>") +
                 p(r("two"),
                   "<w:pStyle w:val=\"Heading2\"/><w:numPr><w:ilvl w:val=\"0\"/>"
                   "<w:numId w:val=\"3\"/></w:numPr>") +
                 p(r("dot"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/></w:numPr>") +
                 p(r("unknown"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"9\"/></w:numPr>") +
                 p(r("zero"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr>") +
                 p(r("nolevel"), "<w:numPr><w:numId w:val=\"3\"/></w:numPr>"),
             {}, numbering, styles);
    // Numbering wins over the heading style of "two", which becomes item 2. The unknown id 9 falls
    // back to a bullet. Id 0 and a missing w:ilvl both mean no list, so "zero" and "nolevel" are
    // plain paragraphs, the first set off from the list by a blank line.
    EXPECT_EQ(w.result.markdown,
              "# Title\n\n1. one\n2. two\n- dot\n- unknown\n\nzero\n\nnolevel\n");
    EXPECT_EQ(w.result.title, "Title");
}

TEST(BodyWalker, HyperlinksAndWarnings) {
    // rId1 is the one relationship that exists; rId9 is used below without being defined.
    Relationships rels{{"rId1", {"https://example.com/T", "hyperlink"}}};
    auto w = walk(
        p("<w:hyperlink r:id=\"rId1\">" + r("site") + "</w:hyperlink>") +
            p("<w:hyperlink r:id=\"rId9\">" + r("lost") + "</w:hyperlink>") +
            p("<w:hyperlink w:anchor=\"_Top\">" + r("bookmark") + "</w:hyperlink>") +
            p("<w:hyperlink r:id=\"rId1\">" + r("bold", "<w:b/>") + r(" tail") + "</w:hyperlink>"),
        rels);
    // A link that cannot be resolved keeps its text. In the last paragraph the marks go inside the
    // brackets and the space of " tail" stays outside the marks.
    EXPECT_EQ(w.result.markdown,
              "[site](https://example.com/T)\n\nlost\n\nbookmark\n\n"
              "[**bold** tail](https://example.com/T)\n");
    // The bookmark link has no relationship id to look up, so it causes no warning; the only one
    // is for rId9.
    ASSERT_EQ(w.result.warnings.size(), 1u);
    EXPECT_EQ(w.result.warnings[0].code, WarningCode::SkippedElement);
    EXPECT_EQ(w.result.warnings[0].message, "hyperlink relationship 'rId9' not found in rels");
    EXPECT_EQ(w.result.warnings[0].location, "rId9");
}

// The description sits on wp:docPr and the relationship id on the later a:blip, so the converter
// has to hold the first until it meets the second. An empty descr leaves the attribute out.
std::string drawing(const std::string& descr, const std::string& embed) {
    return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"Picture 1\"" +
           (descr.empty() ? std::string() : " descr=\"" + descr + "\"") +
           "/><a:graphic><a:graphicData><pic:pic xmlns:pic=\"p\"><pic:blipFill>"
           "<a:blip r:embed=\"" +
           embed +
           "\"/></pic:blipFill></pic:pic></a:graphicData>"
           "</a:graphic></wp:inline></w:drawing></w:r>";
}

TEST(BodyWalker, PicturesBecomePlaceholders) {
    // rId6 exists but has an empty target, which is expected to be reported just like the
    // undefined rId7.
    Relationships rels{{"rId5", {"media/image1.png", "image"}}, {"rId6", {"", "image"}}};
    auto w = walk(p(drawing("Logo", "rId5")) + p(drawing("", "rId5")) + p(drawing("X", "rId7")) +
                      p(drawing("Y", "rId6")),
                  rels);
    // The placeholder takes the image number and the link the last part of the target path; the
    // alt text appears in the image record, not in the Markdown.
    EXPECT_EQ(w.result.markdown, "![__img_0__](image1.png)\n\n![__img_1__](image1.png)\n");
    ASSERT_EQ(w.result.images.size(), 2u);
    EXPECT_EQ(w.result.images[0].alt_text, "Logo");
    EXPECT_EQ(w.result.images[0].name, "image1.png");
    EXPECT_EQ(w.result.images[0].target, "media/image1.png");
    EXPECT_EQ(w.result.images[1].alt_text, "");
    // Pictures that cannot be resolved use up no number: four drawings, two of them good, leave
    // the counter at 2.
    EXPECT_EQ(w.counter, 2u);
    ASSERT_EQ(w.result.warnings.size(), 2u);
    EXPECT_EQ(w.result.warnings[0].message, "image relationship 'rId7' not found in rels");
    EXPECT_EQ(w.result.warnings[1].message, "image relationship 'rId6' not found in rels");
}

// Puts whole paragraphs inside a run, so a paragraph begins while another is still open.
std::string vml_box(const std::string& inner) {
    return "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + inner +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
}

TEST(BodyWalker, AlternateContentReadsTheFallbackOnce) {
    // The inner mc:Choice ends before the outer one. A skip that stopped at the first mc:Choice
    // end tag would resume inside the branch that is to be ignored.
    const std::string choice =
        "<mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>" + p(r("boxed")) +
        "<mc:Choice><w:p/></mc:Choice></w:txbxContent></wps:txbx></w:drawing></mc:Choice>";
    const std::string fallback = "<mc:Fallback><w:pict><v:rect><v:textbox><w:txbxContent>" +
                                 p(r("boxed")) +
                                 "</w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback>";
    auto w = walk(p(r("before ") + "<w:r><mc:AlternateContent>" + choice + fallback +
                    "</mc:AlternateContent></w:r>" + r("after")));
    // The box text appears once although both branches hold it. It comes first because its
    // paragraph ends while the surrounding one is still collecting runs.
    EXPECT_EQ(w.result.markdown, "boxed\n\nbefore after\n");
}

TEST(BodyWalker, NestedTextBoxesRestoreEachParagraph) {
    // Three paragraphs are open at once. Each must get back its own runs and style when the one
    // inside it ends, or texts would mix and the heading style would reach the wrong paragraph.
    auto w = walk(p(r("outer ") + vml_box(p(r("mid ") + vml_box(p(r("inner"))) + r("mid-end"))) +
                        r("outer-end"),
                    "<w:pStyle w:val=\"Heading1\"/>"));
    // Paragraphs come out in the order in which they end, innermost first. Heading1 works with an
    // empty style map because the value itself names a heading.
    EXPECT_EQ(w.result.markdown, "inner\n\nmid mid-end\n\n# outer outer-end\n");
}

std::string tc(const std::string& content) {
    return "<w:tc>" + content + "</w:tc>";
}
std::string tr(const std::string& cells) {
    return "<w:tr>" + cells + "</w:tr>";
}
std::string tbl(const std::string& rows) {
    return "<w:tbl>" + rows + "</w:tbl>";
}

TEST(BodyWalker, TablesJoinCellParagraphs) {
    NumberingMap numbering{{{"3", 0}, true}};
    auto w = walk(
        tbl(tr(tc(p(r("H1"))) + tc(p(r("H|2")))) +
            tr(tc(p(r("a"), "<w:pStyle w:val=\"Heading1\"/>") + p(r("")) + p(r("b"))) +
               tc(p(r("item"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>"))) +
            tr(tc(p(r("only"))))) +
            p(r("after")),
        {}, numbering);
    // Inside a cell the paragraphs "a", an empty one and "b" join to "a b", heading and list marks
    // are left out, and the bar is escaped. The row with one cell is padded to the header's two
    // columns.
    EXPECT_EQ(w.result.markdown,
              "| H1 | H\\|2 |\n|---|---|\n| a b | item |\n| only |  |\n\nafter\n");
    // A level 1 heading inside a table does not become the document's title.
    EXPECT_FALSE(w.result.title);
}

TEST(BodyWalker, MergedCellsKeepTheirGridColumns) {
    auto span = [](int n, const std::string& text) {
        return "<w:tc><w:tcPr><w:gridSpan w:val=\"" + std::to_string(n) + "\"/></w:tcPr>" +
               p(r(text)) + "</w:tc>";
    };
    // Takes the whole w:vMerge element, because the form without w:val is a case of its own and
    // means the same as "continue".
    auto merged = [](const char* vmerge, const std::string& text) {
        return "<w:tc><w:tcPr>" + std::string(vmerge) + "</w:tcPr>" + p(r(text)) + "</w:tc>";
    };
    struct Case {
        const char* what;
        std::string table;
        const char* expected;
    };
    // A span of n columns is written as its text followed by n - 1 empty cells, so later cells
    // stay under their headers. A vertically merged cell shows its text in the "restart" row
    // alone; "stale" in a continuation must vanish.
    const Case cases[] = {
        {"a spanned header cell keeps the last column",
         tbl(tr(span(2, "Name") + tc(p(r("Score")))) +
             tr(tc(p(r("Ada"))) + tc(p(r("Lovelace"))) + tc(p(r("9"))))),
         "| Name |  | Score |\n|---|---|---|\n| Ada | Lovelace | 9 |\n"},
        {"a spanned body cell",
         tbl(tr(tc(p(r("A"))) + tc(p(r("B"))) + tc(p(r("C")))) + tr(span(2, "ab") + tc(p(r("c"))))),
         "| A | B | C |\n|---|---|---|\n| ab |  | c |\n"},
        {"vertical merge continuations are empty cells",
         tbl(tr(tc(p(r("K"))) + tc(p(r("V")))) +
             tr(merged("<w:vMerge w:val=\"restart\"/>", "k") + tc(p(r("1")))) +
             tr(merged("<w:vMerge/>", "") + tc(p(r("2")))) +
             tr(merged("<w:vMerge w:val=\"continue\"/>", "stale") + tc(p(r("3"))))),
         "| K | V |\n|---|---|\n| k | 1 |\n|  | 2 |\n|  | 3 |\n"},
        {"columns a row leaves out before its first cell",
         tbl(tr(tc(p(r("A"))) + tc(p(r("B")))) +
             tr("<w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + tc(p(r("b"))))),
         "| A | B |\n|---|---|\n|  | b |\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(walk(c.table).result.markdown, c.expected) << c.what;
    // A hostile span is capped at the 63 columns a table can hold.
    std::string capped = "| x |";
    std::string rule = "|";
    // Starts at 1 because the string already holds the first cell, giving 62 empty ones; the rule
    // below needs all 63.
    for (int i = 1; i < 63; ++i) capped += "  |";
    for (int i = 0; i < 63; ++i) rule += "---|";
    EXPECT_EQ(walk(tbl(tr(span(255, "x")))).result.markdown, capped + "\n" + rule + "\n");
}

TEST(BodyWalker, TableAfterListItemAndListAfterTable) {
    NumberingMap numbering{{{"3", 0}, false}};
    const std::string item =
        p(r("x"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>");
    auto w = walk(item + tbl(tr(tc(p(r("c"))))) + p(r("p")) + item, {}, numbering);
    // The table needs a blank line after the list item, and the item after "p" starts directly,
    // since a paragraph already ends with one.
    EXPECT_EQ(w.result.markdown, "- x\n\n| c |\n|---|\n\np\n\n- x\n");
}

TEST(BodyWalker, NestedTableIsFlattenedIntoItsCell) {
    // The inner table has two rows of unequal length, which must not change the outer table's row
    // or column count.
    const std::string inner = tbl(tr(tc(p(r("i1"))) + tc(p(r("i2")))) + tr(tc(p(r("i3")))));
    auto w = walk(tbl(tr(tc(p(r("A"))) + tc(p(r("B")))) +
                      tr(tc(p(r("before")) + inner + p(r("after"))) + tc(p(r("D")))) +
                      tr(tc(p(r("E"))) + tc(p(r("F"))))));
    // Inner cells join the outer cell's text in reading order, separated by single spaces and
    // without padding for the short row. "D" is still the second column.
    EXPECT_EQ(w.result.markdown,
              "| A | B |\n|---|---|\n| before i1 i2 i3 after | D |\n| E | F |\n");
}

TEST(BodyWalker, DeeplyNestedTablesStayInOneCell) {
    std::string t = p(r("core"));
    // Each turn wraps the previous text in one more table. Just the outermost of the 500 may
    // produce table markup.
    for (int i = 0; i < 500; ++i) t = tbl(tr(tc(t)));
    auto w = walk(t);
    EXPECT_EQ(w.result.markdown, "| core |\n|---|\n");
}

TEST(BodyWalker, NestingDepthCostsNoCopying) {
    // Text before every level and a large innermost cell: flattening by copying the inner
    // text up each level would move gigabytes here.
    const int depth = 3000;
    // With this 1 MiB cell under 3000 levels, one copy for each level would add up to about 3 GB.
    const std::string big(1 << 20, 'x');
    std::string open;
    std::string close;
    // A level opens three elements, so 3000 levels make 9000. That stays under the reader's
    // kMaxDepth of 10000; a much larger depth would test that limit instead.
    for (int i = 0; i < depth; ++i) {
        open += "<w:tbl><w:tr><w:tc>" + p(r("L"));
        close += "</w:tc></w:tr></w:tbl>";
    }
    auto w = walk(open + p(r(big)) + close);
    std::string cell;
    for (int i = 0; i < depth; ++i) cell += "L ";
    EXPECT_EQ(w.result.markdown, "| " + cell + big + " |\n|---|\n");
}

TEST(BodyWalker, MalformedTailKeepsWhatWasWritten) {
    // The second paragraph has a complete run but no end tag before the damage, so it is not
    // written. Paragraphs that ended earlier stay.
    auto w = walk(p(r("kept")) + "<w:p><w:r><w:t>dropped</w:t></w:r><broken");
    EXPECT_EQ(w.result.markdown, "kept\n");
    ASSERT_FALSE(w.result.warnings.empty());
    EXPECT_EQ(w.result.warnings.back().code, WarningCode::MalformedXml);
    // Empty input and a document without a body give empty output.
    std::uint64_t counter = 0;
    EXPECT_EQ(convert_document_body("", {}, {}, {}, counter).markdown, "");
    EXPECT_EQ(convert_document_body("<w:document/>", {}, {}, {}, counter).markdown, "");
}

TEST(BodyWalker, ACancelStopsALongWalkPartWay) {
    std::string body;
    for (int i = 0; i < 5000; ++i) body += p(r("paragraph " + std::to_string(i)));
    const std::string xml = document_xml(body);
    std::uint64_t counter = 0;
    int asked = 0;
    // The callback says stop at its third call. The count of exactly 3 below shows that it is not
    // asked again afterwards, and 5000 paragraphs are enough for the walk to ask that often.
    auto stopped = convert_document_body(xml, {}, {}, {}, counter, [&] { return ++asked == 3; });
    EXPECT_TRUE(stopped.cancelled);
    // A cancelled walk returns no partial text, while a malformed document keeps what was
    // finished.
    EXPECT_EQ(stopped.markdown, "");
    EXPECT_EQ(asked, 3);
    auto whole = convert_document_body(xml, {}, {}, {}, counter, [] { return false; });
    EXPECT_FALSE(whole.cancelled);
    EXPECT_NE(whole.markdown.find("paragraph 4999"), std::string::npos);
}

TEST(BodyWalker, MalformedXmlIsReportedWithItsPosition) {
    std::string nested;
    // One level more than the reader accepts. The depth check fails at a start tag, before the
    // missing end tags could matter.
    for (std::size_t i = 0; i < xml::Reader::kMaxDepth + 1; ++i) nested += "<w:sdt>";
    struct Case {
        std::string body;
        const char* kept;
    };
    // Three ways to fail: an end tag for an element that is not open, a '<' followed by a space
    // and so without a tag name, and nesting beyond the limit. "lost" shows that nothing after the
    // damage is read.
    const Case cases[] = {
        {p(r("one")) + "\n" + p(r("two")) + "</w:tbl>" + p(r("lost")), "one\n\ntwo\n"},
        {p(r("one")) + "\n<w:p><w:r><w:t>a < b</w:t></w:r></w:p>", "one\n"},
        {p(r("one")) + nested, "one\n"},
    };
    for (const auto& c : cases) {
        auto w = walk(c.body);
        EXPECT_EQ(w.result.markdown, c.kept) << c.body.substr(0, 80);
        // The walk ends at the first fault, so a damaged document gives exactly one such warning.
        ASSERT_EQ(w.result.warnings.size(), 1u) << c.body.substr(0, 80);
        const auto& warning = w.result.warnings[0];
        EXPECT_EQ(warning.code, WarningCode::MalformedXml);
        ASSERT_TRUE(warning.location);
        EXPECT_EQ(warning.location->rfind("word/document.xml:", 0), 0u) << *warning.location;
    }
    // Line and column of the damage.
    std::uint64_t counter = 0;
    // The reader stops at the '<' of the wrong end tag. It is the third character after the line
    // feed, and lines and columns count from 1, hence 2:3.
    auto direct = convert_document_body("<w:document>\n  </w:wrong>", {}, {}, {}, counter);
    ASSERT_EQ(direct.warnings.size(), 1u);
    EXPECT_EQ(direct.warnings[0].location.value_or(""), "word/document.xml:2:3");
    // A well-formed document carries no such warning.
    EXPECT_TRUE(walk(p(r("fine"))).result.warnings.empty());
}

TEST(BodyWalker, ChoiceDepthCountsNestedChoices) {
    // After the inner mc:Choice ends, the second "no" is still inside the outer one and must be
    // skipped as well; a simple on/off flag would let it through.
    auto w =
        walk(p("<w:r><mc:AlternateContent><mc:Choice><mc:Choice><w:t>no</w:t></mc:Choice>"
               "<w:t>no</w:t></mc:Choice><mc:Fallback><w:t>yes</w:t></mc:Fallback>"
               "</mc:AlternateContent></w:r>"));
    EXPECT_EQ(w.result.markdown, "yes\n");
}

TEST(BodyWalker, WarningsAreCapped) {
    std::string body;
    // Each paragraph has one link that cannot be resolved, so without the cap there would be 50
    // warnings too many.
    for (std::size_t i = 0; i < kMaxWarnings + 50; ++i)
        body += p("<w:hyperlink r:id=\"missing\">" + r("x") + "</w:hyperlink>");
    EXPECT_EQ(walk(body).result.warnings.size(), kMaxWarnings);
}

}  // namespace
}  // namespace dovetext::docx
