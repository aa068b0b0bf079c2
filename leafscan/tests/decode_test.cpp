/*
 * Builds small PDFs in memory and checks what the backend reads from a page: decoded strings, font
 * lists, content bytes and single dictionary entries. The builder numbers objects from 1 in the
 * order they are added, so literal references such as 4 0 R depend on that order. The finished
 * bytes go through open_ok to a parser, whose backend is then asked about the page. Expected text
 * is UTF-8, often written as byte escapes.
 */
#include <gtest/gtest.h>

#include "pdf_builder.h"

namespace leafscan {
namespace {

using namespace std::string_literals;
using testing::OnePage;
using testing::open_ok;
using testing::PdfBuilder;
using testing::ref;

// Wraps a bfchar block in a small ToUnicode CMap. The codespace range from 00 to FF makes codes
// one byte long, so the string 01 02 is two codes and not the single code 0102.
std::string cmap(const std::string& body) {
    return "/CIDInit /ProcSet findresource begin\nbegincmap\n1 begincodespacerange\n<00> <FF>\n"
           "endcodespacerange\n" +
           body + "\nendcmap\n";
}

// Fonts F1..F11 of one page, each showing one rule of the first two decoding stages.
class DecodeStagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        // Takes number 3 now, because the page tree already names 3 0 R, while the page dictionary
        // needs font numbers that do not exist yet. It is filled in last.
        const int page = b.reserve();
        b.add_stream("BT ET");
        const int tu_x = b.add_stream(cmap("beginbfchar\n<41> <0058>\nendbfchar"));
        // Two pairs on one line tell the two map readers apart: for the bytes 01 02 the reader's
        // map gives AB (F3), the backend's own map gives A (F5).
        const int tu_two_pairs =
            b.add_stream(cmap("beginbfchar\n<01> <0041> <02> <0042>\nendbfchar"));
        const int tu_none = b.add_stream(cmap("beginbfchar\n<7F> <0041>\nendbfchar"));
        // The second line has names where hex strings belong. The reader's parse fails on it,
        // while the own map still gets A for 01.
        const int tu_reader_fails =
            b.add_stream(cmap("beginbfchar\n<01> <0041>\n<02> /x /y\nendbfchar"));
        const std::string diff = "<< /Type /Encoding /Differences [65 /B] >>";
        // The position in this list gives the font its name: index 0 becomes F1, index 10 becomes
        // F11. Add new fonts at the end, or the cases below will point at the wrong ones.
        const std::vector<std::string> fonts = {
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
            "/ToUnicode " +
                ref(tu_x) + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Times /Encoding " + diff + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Times /Encoding " + diff + " /ToUnicode " +
                ref(tu_two_pairs) + " >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /CID /Encoding /Identity-H >>",
            "<< /Subtype /Type1 /BaseFont /NoType /ToUnicode " + ref(tu_two_pairs) + " >>",
            "<< /Subtype /Type1 /BaseFont /NoType /ToUnicode " + ref(tu_none) + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding /PDFDocEncoding >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /UniGB-UCS2-H >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /GBK-EUC-H >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode " +
                ref(tu_reader_fails) + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding /MacRomanEncoding >>",
        };
        std::string refs;
        for (size_t i = 0; i < fonts.size(); ++i) {
            refs += "/F" + std::to_string(i + 1) + " " + ref(b.add(fonts[i])) + " ";
        }
        b.set(page, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << " + refs +
                        ">> >> >>");
        m_parser.emplace(open_ok(b.build(1)));
        m_page = testing::first_page(*m_parser);
    }

    std::string decode(const std::string& font, const std::string& bytes) {
        return m_parser->backend().decode_text(m_page, font, bytes);
    }

    std::optional<PdfParser> m_parser;
    ObjectRef m_page;
};

TEST_F(DecodeStagesTest, Precedence) {
    struct Case {
        const char* why;
        std::string font, bytes, text;
    };
    // Byte 80 under WinAnsiEncoding is the euro sign, E2 82 AC in UTF-8; the apostrophe, 27, under
    // StandardEncoding is the right quote, E2 80 99. Strings with a zero byte carry the s suffix,
    // because a plain literal would end at that byte. The last row splits its literal after 01,
    // since a hex escape takes in the hex digits that follow and would swallow the A.
    const Case cases[] = {
        {"named encoding beats ToUnicode", "F1", "A\x80", "A\xE2\x82\xAC"},
        {"Differences ignored, StandardEncoding", "F2", "A'", "A\xE2\x80\x99"},
        {"Differences with ToUnicode: reader map, both pairs", "F3", "\x01\x02", "AB"},
        {"Identity-H without ToUnicode: raw UTF-8", "F4", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"Identity-H without ToUnicode: raw Latin-1", "F4", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"no /Type: own map, first pair of a line only", "F5", "\x01\x02", "A"},
        {"own map decodes nothing: raw bytes", "F6", "\x01", "\x01"},
        {"PDFDocEncoding table", "F7", "\x18\xA0", "\xCB\x98\xE2\x82\xAC"},
        {"UniGB-UCS2-H reads UTF-16BE", "F8", "\x4E\x2D", "\xE4\xB8\xAD"},
        {"other named CMap fails to raw", "F9", "ab", "ab"},
        {"reader parse fails: own map", "F10", "\x01", "A"},
        {"MacRoman table", "F11", "\x8E", "\xC3\xA9"},
        {"unknown font: raw", "F99", "plain", "plain"},
        {"raw UTF-16 with BOM", "F99", "\xFE\xFF\x00H\x00i"s, "Hi"},
        {"raw UTF-16 unpaired surrogate", "F99", "\xFE\xFF\xD8\x00"s, ""},
        {"raw Latin-1", "F99", "\xE9", "\xC3\xA9"},
        {"empty", "F99", "", ""},
        {"table drops codes without a character", "F1",
         "\x01"
         "A\x81",
         "A\xE2\x80\xA2"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.font, c.bytes), c.text) << c.why;
    // Cached maps give the same answers the second time.
    EXPECT_EQ(decode("F5", "\x01\x02"), "A");
    EXPECT_EQ(decode("F6", "\x01"), "\x01");
}

// A page's fonts read ahead show every string as the backend shows it on that page: each
// decoding stage, fonts not found, and fonts reached only through an ancestor.
void expect_read_ahead_as_backend(const PdfParser& parser, ObjectRef page) {
    // The ASSERT lines return from this helper alone and not from the test that called it, so code
    // placed after a call must not rely on their success.
    const auto ahead = parser.backend().fonts_read_ahead(page);
    ASSERT_TRUE(ahead);
    const std::string strings[] = {"A\x80",        "\x01\x02", "caf\xC3\xA9",         "\x18\xA0",
                                   "\x4E\x2D\x8E", "",         "\xFE\xFF\x00H\x00i"s, "a b"};
    // Runs F0 to F11 and then F99: 13 names with 8 strings, 104 comparisons. DecodeStagesTest has
    // no F0 and neither document has F99, which covers the fonts not found.
    for (int f = 0; f <= 12; ++f) {
        const std::string font = f == 12 ? "F99" : "F" + std::to_string(f);
        for (const std::string& bytes : strings) {
            SCOPED_TRACE(font + " " + bytes);
            float space = 0.0f, ahead_space = 0.0f;
            const auto shown = parser.backend().show_text(page, font, bytes, space);
            const auto shown_ahead = ahead->show_text(font, bytes, ahead_space);
            ASSERT_EQ(shown_ahead.size(), shown.size());
            for (std::size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown_ahead[i].text, shown[i].text);
                EXPECT_EQ(shown_ahead[i].width, shown[i].width);
                EXPECT_EQ(shown_ahead[i].word_space, shown[i].word_space);
            }
            EXPECT_EQ(ahead_space, space);
        }
    }
}

TEST_F(DecodeStagesTest, FontsReadAheadShowAsTheBackend) {
    expect_read_ahead_as_backend(*m_parser, m_page);
}

// The page itself has F0 and F5, the parent F1 to F4. F0 names a missing object, F2 is a direct
// dictionary, F3 leads to a string and F4 has no /Type. No result is spelled out: both paths just
// have to agree.
TEST(PageFontsTest, FontsReadAheadThroughAncestors) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add(
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R "
        "/F2 << /Type /Font /BaseFont /Direct >> /F3 6 0 R /F4 7 0 R >> >> >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 8 0 R >>");
    b.add_stream("");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add("(not a dictionary)");
    b.add("<< /Subtype /Type0 /ToUnicode 9 0 R >>");
    b.add("<< /Font << /F0 99 0 R /F5 5 0 R >> >>");
    b.add_stream(cmap("beginbfchar\n<01> <0041>\nendbfchar"));
    const auto parser = open_ok(b.build(1));
    expect_read_ahead_as_backend(parser, testing::first_page(parser));
}

TEST(PageFontsTest, OwnResourcesSortedByName) {
    OnePage p;
    // A BaseFont that is a string and not a name is reported as Unknown. In the third font, #FF in
    // a PDF name stands for the byte FF, which is not valid UTF-8 and comes out as U+FFFD, EF BF
    // BD.
    p.fonts = {"<< /Type /Font /BaseFont /Helvetica >>", "<< /Type /Font /BaseFont (NotAName) >>",
               "<< /Type /Font /BaseFont /Bad#FFName >>"};
    const auto parser = open_ok(p.build());
    auto fonts = parser.backend().page_fonts(testing::first_page(parser));
    ASSERT_TRUE(fonts.ok());
    EXPECT_EQ(*fonts, (std::vector<PageFont>{
                          {"F1", "Helvetica"}, {"F2", "Unknown"}, {"F3", "Bad\xEF\xBF\xBDName"}}));
}

// Both levels define F1, as Helvetica on the page and Times on the parent. The page's entry must
// win, while the parent's F2 is still added.
TEST(PageFontsTest, InheritedThroughIndirectResourcesNearestFirst) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 5 0 R >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> >>");
    b.add_stream("");
    b.add("<< /Font << /F1 7 0 R /F2 8 0 R >> >>");
    b.add("<< /Type /Font /BaseFont /Helvetica >>");
    b.add("<< /Type /Font /BaseFont /Times >>");
    b.add("<< /Type /Font /BaseFont /Courier >>");
    const auto parser = open_ok(b.build(1));
    auto fonts = parser.backend().page_fonts(testing::first_page(parser));
    ASSERT_TRUE(fonts.ok());
    EXPECT_EQ(*fonts, (std::vector<PageFont>{{"F1", "Helvetica"}, {"F2", "Courier"}}));
}

// A parent's direct Resources are invisible to the reader: the backend's own walk finds the
// fonts given by reference, and their strings decode through the raw-bytes stage.
TEST(PageFontsTest, AncestorDirectResourcesByOwnWalk) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    // F2 is a direct dictionary and F3 leads to a string. Neither is in the expected list, which
    // holds just F1, a reference to a font dictionary.
    b.add(
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R "
        "/F2 << /Type /Font /BaseFont /Direct >> /F3 6 0 R >> >> >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    b.add_stream("");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add("(not a dictionary)");
    const auto parser = open_ok(b.build(1));
    const ObjectRef page = testing::first_page(parser);
    auto fonts = parser.backend().page_fonts(page);
    ASSERT_TRUE(fonts.ok());
    EXPECT_EQ(*fonts, (std::vector<PageFont>{{"F1", "Helvetica"}}));
    // WinAnsiEncoding would make 80 the euro sign. The expected C2 80 is U+0080, the byte read as
    // Latin-1, so the font is listed although its encoding plays no part here.
    EXPECT_EQ(parser.backend().decode_text(page, "F1", "\x80"), "\xC2\x80");
}

TEST(PageFontsTest, MissingReferenceDiscardsThatAncestor) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F0 8 0 R >> >> >>");
    b.add("<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>");
    b.add_stream("");
    // F1 would resolve to Helvetica, but F2 names the missing object 99, and that drops the fonts
    // of this whole node. The walk goes on through /Parent to object 2 and ends with F0, Courier.
    b.add(
        "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Resources << /Font << "
        "/F1 6 0 R /F2 99 0 R >> >> >>");
    b.add("<< /Type /Font /BaseFont /Helvetica >>");
    b.add("<< /Type /Font /BaseFont /Times >>");
    b.add("<< /Type /Font /BaseFont /Courier >>");
    const auto parser = open_ok(b.build(1));
    auto fonts = parser.backend().page_fonts(ObjectRef{3, 0});
    ASSERT_TRUE(fonts.ok());
    EXPECT_EQ(*fonts, (std::vector<PageFont>{{"F0", "Courier"}}));
}

TEST(PageContentTest, Cases) {
    struct Case {
        const char* why;
        std::string contents;  // the page's /Contents value
        std::optional<std::string> bytes;
        std::string error;
    };
    // In an array a space follows each stream that is read, the last one too, so AAA and BBB give
    // 8 characters. The catalog, 1 0 R, is skipped inside an array, but a dictionary as the sole
    // value of /Contents, 9 0 R, is an error.
    const Case cases[] = {
        {"array joins with spaces", "[5 0 R 6 0 R]", "AAA BBB ", ""},
        {"single stream, no space", "5 0 R", "AAA", ""},
        {"skips non-references, missing objects and non-streams", "[5 0 R 1 0 R 99 0 R (x) 6 0 R]",
         "AAA BBB ", ""},
        {"empty array", "[]", "", ""},
        {"direct null, as if absent: a blank page", "null", "", ""},
        {"filter decoded", "7 0 R", "BT ET", ""},
        {"undecodable filter gives the stored bytes", "8 0 R", "not zlib data", ""},
        {"reference to a dictionary", "9 0 R", std::nullopt,
         "PDF parsing error: Invalid content stream"},
        {"reference to a missing object", "99 0 R", std::nullopt,
         "PDF parsing error: Invalid content stream"},
        {"a direct name", "/Foo", std::nullopt, "PDF parsing error: Invalid content stream"},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add("<< /Type /Page /Parent 2 0 R /Contents " + c.contents + " >>");
        // Holds number 4, so that the streams below become 5 to 8 and the last dictionary 9, as
        // the cases expect.
        b.add("<< >>");
        b.add_stream("AAA");
        b.add_stream("BBB");
        b.add_stream("42542045 54>", "/Filter /ASCIIHexDecode ");
        b.add_stream("not zlib data", "/Filter /FlateDecode ");
        b.add("<< /Type /Whatever >>");
        const auto parser = open_ok(b.build(1));
        auto r = parser.backend().page_content(ObjectRef{3, 0});
        if (c.bytes) {
            ASSERT_TRUE(r.ok()) << c.why << ": " << r.error().display();
            EXPECT_EQ(*r, *c.bytes) << c.why;
        } else {
            ASSERT_FALSE(r.ok()) << c.why;
            EXPECT_EQ(r.error().display(), c.error) << c.why;
        }
    }
}

TEST(PageContentTest, MissingContentsOrPage) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R >>");
    const auto parser = open_ok(b.build(1));
    // A page without Contents is a blank page.
    auto r = parser.backend().page_content(ObjectRef{3, 0});
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(*r, "");
    // No object 42 exists, which is a parse error for content and fonts alike. Page 3 exists
    // without Resources, so its font list is a success with nothing in it.
    auto missing = parser.backend().page_content(ObjectRef{42, 0});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), PdfError::Kind::Parse);
    auto fonts = parser.backend().page_fonts(ObjectRef{42, 0});
    ASSERT_FALSE(fonts.ok());
    EXPECT_EQ(fonts.error().kind(), PdfError::Kind::Parse);
    auto no_fonts = parser.backend().page_fonts(ObjectRef{3, 0});
    ASSERT_TRUE(no_fonts.ok());
    EXPECT_TRUE(no_fonts->empty());
}

// Rotate stands on the parent alone and must come back empty: page_entry does not climb the page
// tree for it.
TEST(PageEntryTest, OwnEntriesOnly) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [10 10 620.5 802] /CropBox 4 0 R >>");
    b.add("[0 0 1 1]");
    const auto parser = open_ok(b.build(1));
    const ObjectRef page{3, 0};
    auto box = parser.backend().page_entry(page, "MediaBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, Operand::array({Operand::integer(10), Operand::integer(10),
                                    Operand::real(620.5f), Operand::integer(802)}));
    // CropBox refers to an array. The reference is reported as other() and not followed, which
    // still differs from an absent entry.
    EXPECT_EQ(parser.backend().page_entry(page, "CropBox"), Operand::other());
    EXPECT_FALSE(parser.backend().page_entry(page, "Rotate"));
    EXPECT_FALSE(parser.backend().page_entry(ObjectRef{9, 0}, "MediaBox"));
}

}  // namespace
}  // namespace leafscan
