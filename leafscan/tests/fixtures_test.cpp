// The committed fixture files (tools/make_fixtures.py) through the backend.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "parser/metadata.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

// Opens in binary mode, as PDF offsets count bytes. A file that cannot be opened reads as empty,
// so the one check covers both cases and fails with the file's name.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(LEAFSCAN_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str().empty()) throw std::runtime_error("missing fixture " + name);
    return s.str();
}

TEST(FixturesTest, DecodedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"basic.pdf", "Hello World|caf\xC3\xA9"},
        {"objstm.pdf", "First page"},
        {"identity_h_tounicode.pdf", "Hi|ABC"},
        {"identity_h_no_tounicode.pdf", "plain UTF-8 \xC3\xA9|\xC3\xA9t\xC3\xA9"},
        {"differences.pdf", "AB\xE2\x80\x99s|Hi"},
        {"parent_loop.pdf", "loop"},
    };
    for (const auto& [file, text] : cases) {
        EXPECT_EQ(testing::page_text(testing::open_ok(fixture(file)), 1), text) << file;
    }
}

TEST(FixturesTest, BasicMetadata) {
    const auto parser = testing::open_ok(fixture("basic.pdf"));
    const auto meta = read_metadata(parser);
    EXPECT_EQ(meta.title, "Fixture");
    EXPECT_EQ(meta.author, "\xC3\x89mile");
    EXPECT_EQ(meta.creation_date, (PdfDateTime{2023, 4, 15, 10, 30, 0}));
    EXPECT_EQ(meta.page_count, 1u);
    // Pages are looked up by number, starting at 1, so at(1) is the first page.
    auto fonts = parser.backend().page_fonts(parser.backend().pages().at(1));
    ASSERT_TRUE(fonts.ok());
    EXPECT_EQ(*fonts, (std::vector<PageFont>{{"F1", "Helvetica"}}));
}

TEST(FixturesTest, ObjectStreams) {
    const auto parser = testing::open_ok(fixture("objstm.pdf"));
    EXPECT_EQ(read_metadata(parser).page_count, 2u);
    // Takes the second page, whereas the text case above reads the first, so fonts are checked on
    // another page of the same file.
    auto fonts = parser.backend().page_fonts(parser.backend().pages().at(2));
    ASSERT_TRUE(fonts.ok());
    EXPECT_EQ(*fonts, (std::vector<PageFont>{{"F1", "Helvetica"}}));
}

// The test has to come back at all: a walk up the page tree that did not notice the loop would
// hang here. With no font found, decoding falls back to the raw byte.
TEST(FixturesTest, ParentLoopTerminates) {
    const auto parser = testing::open_ok(fixture("parent_loop.pdf"));
    const ObjectRef page = parser.backend().pages().at(1);
    auto fonts = parser.backend().page_fonts(page);
    ASSERT_TRUE(fonts.ok());
    EXPECT_TRUE(fonts->empty());
    EXPECT_EQ(parser.backend().decode_text(page, "F1", "x"), "x");
}

// The bomb inflates past the page cap: that stream counts as undecodable (stored bytes), and
// the stream after it is still read.
TEST(FixturesTest, FlateBombIsCapped) {
    const auto parser = testing::open_ok(fixture("flate_bomb.pdf"));
    const ObjectRef page = parser.backend().pages().at(1);
    auto content = parser.backend().page_content(page);
    ASSERT_TRUE(content.ok());
    // The bound is 1 MiB. Stored bytes stay far below what the stream would inflate to, so a
    // larger result would mean that inflated data had been kept.
    EXPECT_LT(content->size(), 1u << 20);
    EXPECT_NE(content->find("(after the bomb) Tj"), std::string::npos);
}

// The object stream holding the font inflates past the stream cap inside qpdf's own loading:
// the font is missing, the page still reads.
TEST(FixturesTest, ObjectStreamBombIsCapped) {
    const auto parser = testing::open_ok(fixture("objstm_bomb.pdf"));
    const ObjectRef page = parser.backend().pages().at(1);
    auto fonts = parser.backend().page_fonts(page);
    ASSERT_TRUE(fonts.ok());
    EXPECT_TRUE(fonts->empty());
    // The text is still shown although its font is missing, because an unknown font decodes from
    // the raw bytes.
    EXPECT_EQ(testing::page_text(parser, 1), "x");
}

}  // namespace
}  // namespace leafscan
