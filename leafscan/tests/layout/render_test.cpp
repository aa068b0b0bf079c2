// The Markdown renderer: the worked page byte for byte, escapes and styles, list markers,
// pipe and HTML tables, and the small blocks.
#include <gtest/gtest.h>

#include "render/markdown.h"

namespace leafscan {
namespace {

// Cells hold blocks rather than plain text, so the text is wrapped in a paragraph. A colspan of 1
// means an ordinary cell.
Cell cell(std::string text, std::uint8_t colspan = 1) {
    Cell c;
    c.content.push_back(new_paragraph_block(std::move(text)));
    c.colspan = colspan;
    return c;
}

Table table(std::vector<std::vector<Cell>> rows) {
    Table t;
    for (auto& r : rows) t.rows.push_back(Row{std::move(r)});
    // The first row counts as the header; tests that want none set this back to 0.
    t.header_rows = 1;
    return t;
}

// Puts the blocks on a single page numbered 1 and renders the whole document, so the expected
// strings include the blank lines that end blocks.
std::string render_blocks(std::vector<Block> blocks, RenderOptions options = {}) {
    PdfDocument doc;
    PdfPage page;
    page.number = 1;
    page.blocks = std::move(blocks);
    doc.pages.push_back(std::move(page));
    return render_markdown(doc, options);
}

TEST(Render, WorkedPage) {
    const std::string out =
        render_blocks({new_heading_block("Intro", 1), new_paragraph_block("a_b"),
                       table({{cell("A"), cell("B")}, {cell("C"), cell("D")}})});
    EXPECT_EQ(out,
              "# Intro\n\n"
              "a\\_b\n\n"
              "| A | B |\n"
              "| --- | --- |\n"
              "| C | D |\n"
              "\n");
}

TEST(Render, EscapesAndStyles) {
    RenderOptions o;
    std::string out;
    // Seven characters get a backslash: the asterisk, both brackets, the backslash, the
    // underscore, the backtick and the pipe. The other eight, from # to ~, pass through unchanged.
    render_inline_markdown(o, out, {TextRun{"*[\\]_`|#+-.!<>~"}});
    EXPECT_EQ(out, "\\*\\[\\\\\\]\\_\\`\\|#+-.!<>~");

    out.clear();
    TextRun styled{"a*b"};
    styled.bold = styled.italic = true;
    render_inline_markdown(o, out, {styled});
    // The style markers stand outside the escaped text, so only the asterisk that belongs to the
    // text gets a backslash.
    EXPECT_EQ(out, "***a\\*b***");

    out.clear();
    // An empty run still writes its markers, which shows the nesting: strikethrough innermost,
    // then superscript, subscript and underline. The four tildes are an opening and a closing pair
    // with nothing between them.
    TextRun all{""};
    all.strikethrough = all.superscript = all.subscript = all.underline = true;
    render_inline_markdown(o, out, {all});
    EXPECT_EQ(out, "<u><sub><sup>~~~~</sup></sub></u>");

    out.clear();
    // With escaping off, "a_b" stays as it is. A line break is a single space unless hard breaks
    // are on, and then it is two spaces and a newline. An image without alt text keeps its empty
    // brackets.
    o.escape_markdown = false;
    render_inline_markdown(
        o, out,
        {TextRun{"a_b"}, LineBreakRun{}, LinkRun{"t", "u", "ti"}, ImageRun{"s.png", std::nullopt}});
    EXPECT_EQ(out, "a_b [t](u \"ti\")![](s.png)");
    out.clear();
    o.hard_line_breaks = true;
    render_inline_markdown(o, out, {LineBreakRun{}});
    EXPECT_EQ(out, "  \n");
}

TEST(Render, BlankAndHeadingLevels) {
    TextBlock blank;
    blank.runs = {TextRun{"  "}, LineBreakRun{}};
    RenderOptions o;
    o.max_heading_level = 6;
    // A block of spaces and breaks and a block without runs both render to nothing. Level 8 is
    // capped at 6.
    EXPECT_EQ(render_blocks({blank, TextBlock{}, new_heading_block("Deep", 8)}, o),
              "###### Deep\n\n");
    // Level 0 writes no hash signs, but the space after them remains.
    EXPECT_EQ(render_blocks({new_heading_block("Zero", 0)}), " Zero\n\n");
}

TEST(Render, ListMarkers) {
    const auto item = [](std::string text, ListInfo info) {
        TextBlock b = new_paragraph_block(std::move(text));
        b.list = info;
        return Block{b};
    };
    ListInfo bullet{std::nullopt, true, NumberStyle::Decimal, 0};
    ListInfo nested = bullet;
    nested.depth = 1;
    // Items end in one newline, not a blank line, so the list stays together. Each level of depth
    // indents by two spaces.
    EXPECT_EQ(render_blocks({item("a", bullet), item("b", nested), item("c", bullet)}),
              "- a\n  - b\n- c\n");

    struct Case {
        std::optional<std::uint32_t> number;
        NumberStyle style;
        std::string marker;
    };
    // A missing number counts as 1. Letters are found by adding the number to the character before
    // "a" or "A": 26 gives "z" and 27 the next character, "{", not "aa". Where the sum is no valid
    // character, the first letter is used: 0xD7C0 + 0x40 is the surrogate 0xD800, and 0x7FFFFFFF
    // goes beyond Unicode.
    const Case cases[] = {{std::nullopt, NumberStyle::UpperRoman, "I."},
                          {4, NumberStyle::LowerRoman, "iv."},
                          {3, NumberStyle::Decimal, "3."},
                          {1, NumberStyle::LowerAlpha, "a."},
                          {26, NumberStyle::LowerAlpha, "z."},
                          {27, NumberStyle::LowerAlpha, "{."},
                          {2, NumberStyle::UpperAlpha, "B."},
                          {0xD800 - 0x40, NumberStyle::UpperAlpha, "A."},
                          {0x7FFFFFFF, NumberStyle::LowerAlpha, "a."}};
    for (const Case& c : cases) {
        ListInfo info{c.number, false, c.style, 0};
        EXPECT_EQ(render_blocks({item("x", info)}), c.marker + " x\n");
    }
    RenderOptions star;
    star.bullet = U'\u2022';
    EXPECT_EQ(render_blocks({item("a", bullet)}, star), "\u2022 a\n");
}

TEST(Render, ToRoman) {
    // Zero has no Roman form and gives an empty string. Above 3999 the M is simply repeated, and
    // 49 is XL and IX, not IL.
    EXPECT_EQ(to_roman(0), "");
    EXPECT_EQ(to_roman(1994), "MCMXCIV");
    EXPECT_EQ(to_roman(4000), "MMMM");
    EXPECT_EQ(to_roman(49), "XLIX");
}

TEST(Render, PipeTableCells) {
    // A pipe inside a cell is escaped and a newline becomes a space, since either would break the
    // row. The trailing space is trimmed. The alignment set on the header cells shapes the
    // separator line.
    Table t = table({{cell("a|b"), cell("line\nbreak ")}, {cell("C"), cell("")}});
    t.rows[0].cells[1].alignment = CellAlignment::Right;
    t.rows[0].cells[0].alignment = CellAlignment::Center;
    EXPECT_EQ(render_blocks({t}),
              "| a\\|b | line break |\n"
              "| :---: | ---: |\n"
              "| C |  |\n"
              "\n");
    // Merged cells without html_tables: an ordinary pipe table.
    Table merged = table({{cell("A", 2)}, {cell("C"), cell("D")}});
    // The colspan is ignored, so the header and separator have one column while the second row
    // keeps its two cells.
    EXPECT_EQ(render_blocks({merged}), "| A |\n| --- |\n| C | D |\n\n");
    EXPECT_EQ(render_blocks({Table{}}), "");
    // A first row without cells drops the whole table, the "x" in the second row included.
    EXPECT_EQ(render_blocks({table({{}, {cell("x")}})}), "");
}

TEST(Render, HtmlTable) {
    RenderOptions o;
    o.html_tables = true;
    Table merged = table({{cell("A", 2)}, {cell("C"), cell("D")}});
    // Span attributes are written only when above 1, so C and D carry none.
    EXPECT_EQ(render_blocks({merged}, o),
              "<table>\n<thead>\n<tr><th colspan=\"2\">A</th></tr>\n</thead>\n<tbody>\n"
              "<tr><td>C</td><td>D</td></tr>\n</tbody>\n</table>\n\n");
    // Without header rows there is no thead, and the first row uses td. The rowspan of 3 is
    // written as given, although the table has only two rows.
    merged.header_rows = 0;
    merged.rows[1].cells[0].rowspan = 3;
    EXPECT_EQ(render_blocks({merged}, o),
              "<table>\n<tbody>\n<tr><td colspan=\"2\">A</td></tr>\n"
              "<tr><td rowspan=\"3\">C</td><td>D</td></tr>\n</tbody>\n</table>\n\n");
}

TEST(Render, OtherBlocksAndPageSelection) {
    RenderOptions o;
    o.image_prefix = "img/";
    // The raw block goes out unescaped. The image prefix is put straight before the source, so it
    // needs its own slash at the end.
    EXPECT_EQ(
        render_blocks({SpacerBlock{}, new_paragraph_block("p"), SpacerBlock{}, PageBreakBlock{},
                       RawBlock{"*raw*"}, ImageBlock{std::string("alt"), "x.png"}},
                      o),
        "\n\np\n\n\n---\n\n*raw*\n\n![alt](img/x.png)\n\n");

    PdfDocument doc;
    for (std::uint32_t n : {1u, 2u, 3u}) {
        PdfPage p;
        p.number = n;
        p.blocks.push_back(new_paragraph_block("page" + std::to_string(n)));
        doc.pages.push_back(p);
    }
    // Pages follow the document's order, not the list's: 1 comes before 3.
    o.pages = PageSelection::list({3, 1});
    EXPECT_EQ(render_markdown(doc, o), "page1\n\npage3\n\n");
}

TEST(Render, InlineText) {
    // Plain text for reading: nothing is escaped, a break is a newline, a link leaves its label
    // alone, and an image adds nothing even with alt text.
    EXPECT_EQ(inline_text({TextRun{"a*"}, LineBreakRun{}, LinkRun{"l", "u", std::nullopt},
                           ImageRun{"s", std::string("alt")}, ImageRun{"s", std::nullopt}}),
              "a*\nlalt");
}

}  // namespace
}  // namespace leafscan
