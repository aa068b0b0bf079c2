/*
 * Checks opening a PDF from bytes: finding the header, refusing bad input, handling encryption and
 * recovering from damage. Input comes either from fixture files or from PDFs built in the test,
 * and success is judged by reading back page text, metadata or the page list. Tests that look at
 * warnings put a LogCapture in place before they open the file, because it records only what is
 * logged during its lifetime.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "leafscan/log.h"
#include "parser/metadata.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

using testing::OnePage;
using testing::open_ok;
using testing::page_text;

// Binary mode keeps the bytes and their offsets exact. A file that can't be opened and an empty
// one both leave the buffer empty, so either throws here, naming the fixture, instead of surfacing
// later as a parse failure.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(LEAFSCAN_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str().empty()) throw std::runtime_error("missing fixture " + name);
    return s.str();
}

// Collects log records from construction to destruction. The sink holds a raw pointer to this
// object, so it must stay where it was built: a copy would get no new records, and destroying it
// would remove the sink. Captures must not overlap either, since the end of one clears the sink
// for both.
struct LogCapture {
    struct Record {
        log::Level level;
        std::string target, message;
    };
    std::vector<Record> records;
    LogCapture() {
        log::set_sink(
            [](log::Level level, std::string_view target, std::string_view message, void* user) {
                // The lambda captures nothing; the object comes back through the user pointer.
                // Both views are copied into strings so that the records do not depend on how long
                // the logger's text lives.
                static_cast<LogCapture*>(user)->records.push_back(
                    {level, std::string(target), std::string(message)});
            },
            this, log::Level::Debug);
    }
    ~LogCapture() { log::set_sink(nullptr, nullptr); }
    size_t count(log::Level level) const {
        size_t n = 0;
        for (const auto& r : records) n += r.level == level;
        return n;
    }
};

// The version is what follows "%PDF-", without trailing blanks: "%PDF-2.0 " gives "2.0". A page
// tree with no kids still opens.
TEST(OpenTest, VersionFromTheHeaderLine) {
    for (const auto& [header, version] : std::vector<std::pair<std::string, std::string>>{
             {"%PDF-1.7", "1.7"}, {"%PDF-1.4", "1.4"}, {"%PDF-2.0 ", "2.0"}}) {
        testing::PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [] /Count 0 >>");
        const auto parser = open_ok(b.build(1, "", header));
        EXPECT_EQ(parser.backend().version(), version);
        EXPECT_EQ(read_metadata(parser).pdf_version, version);
        EXPECT_TRUE(parser.backend().pages().empty());
    }
}

TEST(OpenTest, FailuresAreParseErrors) {
    // The last case has the letters but no dash, which is not enough to count as a header.
    const std::string cases[] = {"", "just some text\nwith lines\n", "%PDF"};
    for (const auto& bytes : cases) {
        auto r = pdf_parser_open(bytes, PdfOptions{});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), PdfError::Kind::Parse) << bytes;
        EXPECT_EQ(r.error().display(), "PDF parsing error: can't find PDF header");
    }
    // Here the header is found but no object follows it, so only the kind of error is checked, not
    // the header message.
    auto garbage = pdf_parser_open("%PDF-1.7\n" + std::string(5000, 'x'), PdfOptions{});
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error().kind(), PdfError::Kind::Parse);
}

TEST(OpenTest, JunkBeforeTheHeader) {
    const auto parser = open_ok(fixture("junk_before_header.pdf"));
    EXPECT_EQ(page_text(parser, 1), "Hello World|caf\xC3\xA9");
    // The same bytes built in the test: offsets count from the header.
    const std::string pdf = OnePage{}.build();
    // The real header lies more than 3000 bytes in, behind a "%PDF" without a dash that the search
    // has to pass over. The cross-reference offsets were written for the PDF alone, so they fit
    // only when counted from that header.
    const auto again = open_ok(std::string(3000, '\n') + "garbage %PDF without dash\n" + pdf);
    EXPECT_EQ(again.backend().pages().size(), 1u);
}

TEST(OpenTest, ParserOwnsTheBytes) {
    std::string bytes = fixture("basic.pdf");
    auto opened = pdf_parser_open(bytes, PdfOptions{});
    ASSERT_TRUE(opened.ok());
    // Overwriting comes first because shrink_to_fit need not release the memory; a parser still
    // looking at the caller's buffer would then meet zeros instead of the text.
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
    bytes.shrink_to_fit();
    EXPECT_EQ(page_text(*opened, 1), "Hello World|caf\xC3\xA9");
}

TEST(OpenTest, EncryptionWithoutUserPassword) {
    for (const char* name : {"aes256_empty_user.pdf", "rc4_empty_user.pdf"}) {
        const auto parser = open_ok(fixture(name));
        // The flag tells that the file is encrypted, even though its pages could be read without a
        // password.
        EXPECT_TRUE(read_metadata(parser).encrypted) << name;
        EXPECT_EQ(page_text(parser, 1), "First page") << name;
        EXPECT_EQ(page_text(parser, 2), "Second page") << name;
    }
}

TEST(OpenTest, UserPasswordGivesEncrypted) {
    // Giving a password makes no difference: both rounds must end in the same encrypted error.
    for (std::optional<std::string> password : {std::optional<std::string>{}, {"user-secret"}}) {
        PdfOptions options;
        options.password = password;
        auto r = pdf_parser_open(fixture("user_password.pdf"), options);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), PdfError::encrypted());
    }
}

TEST(OpenTest, PasswordWarningOnlyForEncryptedFiles) {
    struct Case {
        const char* file;
        bool password;
        size_t warnings;
    };
    // The warning needs both an encrypted file and a password option that is set. An empty string
    // counts as set, and opening succeeds in all three cases. The capture is made anew in each
    // round, so counts do not add up.
    for (const auto& c : {Case{"aes256_empty_user.pdf", true, 1},
                          Case{"aes256_empty_user.pdf", false, 0}, Case{"basic.pdf", true, 0}}) {
        LogCapture capture;
        PdfOptions options;
        if (c.password) options.password = "";
        ASSERT_TRUE(pdf_parser_open(fixture(c.file), options).ok());
        EXPECT_EQ(capture.count(log::Level::Warn), c.warnings) << c.file;
        for (const auto& r : capture.records) {
            if (r.level == log::Level::Warn) {
                EXPECT_EQ(r.target, "leafscan::parser::pdf_parser");
            }
        }
    }
}

TEST(OpenTest, DamagedCrossReferenceIsRecovered) {
    std::string pdf = OnePage{}.build();
    // Shift every object by inserting bytes after the header: the xref offsets are now wrong.
    pdf.insert(pdf.find('\n') + 1, "% padding that moves every object\n");
    LogCapture capture;
    const auto parser = open_ok(pdf);
    EXPECT_EQ(page_text(parser, 1), "Hello");
    EXPECT_GT(capture.count(log::Level::Debug), 0u);  // qpdf's warnings reach the debug log
}

TEST(OpenTest, TruncatedFilesNeverCrash) {
    // Cut anywhere, this file (whose objects sit in an object stream) is refused; whole,
    // it opens.
    const std::string pdf = fixture("objstm.pdf");
    ASSERT_TRUE(pdf_parser_open(pdf, PdfOptions{}).ok());
    // The first cut leaves an empty input and the last stays short of the full size, so the whole
    // file is never among the cuts.
    for (size_t cut = 0; cut < pdf.size(); cut += 37) {
        auto r = pdf_parser_open(pdf.substr(0, cut), PdfOptions{});
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
        // A cut that opens has already failed the check above, but the test goes on to walk pages,
        // fonts, content, outline and images. The results are discarded, as the walk only has to
        // finish without crashing.
        if (!r) continue;
        for (const auto& [n, page] : r->backend().pages()) {
            (void)r->backend().page_fonts(page);
            auto content = r->backend().page_content(page);
            if (content) (void)r->backend().content_operations(*content);
            (void)r->backend().decode_text(page, "F1", "abc");
        }
        (void)read_metadata(*r);
        (void)read_outline(*r);
        (void)extract_images(*r);
    }
}

}  // namespace
}  // namespace leafscan
