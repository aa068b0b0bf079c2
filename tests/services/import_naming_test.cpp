/*
 * Pins down how the name of an imported note is derived: a source path becomes a Markdown file
 * name, that name expands into an ordered list of candidates, and the first one not taken in the
 * folder is chosen. The last step is tried on real files in a temporary folder; the other tests
 * pass plain strings.
 */
#include "services/import/import_naming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "support/temp_files.h"

namespace quillet::services {
namespace {

namespace fs = std::filesystem;
using quillet::testing::TempDir;

void touch(const fs::path& p, const std::string& content = "old") {
    std::ofstream(p, std::ios::binary) << content;
}

TEST(ImportNaming, MarkdownFileName) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/x/Report.docx", "Report.md"},
        {"/x/.hidden", ".hidden.md"},
        {"/x/archive.tar.gz", "archive.tar.md"},
        {"/", "imported.md"},
        {"/x/..", "imported.md"},
        {"/x/report.final.docx", "report.final.md"},
        {"/x/trailing.", "trailing.md"},
        {"/x/plain", "plain.md"},
        {"/x/dir/", "dir.md"},
        {"/x/bad\xFFname.docx", "bad\xEF\xBF\xBDname.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(markdown_file_name(c.path), c.name) << c.path;
}

// Differs from markdown_file_name for a dotfile: the leading dot starts the extension here, so
// ".notes" becomes ".md", where the other function turns ".hidden" into ".hidden.md".
TEST(ImportNaming, MarkdownCopyName) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/x/Notes.MD", "Notes.md"}, {"/x/Notes.md", "Notes.md"}, {"/x/notes.txt", "notes.md"},
        {"/x/a.b.mdown", "a.b.md"},  {"/x/.notes", ".md"},        {"/x/README", "README.md"},
        {"/", "imported.md"},        {"/x/..", "imported.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(markdown_copy_name(c.path), c.name) << c.path;
}

TEST(ImportNaming, CandidateOrder) {
    auto c = import_name_candidates("a.md");
    // The plain name, 99 numbered ones and the "-import" fallback make 101, so index n from 1 to
    // 99 carries the suffix n.
    ASSERT_EQ(c.size(), 101u);
    EXPECT_EQ(c[0], "a.md");
    EXPECT_EQ(c[1], "a-1.md");
    EXPECT_EQ(c[99], "a-99.md");
    EXPECT_EQ(c[100], "a-import.md");
    EXPECT_EQ(import_name_candidates("noext")[1], "noext-1.md");
    EXPECT_EQ(import_name_candidates("x.tar.md")[2], "x.tar-2.md");
}

TEST(ImportNaming, UniquePathSkipsTakenNamesAndDanglingLinks) {
    TempDir dir;
    const std::string folder = dir.path();
    EXPECT_EQ(unique_import_path(folder, "a.md"), folder + "/a.md");
    touch(dir / "a.md");
    EXPECT_EQ(unique_import_path(folder, "a.md"), folder + "/a-1.md");
    // The link's target does not exist, so a check that follows links would call a-1.md free; the
    // name counts as taken all the same.
    fs::create_symlink("/nonexistent/elsewhere.md", dir / "a-1.md");
    EXPECT_EQ(unique_import_path(folder, "a.md"), folder + "/a-2.md");
    // With a.md, the a-1.md link and these 98 files, each name before the fallback is taken.
    for (int n = 2; n <= 99; ++n) touch(dir / ("a-" + std::to_string(n) + ".md"));
    EXPECT_EQ(unique_import_path(folder, "a.md"), folder + "/a-import.md");
}

}  // namespace
}  // namespace quillet::services
