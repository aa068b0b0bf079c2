// Pictures of imported documents: which local pictures a Markdown source brings along, and
// how they are written beside the imported file without replacing anything.
#include "services/import/import_pictures.h"
#include "services/import/import_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_files.h"

namespace quillet::services {
namespace {

namespace fs = std::filesystem;
using quillet::testing::slurp;
using quillet::testing::TempDir;
using quillet::testing::write;

// Imports `markdown` and its pictures into `folder` as `name`; answers the note's text.
std::string import_into(const fs::path& folder, const std::string& name,
                        const std::string& markdown, const std::vector<ImportPicture>& pictures) {
    // Reads the note back from the path the import returns, since that name can differ from the
    // one asked for. A failure is recorded and gives an empty text, so the caller still reaches
    // its own comparisons.
    auto made = write_import(folder.string(), name, markdown, pictures);
    EXPECT_TRUE(made.ok()) << made.error().os_error;
    return made.ok() ? slurp(made.value()) : std::string();
}

TEST(ImportPictures, LocalPicturesBesideOrBelowTheSourceOnly) {
    TempDir root;
    fs::create_directories(root / "src/img");
    write(root / "src/a.png", "A");
    write(root / "src/img/b c.jpg", "B");
    write(root / "outside.png", "X");
    write(root / "src/notes.txt", "T");
    write(root / "src/big.png", std::string(100, 'x'));
    // Lies beside the source but leads out of its folder, so being found under src is not enough.
    fs::create_symlink(root / "outside.png", root / "src/link.png");
    const std::string md =
        "![a](a.png) ![b](img/b%20c.jpg \"title\") ![again](a.png)\n"
        "![up](../outside.png) ![abs](" +
        (root / "outside.png") +
        ")\n"
        "![link](link.png) ![web](https://example.com/x.png) ![txt](notes.txt)\n"
        "![missing](gone.png) ![big](big.png) [not an image](a.png)\n";
    // The limit of 50 bytes drops big.png with its 100, while a.png with 1 passes.
    auto pictures = local_pictures((root / "src/doc.md"), md, 50);
    // a.png appears twice as an image but is listed once, and the order is that of first
    // appearance.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].link, "a.png");
    EXPECT_EQ(pictures[0].bytes, "A");
    // Keeps the spelling of the source, %20 included, although the file on disk is "b c.jpg";
    // write_import matches links in the Markdown by this spelling.
    EXPECT_EQ(pictures[1].link, "img/b%20c.jpg");
    EXPECT_EQ(pictures[1].bytes, "B");
}

TEST(ImportPictures, WrittenIntoANewFolderNamedAfterTheFileWithLinksRewritten) {
    TempDir root;
    fs::create_directories(root / "Report");  // taken: the pictures go to Report-1/
    write(root / "Report/keep.png", "old");
    // Stored names come from the last part of the link: "img/b%20c.jpg" is decoded to "b c.jpg"
    // and becomes "b-c.jpg", and "../evil/.hidden.png" loses its path and leading dot, which keeps
    // it inside the new folder.
    const std::vector<ImportPicture> pictures = {{"image1.png", "P1"},
                                                 {"img/b%20c.jpg", "P2"},
                                                 {"../evil/.hidden.png", "P3"},
                                                 {"tool.exe", "no"}};
    const std::string md =
        "# R\n\n![one](image1.png)\n![two](<img/b%20c.jpg> \"t\")\n![three](../evil/.hidden.png)\n"
        "![again](image1.png) ![exe](tool.exe) `![code](image1.png)`\n";
    const std::string text = import_into(root.path(), "Report.md", md, pictures);
    // Rewriting goes by link, so the one inside a code span changes too. tool.exe is not stored
    // and its link stays; the angle brackets around the second link go while its title is kept.
    EXPECT_EQ(text,
              "# R\n\n![one](Report-1/image1.png)\n![two](Report-1/b-c.jpg \"t\")\n"
              "![three](Report-1/hidden.png)\n![again](Report-1/image1.png) ![exe](tool.exe) "
              "`![code](Report-1/image1.png)`\n");
    EXPECT_EQ(slurp(root / "Report-1/image1.png"), "P1");
    EXPECT_EQ(slurp(root / "Report-1/b-c.jpg"), "P2");
    EXPECT_EQ(slurp(root / "Report-1/hidden.png"), "P3");
    EXPECT_FALSE(fs::exists(root / "Report-1/tool.exe"));
    EXPECT_EQ(slurp(root / "Report/keep.png"), "old");
}

TEST(ImportPictures, SameNamesNeverReplaceEachOtherAndNoPicturesMeansNoFolder) {
    TempDir root;
    const std::string text = import_into(root.path(), "a.md", "![x](one/p.png) ![y](two/p.png)",
                                         {{"one/p.png", "1"}, {"two/p.png", "2"}});
    // Both links end in p.png, so the second picture gets a number before its extension.
    EXPECT_EQ(text, "![x](a/p.png) ![y](a/p-1.png)");
    EXPECT_EQ(slurp(root / "a/p.png"), "1");
    EXPECT_EQ(slurp(root / "a/p-1.png"), "2");
    EXPECT_EQ(import_into(root.path(), "b.md", "![x](q.exe)", {{"q.exe", "1"}}), "![x](q.exe)");
    // The one picture handed over was left out because of its extension, so there was nothing to
    // make a folder for.
    EXPECT_FALSE(fs::exists(root / "b"));
}

// Spaces turn into "-", each of <, > and : into "_", and leading dots are dropped; a name with
// nothing left becomes "picture". Letters outside ASCII stay.
TEST(ImportPictures, NamesAreSanitised) {
    const std::pair<std::string, std::string> cases[] = {
        {"image1.png", "image1.png"}, {"a b.png", "a-b.png"},         {"..dots.png", "dots.png"},
        {"x<y>:z.png", "x_y__z.png"}, {"bild äö.png", "bild-äö.png"}, {"", "picture"},
        {"...", "picture"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_picture_name(in), out) << in;
    const std::string long_name = sanitize_picture_name(std::string(150, 'a') + ".png");
    // The 154 bytes are cut to 100 by shortening the stem to 96, so the extension survives.
    EXPECT_EQ(long_name.size(), 100u);
    EXPECT_TRUE(long_name.ends_with(".png"));
}

}  // namespace
}  // namespace quillet::services
