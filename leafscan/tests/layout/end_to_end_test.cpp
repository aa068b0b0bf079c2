// End to end on committed fixture PDFs made by three producers (LibreOffice, headless
// Chromium, groff in two columns) against golden Markdown, through the library and through
// the `leafscan` driver; and hostile input through the whole road.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "leafscan/convert.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

// Converts PDFs read from disk or built in memory with pdf_to_markdown, and runs the driver as a
// child process to check what it prints and how it exits. The library path goes through convert,
// which fixes the import options; the driver path goes through run. The golden test holds both
// against one expected file, so it catches a drift between library and driver as well as a change
// in both. The remaining tests check narrower facts: text order, error kinds, exit codes.
const std::string kFixtures = LEAFSCAN_FIXTURE_DIR;

// A file that cannot be opened gives an empty string, not an error, so a caller that needs the
// file has to check for that.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command, returns its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
    // The command goes through the shell, so paths in it need quotes; standard error is not
    // captured.
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    if (!p) return {out, -1};
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // pclose gives a wait status, not an exit code. The code is valid only after a normal exit; -1
    // stands for the rest and cannot be mistaken for a code of 0 to 255.
    const int status = ::pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Result<std::string, PdfError> convert(const std::string& bytes) {
    return pdf_to_markdown(bytes, import_pdf_options(), import_render_options());
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, LibraryAndDriverMatch) {
    const std::string base = kFixtures + "/layout/" + GetParam();
    const std::string expected = slurp(kFixtures + "/layout/expected/" + GetParam() + ".md");
    // Without this a missing golden file would show up as a confusing text difference.
    ASSERT_FALSE(expected.empty());
    auto md = convert(slurp(base + ".pdf"));
    ASSERT_TRUE(md.ok()) << md.error().display();
    // The library's Markdown has no closing line feed, while the driver's output and the golden
    // file have one.
    EXPECT_EQ(*md + "\n", expected);
    auto [out, status] = run(std::string(LEAFSCAN_CLI) + " '" + base + ".pdf'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, expected);
}

// Each name stands for two files, the PDF and its expected Markdown; a new fixture needs both.
INSTANTIATE_TEST_SUITE_P(Fixtures, Golden,
                         ::testing::Values("office_report", "browser_notes", "groff_columns",
                                           "groff_tables", "blank_page", "office_listing",
                                           "office_table_2x2", "office_table_3x3",
                                           "groff_compounds"));

TEST(EndToEnd, ProducersKeepTheTextInOrder) {
    // Independent of the goldens: the text is all there and top-down.
    const auto md = convert(slurp(kFixtures + "/layout/office_report.pdf"));
    ASSERT_TRUE(md.ok());
    const std::size_t title = md->find("Quarterly Report");
    const std::size_t table = md->find("| North | 14 | 6% |");
    const std::size_t outlook = md->find("Outlook");
    // npos is the largest size_t, so a missing table or outlook would satisfy the order checks
    // below.
    ASSERT_NE(title, std::string::npos);
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(outlook, std::string::npos);
    EXPECT_LT(title, table);
    EXPECT_LT(table, outlook);

    // Chromium writes its pages under a flipped transformation matrix.
    const auto notes = convert(slurp(kFixtures + "/layout/browser_notes.pdf"));
    ASSERT_TRUE(notes.ok());
    const std::size_t first = notes->find("Field Notes");
    const std::size_t last = notes->find("lower path");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    // The Markdown holds a backslash before the underscore, so that it is not read as emphasis.
    EXPECT_NE(notes->find("snake\\_case"), std::string::npos);
}

TEST(EndToEnd, ImportSkipsTheImagePassWithTheSameText) {
    // If the import options extracted images themselves, the two runs below would be the same and
    // prove nothing.
    EXPECT_FALSE(import_pdf_options().extract_images);
    PdfOptions with_images = import_pdf_options();
    with_images.extract_images = true;
    for (const char* name : {"office_report", "browser_notes"}) {
        const std::string bytes = slurp(kFixtures + "/layout/" + name + ".pdf");
        auto plain = convert(bytes);
        auto full = pdf_to_markdown(bytes, with_images, import_render_options());
        ASSERT_TRUE(plain.ok() && full.ok());
        EXPECT_EQ(*plain, *full) << name;
    }
}

TEST(EndToEnd, DamagedAndHostileFilesGiveMarkdownOrAnError) {
    const char* files[] = {"flate_bomb.pdf",
                           "objstm_bomb.pdf",
                           "parent_loop.pdf",
                           "junk_before_header.pdf",
                           "identity_h_no_tounicode.pdf",
                           "aes256_empty_user.pdf",
                           "user_password.pdf",
                           "rc4_empty_user.pdf"};
    // Either outcome passes here, as long as the call returns and an error carries a message.
    for (const char* f : files) {
        auto md = convert(slurp(kFixtures + "/" + f));
        if (!md.ok()) {
            EXPECT_FALSE(md.error().display().empty()) << f;
        }
    }
    auto encrypted = convert(slurp(kFixtures + "/user_password.pdf"));
    ASSERT_FALSE(encrypted.ok());
    EXPECT_EQ(encrypted.error().display(), "Document is encrypted");
    auto junk = convert("not a pdf at all");
    ASSERT_FALSE(junk.ok());
    EXPECT_EQ(junk.error().kind(), PdfError::Kind::Parse);
}

TEST(EndToEnd, PagesWithoutTextAndHugeStrings) {
    testing::OnePage empty;
    // Only a path and an inline image.
    empty.content = "0 0 m 100 100 l S q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID x EI Q";
    auto none = convert(empty.build());
    ASSERT_TRUE(none.ok());
    // No text is a success with empty Markdown, not an error.
    EXPECT_EQ(*none, "");

    // One shown string holding 200,000 line-feed codes between words (the font's encoding
    // may drop them; the road must stay linear either way).
    std::string body;
    // The doubled backslashes put PDF escapes into the string, five bytes a round, so 500,000
    // bytes in all.
    for (int i = 0; i < 100000; ++i) body += "w\\n\\n";
    testing::OnePage huge;
    huge.content = "BT /F1 10 Tf 72 700 Td (" + body + "end) Tj ET";
    huge.fonts = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    auto md = convert(huge.build());
    ASSERT_TRUE(md.ok());
    EXPECT_TRUE(md->starts_with("w"));
    EXPECT_TRUE(md->ends_with("end"));
    // At most one blank line in a row may come out, however many line feeds went in.
    EXPECT_EQ(md->find("\n\n\n"), std::string::npos);
}

TEST(EndToEnd, DriverReportsFailures) {
    const std::string bad = ::testing::TempDir() + "/leafscan-not-a.pdf";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // driver starts.
    std::ofstream(bad) << "plain text";
    auto [out, status] = run(std::string(LEAFSCAN_CLI) + " '" + bad + "' 2>/dev/null");
    // Status 1 means a file that could not be read or converted, 2 a call without a file.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run(std::string(LEAFSCAN_CLI) + " 2>/dev/null").second, 2);
    EXPECT_EQ(run(std::string(LEAFSCAN_CLI) + " /nonexistent/x.pdf 2>/dev/null").second, 1);
}

}  // namespace
}  // namespace leafscan
