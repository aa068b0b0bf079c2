// Hostile input: each case ends in a value or a PdfError, quickly and in bounded memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "parser/limits.h"
#include "parser/metadata.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

using namespace std::string_literals;

using testing::open_ok;
using testing::PdfBuilder;
using testing::ref;

// A font without /Type goes straight to the backend's own ToUnicode reading.
std::string pdf_with_to_unicode(const std::string& cmap_text) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
    b.add_stream("BT ET");
    b.add("<< /Subtype /Type0 /ToUnicode 6 0 R >>");
    b.add_stream(cmap_text);
    return b.build(1);
}

// Wide bfrange lines are clamped to the codes a decode can form: thousands of full-width
// ranges parse at once.
TEST(PathologicalTest, WideToUnicodeRanges) {
    std::string cmap = "begincodespacerange <0000> <FFFF> endcodespacerange\nbeginbfrange\n";
    for (int i = 0; i < 20000; ++i) cmap += "<00000000> <FFFFFFFF> <0041>\n";
    cmap += "endbfrange\n";
    const auto parser = open_ok(pdf_with_to_unicode(cmap));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(parser.backend().decode_text(ObjectRef{3, 0}, "F1", "\x00\x01\x00\x02\x00\x03"s),
              "BCD");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(PathologicalTest, ToUnicodeOverItsCapCountsAsNoMap) {
    std::string cmap = "beginbfchar\n<01> <0041>\nendbfchar\n";
    cmap += "%" + std::string(detail::kToUnicodeCap, 'x') + "\n";
    const auto parser = open_ok(pdf_with_to_unicode(cmap));
    EXPECT_EQ(parser.backend().decode_text(ObjectRef{3, 0}, "F1", "\x01"), "\x01");
}

// The same stream listed many times in Contents cannot push a page past its cap.
TEST(PathologicalTest, RepeatedContentStreamsAreCapped) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string contents = "[";
    for (int i = 0; i < 200; ++i) contents += "4 0 R ";
    b.add("<< /Type /Page /Parent 2 0 R /Contents " + contents + "] >>");
    b.add_stream(std::string(1 << 20, ' '));
    const auto parser = open_ok(b.build(1));
    auto content = parser.backend().page_content(ObjectRef{3, 0});
    ASSERT_TRUE(content.ok());
    EXPECT_LE(content->size(), detail::kPageContentCap);
    EXPECT_GE(content->size(), detail::kPageContentCap - (2u << 20));
}

TEST(PathologicalTest, DeeplyNestedObjects) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /MediaBox " + std::string(20000, '[') +
          std::string(20000, ']') + " /Resources << /Font << /F1 5 0 R >> >> >>");
    b.add_stream(std::string(30000, '[') + " (x) Tj");
    b.add("<< /Type /Font /Encoding " + std::string(20000, '[') + std::string(20000, ']') + " >>");
    // The file opens; what is nested past the object reader's limit reads as damaged.
    auto opened = pdf_parser_open(b.build(1), PdfOptions{});
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    const auto& backend = opened->backend();
    ASSERT_EQ(backend.pages().size(), 1u);
    for (const auto& [n, page] : backend.pages()) {
        EXPECT_FALSE(backend.page_entry(page, "MediaBox"));
        EXPECT_FALSE(backend.page_fonts(page).ok());
        EXPECT_FALSE(backend.page_content(page).ok());
        (void)backend.decode_text(page, "F1", "x");
    }
}

TEST(PathologicalTest, AbsurdNumbersInObjects) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1e44 " + std::string(400, '9') +
          ".5] /Contents 4 0 R >>");
    b.add_stream("BT 1e44 NaN " + std::string(60, '9') + ".0 0 Td (x) Tj ET");
    const auto parser = open_ok(b.build(1));
    (void)parser.backend().page_entry(ObjectRef{3, 0}, "MediaBox");
    auto content = parser.backend().page_content(ObjectRef{3, 0});
    ASSERT_TRUE(content.ok());
    auto ops = parser.backend().content_operations(*content);
    ASSERT_TRUE(ops.ok());
    // "1e44" and "NaN" are no PDF numbers: they read as operators.
    ASSERT_EQ(ops->size(), 6u);
    EXPECT_EQ(ops->at(3).op, "Td");
    EXPECT_TRUE(std::isinf(*ops->at(3).operands.at(0).as_real()));
}

// A CID font's /W entries whose code or width does not fit are skipped like other malformed
// entries; the entries after them still count. Codes 0..2 read through a one-byte ToUnicode map.
TEST(PathologicalTest, WidthsOutOfRange) {
    const std::string huge = "100000000000000000000.0";    // 1e20: no 32-bit code
    const std::string inf = std::string(400, '9') + ".0";  // past a float
    struct Case {
        const char* why;
        std::string w;
        std::vector<float> widths;  // of codes 0, 1, 2
        std::string dw = "500";
    };
    const Case cases[] = {
        {"code 1e20, list", "[" + huge + " [700] 1 [600]]", {0.5f, 0.6f, 0.5f}},
        {"code past a float, list", "[" + inf + " [700] 1 [600]]", {0.5f, 0.6f, 0.5f}},
        {"code 2^32, list", "[4294967296 [700] 2 [300]]", {0.5f, 0.5f, 0.3f}},
        {"code 1e20, range", "[" + huge + " " + huge + " 700 1 1 600]", {0.5f, 0.6f, 0.5f}},
        {"last code 1e20", "[0 " + huge + " 700 2 2 300]", {0.5f, 0.5f, 0.3f}},
        {"width past a float, range", "[0 1 " + inf + " 2 2 300]", {0.5f, 0.5f, 0.3f}},
        {"width past a float, list", "[0 [" + inf + " 600]]", {0.5f, 0.6f, 0.5f}},
        {"default width past a float", "[1 [600]]", {1.0f, 0.6f, 1.0f}, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PdfBuilder b;
        testing::OnePage page;
        page.fonts = {
            "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Custom "
            "/DescendantFonts [7 0 R] /ToUnicode 6 0 R >>"};
        page.build(b);  // objects 1 to 5
        b.add_stream(
            "begincodespacerange <00> <FF> endcodespacerange\n"
            "beginbfrange <00> <02> <0041> endbfrange\n");
        b.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW " + c.dw + " /W " + c.w +
              " >>");
        const auto parser = open_ok(b.build(1));
        float space = 0.0f;
        const auto glyphs =
            parser.backend().show_text(ObjectRef{3, 0}, "F1", "\x00\x01\x02"s, space);
        ASSERT_EQ(glyphs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(glyphs[i].text, std::string(1, static_cast<char>('A' + i)));
            EXPECT_FLOAT_EQ(glyphs[i].width, c.widths[i]) << "code " << i;
        }
    }
}

TEST(PathologicalTest, PageTreeLoop) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>");
    auto opened = pdf_parser_open(b.build(1), PdfOptions{});
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    EXPECT_TRUE(opened->backend().pages().empty());
    EXPECT_EQ(read_metadata(*opened).page_count, 0u);
    (void)read_outline(*opened);
    EXPECT_TRUE(extract_images(*opened).empty());
}

}  // namespace
}  // namespace leafscan
