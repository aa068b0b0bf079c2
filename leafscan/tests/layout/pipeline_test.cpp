// The page pipeline on small PDFs built in the test: page order and selection, MediaBox,
// tables among text, the fallback and the page-error rule, extraction mode 2.
#include <gtest/gtest.h>

#include <set>

#include "layout/page_pipeline.h"
#include "pdf_builder.h"
#include "render/markdown.h"

namespace leafscan {
namespace {

using testing::PdfBuilder;
using testing::ref;

// The dictionary carries neither Widths nor Encoding, so a test that passes with it shows that
// text is extracted and spaced without them. Tests that depend on glyph names or widths bring
// their own dictionary.
const char* kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A document with one page per content stream; `boxes` (optional) give each page's MediaBox
// entry text.
std::string document(const std::vector<std::string>& contents,
                     const std::vector<std::string>& boxes = {}, const char* font_dict = kFont) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    // Reserved before it has content because Kids needs page numbers that exist only after the
    // loop. It must also be the second object made: the catalog and each page name it as the
    // literal "2 0 R".
    const int pages = b.reserve();
    const int font = b.add(font_dict);
    std::string kids;
    // Objects 1 to 3 are the catalog, the page list and the font, so content i gets number 4 + 2i
    // and its page 5 + 2i. Two contents give the Kids entry "5 0 R 7 0 R ".
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const int content = b.add_stream(contents[i]);
        // A missing entry and an empty one differ: past the end of `boxes` a page gets the 612 by
        // 792 box, while an empty string leaves it without a MediaBox entry.
        const std::string box = i < boxes.size() ? boxes[i] : "/MediaBox [0 0 612 792]";
        const int page =
            b.add("<< /Type /Page /Parent 2 0 R /Contents " + ref(content) +
                  " /Resources << /Font << /F1 " + ref(font) + " >> >> " + box + " >>");
        kids += ref(page) + " ";
    }
    b.set(pages,
          "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    return b.build(1);
}

// Each call is a text object of its own with an absolute Tm, so a piece's place doesn't depend on
// what was written before it. The text goes unescaped into a PDF literal string, so it must hold
// no backslash and no unpaired parenthesis. std::to_string writes plain decimals, never an
// exponent, which PDF numbers don't allow.
std::string text_at(float x, float y, const std::string& text, float size = 10) {
    return "BT /F1 " + std::to_string(size) + " Tf 1 0 0 1 " + std::to_string(x) + " " +
           std::to_string(y) + " Tm (" + text + ") Tj ET\n";
}

std::string markdown(const PdfDocument& doc) {
    RenderOptions o;
    // With cleanup unset, the expected strings below describe the rendered blocks with no cleanup
    // options applied.
    o.cleanup.reset();
    return render_markdown(doc, o);
}

// The document, its layout on a thread of its own; the same as laid out on the caller's.
PdfDocument parse(const std::string& bytes, PdfOptions options = {}) {
    // Two parsers are opened so that each run starts from a fresh one. This open copies the
    // options and has to come first, because the next one moves them away.
    auto in_turn = pdf_parser_open(bytes, options);
    auto parser = pdf_parser_open(bytes, std::move(options));
    EXPECT_TRUE(parser.ok() && in_turn.ok());
    auto doc = pdf_parser_parse(*parser);
    // EXPECT and not ASSERT, here and above, because gtest's fatal assertions need a function
    // returning void. The error is read only on failure.
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().display());
    // An empty document lets the caller go on to its own checks, which then fail on the page count
    // instead of reading a missing value.
    if (!doc.ok()) return PdfDocument{};
    auto one_thread = pdf_parser_parse(*in_turn, false);
    EXPECT_TRUE(one_thread.ok());
    if (one_thread.ok()) {
        EXPECT_EQ(markdown(*one_thread), markdown(*doc));
        // Blank pages leave no trace in the Markdown, so equal text alone would not show that one
        // run had dropped such a page.
        EXPECT_EQ(one_thread->pages.size(), doc->pages.size());
    }
    return std::move(doc).value();
}

// Pages "p1".."pN", those in `broken` with a Contents that names a missing object.
std::string numbered_pages(int count, const std::set<int>& broken) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = b.reserve();
    const int font = b.add(kFont);
    std::string kids;
    for (int n = 1; n <= count; ++n) {
        std::string label = "p";
        label += std::to_string(n);
        std::string page = "<< /Type /Page /Parent 2 0 R /Contents ";
        // 999 lies far above the numbers in use: 30 pages with two broken make 3 + 28 + 30 = 61
        // objects. A broken page adds no stream, so later numbers shift, and references are
        // therefore taken from what add() returns.
        page +=
            broken.count(n) ? std::string("999 0 R") : ref(b.add_stream(text_at(72, 700, label)));
        page += " /Resources << /Font << /F1 ";
        page += ref(font);
        page += " >> >> >>";
        kids += ref(b.add(page));
        kids += ' ';
    }
    std::string tree = "<< /Type /Pages /Kids [";
    tree += kids;
    tree += "] /Count ";
    tree += std::to_string(count);
    tree += " >>";
    b.set(pages, tree);
    return b.build(1);
}

TEST(Pipeline, HeadingsParagraphsAndMediaBox) {
    // The three lines at 690, 676 and 662 are 14 apart and join into one paragraph. The drop of 62
    // to the line at 600 starts another. The size 20 line becomes the heading over the size 10
    // body.
    const std::string page = text_at(72, 720, "Title", 20) + text_at(72, 690, "first line") +
                             text_at(72, 676, "second line") + text_at(72, 662, "third") +
                             text_at(72, 600, "other para");
    auto doc = parse(document(
        {page, page, page, page},
        {"/MediaBox [0 0 595 842]", "/MediaBox [10 10 620 802]", "", "/MediaBox [0 0 /A 842]"}));
    ASSERT_EQ(doc.pages.size(), 4u);
    EXPECT_EQ(doc.metadata.page_count, 4u);
    std::string expected;
    for (int i = 0; i < 4; ++i)
        expected += "# Title\n\nfirst line second line third\n\nother para\n\n";
    EXPECT_EQ(markdown(doc), expected);
    // The size is the box's upper right corner, not its extent: [10 10 620 802] gives 620 by 802,
    // not 610 by 792. Without a box the page is 612 by 792. A value that isn't a number is
    // replaced alone, so [0 0 /A 842] becomes 612 by 842.
    const std::pair<float, float> sizes[] = {{595, 842}, {620, 802}, {612, 792}, {612, 842}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(doc.pages[i].number, i + 1);
        EXPECT_FLOAT_EQ(doc.pages[i].width, sizes[i].first);
        EXPECT_FLOAT_EQ(doc.pages[i].height, sizes[i].second);
    }
}

// Levels come from the sizes of the whole document: the second page, without the title's
// size, keeps its sections one level below the title.
TEST(Pipeline, HeadingLevelsHoldAcrossPages) {
    const std::string body = text_at(72, 600, "body text") + text_at(72, 586, "more body text") +
                             text_at(72, 572, "and more");
    // Sizes 20, 14 and 12 stand above the body size of 10 and become levels 1, 2 and 3. On the
    // second page 14 is the largest size, so levels worked out page by page would make "Next
    // section" a level 1 heading.
    const std::string first = text_at(72, 720, "Title", 20) + text_at(72, 680, "Section", 14) +
                              text_at(72, 650, "Part", 12) + body;
    const std::string second = text_at(72, 720, "Next section", 14) + body;
    EXPECT_EQ(markdown(parse(document({first, second}))),
              "# Title\n\n## Section\n\n### Part\n\nbody text more body text and more\n\n"
              "## Next section\n\nbody text more body text and more\n\n");
}

TEST(Pipeline, SelectionAndEmptyPages) {
    const std::string bytes =
        document({text_at(72, 700, "one"), "", text_at(72, 700, "   "), text_at(72, 700, "four")});
    PdfOptions o;
    // The list is given out of order, yet the pages come back as 2 and then 4: a selection picks
    // pages and doesn't reorder them. Each page keeps its number from the file.
    o.pages = PageSelection::list({4, 2});
    auto doc = parse(bytes, o);
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_EQ(doc.pages[0].number, 2u);
    EXPECT_TRUE(doc.pages[0].blocks.empty());
    EXPECT_EQ(doc.pages[1].number, 4u);
    // Page 3 shows only spaces. It is still returned as a page, but without blocks, just like page
    // 2 with its empty stream.
    o.pages = PageSelection::range(3, 3);
    doc = parse(bytes, o);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].blocks.empty());
    // The metadata counts the pages of the file, so it stays at 4 although one page was selected.
    EXPECT_EQ(doc.metadata.page_count, 4u);
}

TEST(Pipeline, TableBetweenTextAndNoRepeats) {
    // Text indented off the table's edges, so that its rows are not table-like.
    std::string page = text_at(100, 720, "Above one") + text_at(100, 706, "above two.");
    page += text_at(72, 500, "Name") + text_at(300, 500, "Qty");
    page += text_at(72, 480, "Apple") + text_at(300, 480, "3");
    page += text_at(72, 460, "Pear") + text_at(300, 460, "5");
    page += text_at(100, 300, "Below one") + text_at(100, 286, "below two.");
    auto doc = parse(document({page}));
    // The table stands between the paragraphs by its height on the page, and its cell texts appear
    // in the table alone, not a second time as paragraphs.
    EXPECT_EQ(markdown(doc),
              "Above one above two.\n\n| Name | Qty |\n| --- | --- |\n| Apple | 3 |\n"
              "| Pear | 5 |\n\nBelow one below two.\n\n");
}

TEST(Pipeline, MergeKeepsTablesFirstAtEqualHeight) {
    auto para = [](const char* t) { return Block{new_paragraph_block(t)}; };
    // The number in an item is its height on the page, larger being higher up. Both lists go into
    // the merge already ordered from top to bottom.
    std::vector<PageItem> tables{{500, Block{Table{}}}};
    std::vector<PageItem> texts{{520, para("a")}, {500, para("b")}, {480, para("c")}};
    auto blocks = merge_page_items(tables, texts);
    ASSERT_EQ(blocks.size(), 4u);
    // The merged order is a (520), the table (500), b (500), c (480). At the tie the table goes
    // ahead of the text.
    EXPECT_TRUE(std::holds_alternative<TextBlock>(blocks[0]));
    EXPECT_TRUE(std::holds_alternative<Table>(blocks[1]));
    EXPECT_EQ(std::get<TextBlock>(blocks[2]), new_paragraph_block("b"));

    std::vector<PageItem> items{
        {480, para("c")}, {500, Block{Table{}}}, {520, para("a")}, {500, para("b")}};
    // The same order is asked of one mixed list. The table already stands before "b" in the input,
    // so keeping the input order at equal heights is enough here.
    sort_page_items(items);
    EXPECT_EQ(std::get<TextBlock>(items[0].block), new_paragraph_block("a"));
    EXPECT_TRUE(std::holds_alternative<Table>(items[1].block));
    EXPECT_EQ(std::get<TextBlock>(items[2].block), new_paragraph_block("b"));
}

TEST(Pipeline, TwoColumnsReadColumnByColumn) {
    // Four words per column line: running text, not a table of two columns.
    std::string page;
    std::string left, right;
    for (int i = 0; i < 12; ++i) {
        std::string l, r;
        for (int k = 0; k < 4; ++k) {
            const std::string w = std::to_string(i) + "w" + std::to_string(k);
            l += (k == 0 ? "l" : " l") + w;
            r += (k == 0 ? "r" : " r") + w;
        }
        // Left and right lines alternate in the content stream, so output in stream order would
        // mix the columns. The expected text collects each side apart, and each column's twelve
        // lines form one paragraph.
        page += text_at(72, 700 - 14.0f * i, l);
        page += text_at(330, 700 - 14.0f * i, r);
        left += (left.empty() ? "" : " ") + l;
        right += (right.empty() ? "" : " ") + r;
    }
    auto doc = parse(document({page}));
    EXPECT_EQ(markdown(doc), left + "\n\n" + right + "\n\n");
}

TEST(Pipeline, BrokenContentAndThePageErrorRule) {
    // A page whose Contents names a missing object: its extraction fails.
    PdfBuilder b;
    // The references here are literal numbers that follow the order of the add() calls: catalog 1,
    // page list 2, pages 3 and 4, stream 5, font 6. Inserting or moving a call breaks them. Number
    // 99 is not defined.
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 99 0 R >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> >>");
    b.add_stream(text_at(72, 700, "good page"));
    b.add(kFont);
    const std::string bytes = b.build(1);

    // Opened directly because parse() expects success. Opening succeeds; the broken page shows up
    // only when the pages are parsed.
    auto strict = pdf_parser_open(bytes, PdfOptions{});
    ASSERT_TRUE(strict.ok());
    auto failed = pdf_parser_parse(*strict);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), PdfError::Kind::Parse);

    PdfOptions skip;
    skip.skip_failed_pages = true;
    auto doc = parse(bytes, skip);
    // The failed page keeps its place as a page without blocks, so the page after it doesn't move
    // up.
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_TRUE(doc.pages[0].blocks.empty());
    EXPECT_EQ(markdown(doc), "good page\n\n");
}

// With the layout on a thread of its own, the run still ends at the first page that fails or
// finds the import cancelled, whatever was read ahead.
TEST(Pipeline, ReadingAheadEndsWhereTheFirstPageEnds) {
    const std::string bytes = numbered_pages(30, {7, 20});
    for (const bool pipelined : {true, false}) {
        SCOPED_TRACE(pipelined ? "pipelined" : "one thread");
        auto strict = pdf_parser_open(bytes, PdfOptions{});
        ASSERT_TRUE(strict.ok());
        // Both modes must give the same kind of error, so reading ahead may not change how the run
        // ends.
        auto failed = pdf_parser_parse(*strict, pipelined);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().kind(), PdfError::Kind::Parse);

        PdfOptions skip;
        skip.skip_failed_pages = true;
        auto lenient = pdf_parser_open(bytes, skip);
        ASSERT_TRUE(lenient.ok());
        auto doc = pdf_parser_parse(*lenient, pipelined);
        ASSERT_TRUE(doc.ok());
        ASSERT_EQ(doc->pages.size(), 30u);
        for (std::size_t i = 0; i < doc->pages.size(); ++i) {
            const PdfPage& page = doc->pages[i];
            EXPECT_EQ(page.number, i + 1);
            // Comparing the two conditions checks both directions at once: pages 7 and 20 are
            // empty, and the other 28 are not.
            EXPECT_EQ(page.blocks.empty(), page.number == 7 || page.number == 20) << page.number;
        }

        // Declared before the options and the parser that hold the lambda, so the counter it
        // refers to outlives them. It starts again at 0 for each mode.
        int asked = 0;
        PdfOptions cancel;
        // Calls 1 to 5 answer false and the sixth answers true, since 6 > 5. The count checked at
        // the end also shows that nobody asks again after that, although further pages may have
        // been read ahead.
        cancel.cancelled = [&] { return ++asked > 5; };
        auto cancelled = pdf_parser_open(bytes, cancel);
        ASSERT_TRUE(cancelled.ok());
        auto stopped = pdf_parser_parse(*cancelled, pipelined);
        ASSERT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.error().kind(), PdfError::Kind::Cancelled);
        EXPECT_EQ(asked, 6);  // before the broken page 7
    }
}

TEST(Pipeline, WordBrokenAcrossAPageBreak) {
    struct Case {
        const char* why;
        std::string second_page;
        const char* expected;
    };
    // The first page ends at height 100 with "per-" and the second opens at 720. In lower case,
    // "ceptual" completes the word: the hyphen goes and the two paragraphs become one. The table
    // case also opens with "ceptual", so only its being a cell keeps it apart.
    const Case cases[] = {
        {"a paragraph going on in lower case", text_at(72, 720, "ceptual system is slow."),
         "the perceptual system is slow.\n\n"},
        {"a capital after the break is another paragraph", text_at(72, 720, "Next one."),
         "the per-\n\nNext one.\n\n"},
        {"a table is never joined onto",
         text_at(72, 720, "ceptual") + text_at(300, 720, "x") + text_at(72, 706, "b") +
             text_at(300, 706, "y"),
         "the per-\n\n| ceptual | x |\n| --- | --- |\n| b | y |\n\n"},
    };
    for (const Case& c : cases) {
        const auto doc = parse(document({text_at(72, 100, "the per-"), c.second_page}));
        EXPECT_EQ(markdown(doc), c.expected) << c.why;
    }
}

TEST(Pipeline, PageWithoutContentsIsBlank) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // A page with no Contents entry is valid and blank, unlike one whose Contents names a missing
    // object. The default options are used here, so an error on this page would end the parse.
    b.add("<< /Type /Page /Parent 2 0 R >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> >>");
    b.add_stream(text_at(72, 700, "after the blank page"));
    b.add(kFont);
    auto doc = parse(b.build(1), PdfOptions{});
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_TRUE(doc.pages[0].blocks.empty());
    EXPECT_EQ(markdown(doc), "after the blank page\n\n");
}

TEST(Pipeline, ExtractionModeTwoUsesTheFallbackOnly) {
    std::string page =
        text_at(72, 720, "Big", 24) + text_at(72, 690, "line one") + text_at(72, 676, "line two");
    page += text_at(72, 500, "A") + text_at(300, 500, "B") + text_at(72, 480, "C") +
            text_at(300, 480, "D");
    PdfOptions o;
    o.extraction_mode = 2;
    auto doc = parse(document({page}), o);
    ASSERT_EQ(doc.pages.size(), 1u);
    ASSERT_EQ(doc.pages[0].blocks.size(), 1u);
    // The size 24 line makes no heading and the two-by-two grid makes no table. One paragraph
    // holds the page, with a newline between rows and a space between the pieces of a row. The
    // block is compared directly, so the newlines are seen before any rendering.
    EXPECT_EQ(std::get<TextBlock>(doc.pages[0].blocks[0]),
              new_paragraph_block("Big\nline one\nline two\nA B\nC D"));
    EXPECT_TRUE(doc.images.empty());
}

TEST(Pipeline, EmptyPageTree) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [] /Count 0 >>");
    // An empty Kids list is a valid document with no pages, so the parse succeeds. A page list
    // that can't be followed is an error instead.
    auto doc = parse(b.build(1));
    EXPECT_TRUE(doc.pages.empty());
    EXPECT_EQ(doc.metadata.page_count, 0u);
}

TEST(Pipeline, GlyphNamesWidthsAndLineOrder) {
    // A font without a ToUnicode map: its glyph names give the text (ligature, bullet,
    // uniXXXX), its Widths the advances that join the glyphs shown one by one.
    const char* font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 1 /LastChar 3"
        " /Widths [556 350 444] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding"
        " /Differences [1 /fi /bullet /uni00E9] >> >>";
    // The C++ escapes put the raw bytes 2, 1 and 3 into the PDF strings, which Differences maps to
    // the bullet, "fi" and U+00E9. At size 10 the width 556 advances 5.56, just the Td move from
    // "fi" to "rst", so the two join as "first".
    std::string page = "BT /F1 10 Tf 72 700 Td (\002) Tj 10 0 Td (\001) Tj 5.56 0 Td (rst) Tj";
    // "caf\351" set glyph by glyph with Td moves that match the advances: one word.
    page += " 20 0 Td (caf\003) Tj ET\n";
    // A bold run inside a sentence stays in it: "was 2.31 million a year earlier".
    const std::string second =
        "BT /F1 10 Tf 72 680 Td (was ) Tj ET BT /F2 10 Tf 92 680 Td (2.31 million) Tj ET"
        " BT /F1 10 Tf 150 680 Td (a year earlier) Tj ET\n";
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int pages = b.reserve();
    const int f1 = b.add(font);
    const int f2 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
    std::string kids;
    for (const std::string& content : {page, second}) {
        const int stream = b.add_stream(content);
        kids += ref(b.add("<< /Type /Page /Parent 2 0 R /Contents " + ref(stream) +
                          " /Resources << /Font << /F1 " + ref(f1) + " /F2 " + ref(f2) +
                          " >> >> /MediaBox [0 0 612 792] >>")) +
                " ";
    }
    b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
    auto doc = parse(b.build(1));
    // The bullet glyph turns the first line into a list item and is replaced by the Markdown
    // marker. The bold run leaves no asterisks in the second line.
    EXPECT_EQ(markdown(doc), "- first caf\u00E9\n\nwas 2.31 million a year earlier\n\n");
}

TEST(Pipeline, PageListLoopIsAnError) {
    // The page list names itself: no page can be read, which is damage, not an empty file.
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
    auto parser = pdf_parser_open(b.build(1), PdfOptions{});
    ASSERT_TRUE(parser.ok());
    auto doc = pdf_parser_parse(*parser);
    ASSERT_FALSE(doc.ok());
    // The kind differs from the Parse error of a page whose content is missing, and Count claims a
    // page, so the result may not pass for an empty document.
    EXPECT_EQ(doc.error().kind(), PdfError::Kind::CorruptedStructure);
}

}  // namespace
}  // namespace leafscan
