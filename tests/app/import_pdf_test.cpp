// import_pdf through the real command table with scripted dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/state.h"
#include "support/fake_app_handle.h"
#include "support/temp_files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::entries;
using quillet::testing::slurp;
using quillet::testing::TempDir;
using testing::call;

const fs::path kPdfFixtures = fs::path(QUILLET_SOURCE_DIR) / "leafscan" / "tests" / "fixtures";

class ImportPdfTest : public ::testing::Test {
  protected:
    void SetUp() override { state.current_folder.set(folder.path()); }
    // Queues the answer before the call, as the dialog takes it while the command runs; nullopt
    // stands for a cancelled dialog.
    testing::CallResult run(std::optional<std::string> answer) {
        app.dialog_answers.push_back(std::move(answer));
        return call(app, state, "import_pdf");
    }
    std::string in_folder(const std::string& name) const { return folder / name; }

    testing::FakeAppHandle app;
    state::AppState state;
    TempDir folder;
    TempDir outside;
};

TEST_F(ImportPdfTest, NoFolderFailsBeforeTheDialog) {
    // The fixture's own state has a folder open, so a fresh one is needed. The empty filter list
    // below shows that the dialog was not reached.
    state::AppState empty;
    auto r = call(app, empty, "import_pdf");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No folder is currently open");
    EXPECT_TRUE(app.filters.empty());
}

TEST_F(ImportPdfTest, CancelAnswersNullWithThePdfFilter) {
    auto r = run(std::nullopt);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    ASSERT_EQ(app.filters.size(), 1u);
    EXPECT_EQ(app.filters[0].name, "PDF Document");
    EXPECT_EQ(app.filters[0].extensions, (std::vector<std::string>{"pdf"}));
    EXPECT_EQ(entries(folder.path()), 0u);
}

TEST_F(ImportPdfTest, ConvertsIntoTheFolderUnderAFreeName) {
    const fs::path source = outside / "Quarterly Report.pdf";
    fs::copy_file(kPdfFixtures / "layout" / "office_report.pdf", source);
    const std::string golden = slurp(kPdfFixtures / "layout" / "expected" / "office_report.md");

    auto first = run(source.string());
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.value, in_folder("Quarterly Report.md"));
    const std::string text = slurp(in_folder("Quarterly Report.md"));
    // The import trims the trailing newline that the expected file has.
    EXPECT_EQ(text + "\n", golden);

    // Taken names, a dangling link among them, are skipped; nothing is overwritten.
    ASSERT_EQ(
        ::symlink((outside / "target.md").c_str(), in_folder("Quarterly Report-1.md").c_str()), 0);
    // The first import took the plain name and the link holds -1, so -2 is next. A check that
    // follows links would find -1 free and write through it to target.md outside the folder.
    auto second = run(source.string());
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.value, in_folder("Quarterly Report-2.md"));
    EXPECT_FALSE(fs::exists(outside / "target.md"));
    EXPECT_EQ(slurp(in_folder("Quarterly Report.md")), text);
}

TEST_F(ImportPdfTest, TheWrittenTextIsTrimmedAndHasNoDoubleBlankLines) {
    const fs::path source = outside / "paper.pdf";
    fs::copy_file(kPdfFixtures / "layout" / "groff_columns.pdf", source);
    auto r = run(source.string());
    ASSERT_TRUE(r.ok) << r.error;
    const std::string text = slurp(in_folder("paper.md"));
    ASSERT_FALSE(text.empty());
    // isspace is undefined for negative values, which a plain char holding a UTF-8 byte can have.
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.front())));
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.back())));
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
}

TEST_F(ImportPdfTest, Failures) {
    std::ofstream(outside / "fake.pdf") << "just some text";
    fs::copy_file(kPdfFixtures / "user_password.pdf", outside / "locked.pdf");
    // Nothing writes to this FIFO, so an import that opened it in blocking mode would hang the
    // test.
    ASSERT_EQ(::mkfifo((outside / "pipe.pdf").c_str(), 0600), 0);
    fs::create_directory(outside / "dir.pdf");
    struct Case {
        fs::path path;
        std::string error;
    };
    // Only parser failures get the "PDF parsing failed" prefix; errors of the file itself come
    // through bare.
    const Case cases[] = {
        {outside / "fake.pdf", "PDF parsing failed: PDF parsing error: can't find PDF header"},
        {outside / "locked.pdf", "PDF parsing failed: Document is encrypted"},
        {outside / "pipe.pdf", "Not a regular file"},
        {outside / "dir.pdf", "Is a directory (os error 21)"},
        {outside / "missing.pdf", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto r = run(c.path.string());
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
    }
    EXPECT_EQ(entries(folder.path()), 0u);
}

TEST_F(ImportPdfTest, APdfWithoutTextGivesAnEmptyFile) {
    // A one-page document that only draws a line.
    const std::string content = "0 0 m 100 100 l S";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    for (std::size_t i = 0; i < 4; ++i) {
        // The cross-reference table needs each object's byte position from the start of the file,
        // so it is noted just before the object is added; the first is 9, the length of the header
        // line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Five entries from number 0: the head of the free list, which the format requires, and then
    // the four objects.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, so that readers can find one by its number: 10
        // digits, a space, 5 digits, a space, the letter n, a space and a newline. The first
        // offset is written as 0000000009.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(outside / "blank.pdf", std::ios::binary) << pdf;

    auto r = run(outside / "blank.pdf");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, in_folder("blank.md"));
    EXPECT_TRUE(fs::exists(in_folder("blank.md")));
    // A document without text is no error: the file is created, with nothing in it.
    EXPECT_EQ(slurp(in_folder("blank.md")), "");
}

}  // namespace
}  // namespace quillet
