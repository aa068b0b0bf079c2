/*
 * Pins the values other code builds on: error texts, page selection, option defaults, fresh
 * document blocks and operand access. The tests build these values directly and open no PDF, so a
 * failure here points at the types themselves and not at parsing.
 */
#include <gtest/gtest.h>

#include "leafscan/error.h"
#include "leafscan/options.h"
#include "model/backend.h"
#include "model/document.h"

namespace leafscan {
namespace {

// Texts are compared in full, so a changed prefix or word fails. `other` adds no prefix, and
// page_out_of_range takes the page first and the page count second.
TEST(PdfErrorTest, DisplayTexts) {
    const std::pair<PdfError, std::string> cases[] = {
        {PdfError::io("No such file or directory"), "I/O error: No such file or directory"},
        {PdfError::unknown_format(), "Unknown file format: not a valid PDF"},
        {PdfError::unsupported_version("3.0"), "Unsupported PDF version: 3.0"},
        {PdfError::parse("bad xref"), "PDF parsing error: bad xref"},
        {PdfError::encrypted(), "Document is encrypted"},
        {PdfError::invalid_password(), "Invalid password"},
        {PdfError::corrupted_structure("x"), "Corrupted PDF structure: x"},
        {PdfError::missing_object("5 0 R"), "Missing required object: 5 0 R"},
        {PdfError::font_decoding("x"), "Font decoding error: x"},
        {PdfError::image_extraction("x"), "Image extraction error: x"},
        {PdfError::rendering("x"), "Rendering error: x"},
        {PdfError::text_extraction("x"), "Text extraction error: x"},
        {PdfError::page_out_of_range(9, 4), "Page 9 is out of range (document has 4 pages)"},
        {PdfError::invalid_page_range("5-2"), "Invalid page range: 5-2"},
        {PdfError::resource_not_found("F1"), "Resource not found: F1"},
        {PdfError::encoding("x"), "Encoding error: x"},
        {PdfError::other("just this"), "just this"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
    // An error code is shown through its system message, behind the same prefix as a plain string.
    EXPECT_EQ(PdfError::io(std::make_error_code(std::errc::permission_denied)).display(),
              "I/O error: Permission denied");
}

TEST(PageSelectionTest, Contains) {
    struct Case {
        PageSelection selection;
        std::vector<std::uint32_t> in, out;
    };
    // Ranges include both ends, and a reversed one such as 5 to 3 holds nothing. Order and
    // duplicates in a list do not matter, and an empty list selects no page, unlike all(), which
    // even accepts 0.
    const Case cases[] = {
        {PageSelection::all(), {0, 1, 2, 4000000000u}, {}},
        {PageSelection::range(3, 5), {3, 4, 5}, {2, 6, 0}},
        {PageSelection::range(5, 3), {}, {3, 4, 5}},
        {PageSelection::list({7, 2, 7}), {2, 7}, {1, 3, 6, 8}},
        {PageSelection::list({}), {}, {1}},
    };
    for (const auto& c : cases) {
        for (auto n : c.in) EXPECT_TRUE(page_selection_contains(c.selection, n)) << n;
        for (auto n : c.out) EXPECT_FALSE(page_selection_contains(c.selection, n)) << n;
    }
}

TEST(OptionsTest, DefaultsAreTheImportValues) {
    PdfOptions o;
    EXPECT_FALSE(o.password);
    EXPECT_EQ(o.pages, PageSelection::all());
    EXPECT_FALSE(o.skip_failed_pages);
    EXPECT_TRUE(o.extract_images);
    EXPECT_EQ(o.extraction_mode, 0);
    RenderOptions r;
    // Has to be an ASSERT: the lines below dereference `cleanup`, which may be empty.
    ASSERT_TRUE(r.cleanup);
    EXPECT_FALSE(r.cleanup->remove_private_use);
    EXPECT_TRUE(r.cleanup->keep_front_matter);
    EXPECT_EQ(r.cleanup->max_newlines, 2);
    EXPECT_EQ(r.bullet, U'-');
    EXPECT_EQ(r.max_heading_level, 6);
    EXPECT_TRUE(r.escape_markdown);
    EXPECT_FALSE(r.html_tables);
}

TEST(DocumentModelTest, Constructors) {
    const TextBlock p = new_paragraph_block("text");
    ASSERT_EQ(p.runs.size(), 1u);
    EXPECT_EQ(std::get<TextRun>(p.runs[0]), TextRun{"text"});
    EXPECT_FALSE(p.list);
    EXPECT_FALSE(p.heading_level);
    const TextBlock h = new_heading_block("text", 3);
    // Both constructors wrap the text in one run; the heading differs by its level.
    EXPECT_EQ(h.runs, p.runs);
    EXPECT_EQ(h.heading_level, 3);
    EXPECT_EQ(PdfPage{}.width, 612.0f);
    EXPECT_EQ(PdfPage{}.height, 792.0f);
    EXPECT_EQ(Cell{}.rowspan, 1);
    EXPECT_EQ(Cell{}.colspan, 1);
    EXPECT_FALSE(ListInfo{}.number);
}

// Accessors do not convert between kinds: a name gives no number and a null string pointer. Kind
// also counts in comparison, so name "x" and string "x" differ.
TEST(OperandTest, KindsAndNumbers) {
    EXPECT_EQ(Operand::integer(-3).as_number(), -3.0f);
    EXPECT_EQ(Operand::real(1.5f).as_number(), 1.5f);
    EXPECT_FALSE(Operand::name("F1").as_number());
    EXPECT_EQ(*Operand::name("F1").as_name(), "F1");
    EXPECT_EQ(Operand::name("F1").as_string(), nullptr);
    EXPECT_EQ(*Operand::string("ab").as_string(), "ab");
    EXPECT_EQ(Operand().kind(), Operand::Kind::Other);
    EXPECT_NE(Operand::name("x"), Operand::string("x"));
    // An element of kind Other keeps its place, so the array's size is still 2.
    const auto arr = Operand::array({Operand::integer(1), Operand::other()});
    ASSERT_TRUE(arr.as_array());
    EXPECT_EQ(arr.as_array()->size(), 2u);
}

}  // namespace
}  // namespace leafscan
