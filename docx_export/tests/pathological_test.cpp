// Hostile Markdown: deep nesting, huge bracket counts and the patterns on which the
// parser's link resolution is quadratic must all convert (ctest's timeout would catch a
// quadratic run; speed itself is measured in bench/docx_export). The paragraph folding
// that keeps the last group linear must not change what a document shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package_reader.h"
#include "paragraph_joiner.h"

namespace quillet::docx_export::testing {
namespace {

// Reserves the full size first, so the inputs of several hundred thousand characters are built
// without regrowing. A count of zero gives an empty string.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Counts matches that do not overlap, because the search resumes after the whole needle. The
// needle must not be empty, or the position would never advance.
std::size_t count_of(const std::string& xml, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = xml.find(needle, at)) != std::string::npos; at += needle.size())
        ++n;
    return n;
}

TEST(Pathological, DeepNestingConverts) {
    const std::size_t depth = 50000;
    {
        // Fifty thousand quote markers on one line. Finding the word directly between tags shows
        // that the text survived at the bottom and lost its leading space.
        auto parts = convert(repeat(">", depth) + " deep");
        EXPECT_NE(parts["word/document.xml"].find(">deep<"), std::string::npos);
    }
    {
        std::string list;
        // Item i is indented by 2 × i spaces, which puts it one level below the item before it,
        // down to 2000 levels.
        for (std::size_t i = 0; i < 2000; ++i) list += std::string(i * 2, ' ') + "- item\n";
        // The first 43 items stay below the limit and the remaining 1957 all sit exactly on it.
        // That agrees with equal steps of 720: level 43 reaches 30960 and level 44 reaches 31680.
        auto parts = convert(list);
        // Indentation never grows past what a paragraph may take.
        EXPECT_EQ(count_of(parts["word/document.xml"], "<w:ind w:left=\"31680\"/>"), 2000u - 43u);
    }
    {
        auto parts = convert(repeat("*a **b ", depth / 2) + repeat("c** d*", depth / 2));
        EXPECT_FALSE(parts["word/document.xml"].empty());
    }
    {
        // List markers can follow each other on one line, so this nests 50,000 lists without a
        // line break.
        auto parts = convert(repeat("- ", depth) + "x");
        EXPECT_NE(parts["word/document.xml"].find(">x<"), std::string::npos);
    }
}

TEST(Pathological, HundredThousandBracketsConvert) {
    const std::size_t n = 100000;
    // Covers brackets that are never closed, nested pairs, link and image openers, empty pairs,
    // references without a definition, and escaped brackets. What they turn into is left open; the
    // test asks only that a document comes out.
    const std::string inputs[] = {
        repeat("[", n),    repeat("[", n) + "a" + repeat("]", n),
        repeat("[a](", n), repeat("![", n) + "x" + repeat("](y)", n),
        repeat("[]", n),   repeat("[a]", n),
        repeat("\\[", n),
    };
    for (const std::string& md : inputs) {
        auto parts = convert(md);
        EXPECT_FALSE(parts["word/document.xml"].empty());
    }
}

TEST(Pathological, LinksOnManyLinesOfOneParagraphConvert) {
    // One paragraph of 100,000 lines, each holding a bracket pair.
    const std::size_t n = 100000;
    // The lines differ in what they begin with, since that is what could make a line start a new
    // block. "[]: x" resembles a link definition, but an empty label cannot define anything, so it
    // stays paragraph text.
    const std::string lines[] = {"[a](b)\n",  "[a]\n",      "[a][b]\n",
                                 "![a](b)\n", "*[a](b)*\n", "> [a](b)\n",
                                 "x [a]\n",   "[]: x\n",    "<i>[a](b)</i>\n"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::string md = repeat(line, n);
        auto folded = join_long_paragraphs(md);
        // An empty optional means that nothing was folded, so this has to hold before the text is
        // dereferenced.
        ASSERT_TRUE(folded.has_value());
        // Of the 100,000 line breaks fewer than 2000 may remain. The bound leaves room for folding
        // in chunks, so the text need not become a single line.
        EXPECT_LT(std::count(folded->begin(), folded->end(), '\n'), 2000);
        // The unfolded text is converted here, so the whole path has to cope with it and not just
        // the joiner.
        auto parts = convert(md);
        EXPECT_FALSE(parts["word/document.xml"].empty());
    }
    // A list item's and a quote's lazy continuation lines fold too.
    for (const std::string& head :
         {std::string("- x\n"), std::string("> q\n"), std::string("x\n")}) {
        std::string md = head + repeat("[a](b)\n", n);
        auto folded = join_long_paragraphs(md);
        ASSERT_TRUE(folded.has_value());
        EXPECT_LT(std::count(folded->begin(), folded->end(), '\n'), 10);
    }
}

TEST(Pathological, OtherQuadraticPatternsConvert) {
    const std::size_t n = 50000;
    // The table rows come twice: without a delimiter row they are plain paragraph text, with one
    // they form a table of 50,000 rows. The definitions repeat one label, and the HTML comment is
    // opened again and again but never closed.
    const std::string inputs[] = {
        repeat("*a _a ", n),   repeat("a_", n),
        repeat("`a``", n),     repeat("<", n),
        repeat("**a", n),      repeat("&#", n),
        repeat("~~a", n),      repeat("a**b", n) + "c",
        repeat("* a\n", n),    repeat("[x]: y\n", n),
        repeat("<!--\n", n),   repeat("a\n===\n", n),
        repeat("| a |\n", n),  "| a |\n|---|\n" + repeat("| [a](b) |\n", n),
        repeat("\t", n) + "x", repeat("  ", n) + "- a",
    };
    for (const std::string& md : inputs) {
        auto r = markdown_to_docx(md, {});
        EXPECT_TRUE(r.ok());
    }
}

// The limit applies to a single paragraph, not to the document: 200 paragraphs of two lines are
// left alone, while 5000 lines in one paragraph are folded. An unchanged text gives an empty
// optional, not a copy.
TEST(ParagraphFolding, OrdinaryDocumentsAreParsedUnchanged) {
    std::string doc;
    for (int i = 0; i < 200; ++i)
        doc += "A paragraph with [a link](http://x) and\nmore [links][r] on lines.\n\n";
    EXPECT_FALSE(join_long_paragraphs(doc).has_value());
    EXPECT_FALSE(join_long_paragraphs("").has_value());
    EXPECT_TRUE(join_long_paragraphs(repeat("[a](b)\n", 5000)).has_value());
}

// What a paragraph shows: its style and indentation, its text, and the formatting of every
// non-space character (a folded line break is a space of the neighbouring run).
std::vector<std::string> shown(const std::string& document_xml) {
    std::vector<std::string> out;
    XmlNode doc = parse_xml(document_xml);
    std::vector<const XmlNode*> paragraphs;
    doc.find_all("w:p", paragraphs);
    for (const XmlNode* p : paragraphs) {
        // Keeps just the leading letter of the description, such as P for a plain paragraph. The
        // rest spells out the runs, whose boundaries may move when lines are joined.
        std::string header = describe_paragraph(*p).substr(0, 1);
        if (const XmlNode* ppr = p->child("w:pPr")) {
            if (const XmlNode* s = ppr->child("w:pStyle")) header += ":" + *s->attr("w:val");
            if (const XmlNode* ind = ppr->child("w:ind")) header += " ind=" + *ind->attr("w:left");
        }
        std::string text, marks, last_props = "-";
        for (const XmlNode& r : p->children) {
            if (r.name != "w:r") continue;
            // A run with formatting ends its description with a group in braces, which is cut out
            // here; a run without one gives an empty string.
            std::string d = describe_run(r);
            std::string props = d.back() == '}' ? d.substr(d.rfind('{')) : "";
            for (const XmlNode& c : r.children) {
                std::string piece = c.name == "w:t" ? c.text : c.name == "w:tab" ? "\t" : "";
                if (c.name == "w:br") piece = "\n";
                text += piece;
                for (char ch : piece) {
                    // Skipping spaces before the comparison keeps them from recording a change of
                    // formatting, so a joined line break may belong to either neighbouring run.
                    if (ch == ' ') continue;
                    // Formatting is written only where it changes, so it does not matter how the
                    // text is split into runs. Plain "a" and "b" followed by "c" with {x} give
                    // ":ab{x}:c". The initial "-" equals no real value, which makes the first
                    // character write its formatting too.
                    if (props != last_props) marks += props + ":";
                    marks += ch;
                    last_props = props;
                }
            }
        }
        out.push_back(header + " |" + text + "| " + marks);
    }
    return out;
}

TEST(ParagraphFolding, FoldingDoesNotChangeWhatADocumentShows) {
    // Each text puts a line break where joining could alter the meaning: inside code spans, link
    // titles and HTML, before heading underlines and tables, after hard breaks, in lazy
    // continuations, and with CR or CRLF endings.
    const std::string documents[] = {
        "plain\nlines\nof text",
        "emphasis *across\nlines* and **strong\nones**\n",
        "*x*\n*y*\n`code\nspan` end",
        "[a link\nacross](http://x) lines\n[b](<c>\n\"title\nmore\") after",
        "line with two spaces  \nhard\\\nbreaks\nsoft",
        "Setext\nheading\n===\n\nnext\n---",
        "para\n| a | b |\n|---|---|\n| 1 | 2 |\nrow",
        "- item\n  continued\nlazy\n- two\n\n  para\n  more",
        "> quote\n> continued\nlazy\n> > inner\n> > more",
        "[r]: http://x\n[s]: http://y \"t\"\ntext [r] and [s]\nmore",
        "text\n[r]: http://x\nafter",
        "a &amp;\n&copy; b\n&#65;",
        "<span>\nhtml</span>\ninline\n\n<div>\nblock\n</div>",
        "<![CDATA[\nx\n]]>\nafter\nmore",
        "1. one\n   two\n2. three\n\n```\ncode\nlines\n```\nafter",
        "![img\nalt](pic.png)\nline",
        "tab\tinside\n\tindented continuation",
        "# ATX\ntext\n## next\n",
        "windows\r\nline\r\nends\r\n\r\nnext\r\n",
        "mac\rline\rends",
        "trailing space \nand tab\t\nend",
        "- [x] task\n  line\n- [ ] open",
    };
    for (const std::string& md : documents) {
        SCOPED_TRACE(md);
        // Zero replaces the default limit, so that even paragraphs of two lines can be folded. If
        // nothing is folded, the original is compared with a second export of itself.
        auto folded = join_long_paragraphs(md, 0);
        std::string text = folded ? *folded : md;
        auto original = convert(md);
        auto after = convert(text);
        // The raw XML could not be compared, because paragraph ids continue from one export to the
        // next and differ even for equal input.
        EXPECT_EQ(shown(original["word/document.xml"]), shown(after["word/document.xml"]));
    }
}

}  // namespace
}  // namespace quillet::docx_export::testing
