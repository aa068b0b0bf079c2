/*
 * Runs the workspace file commands by name with JSON arguments, as the page would, and checks
 * their results, their exact error texts and what is left on disk. The fixture supplies the
 * handle, the state and a temporary folder w, which SetUp fills without opening it. A test must
 * call open before a command can succeed, since the commands refuse to work with no folder open.
 * Steps within a test build on the files left by earlier ones, so their order matters.
 */
#include "app/workspace_fixture.h"
#include "common/base64.h"

namespace quillet::testing {
namespace {

class WorkspaceFileTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        write_text(w + "/a.md", "A");
        // Sits beside w, not in it, and is a real markdown file, so its location is the one reason
        // to refuse it.
        write_text(tmp / "outside.md", "O");
        make_dirs(w + "/sub");
    }
    // Runs a command that must fail and returns its error text. An unexpected success is reported
    // with the arguments, and the text is still returned for the caller to compare.
    std::string error_of(const std::string& cmd, const nlohmann::json& args) {
        auto r = call(cmd, args);
        EXPECT_FALSE(r.ok) << cmd << " " << args.dump();
        return r.error;
    }
};

TEST_F(WorkspaceFileTest, GuardTextsReachThePage) {
    // The path is empty as well, but the missing folder is reported first.
    EXPECT_EQ(error_of("read_file", {{"filePath", ""}}), "No folder is currently open");
    EXPECT_EQ(error_of("write_file", {{"filePath", "x"}, {"content", ""}}),
              "No folder is currently open");
    open(w);
    EXPECT_EQ(error_of("read_file", {{"filePath", "a.md"}}), "Path must be absolute");
    EXPECT_EQ(error_of("read_file", {{"filePath", tmp / "outside.md"}}),
              "Path is outside the current workspace");
    // No Makefile was created, so this text also shows that the extension is checked before the
    // file is looked for.
    EXPECT_EQ(error_of("read_file", {{"filePath", w + "/Makefile"}}),
              "Only markdown files can be read");
    EXPECT_EQ(error_of("read_file", {{"filePath", w + "/nope.md"}}),
              "No such file or directory (os error 2)");
    // A folder named like a markdown file passes the extension check and fails only when it is
    // read.
    make_dirs(w + "/dir.md");
    EXPECT_EQ(error_of("read_file", {{"filePath", w + "/dir.md"}}), "Is a directory (os error 21)");
    std::string nul = w + "/a.md";
    // A C string ends at the first NUL, so a path handed on unchecked would name a.md itself. The
    // read below shows that a.md was not overwritten.
    nul.push_back('\0');
    EXPECT_EQ(error_of("write_file", {{"filePath", nul}, {"content", "x"}}),
              "Invalid argument (os error 22)");
    EXPECT_EQ(testing::read_text(w + "/a.md"), "A");
    auto read = call("read_file", {{"filePath", w + "/a.md"}});
    EXPECT_EQ(read.value, (nlohmann::json{{"content", "A"}, {"warning", nullptr}}));
    // Keys are case-sensitive: filepath does not stand in for filePath.
    EXPECT_EQ(error_of("read_file", {{"filepath", w + "/a.md"}}),
              "invalid args `filePath` for command `read_file`: command read_file missing required "
              "key filePath");
}

TEST_F(WorkspaceFileTest, EntryCommandsRoundTrip) {
    open(w);
    // The name without an extension gets .md, which is why creating untitled.md next collides with
    // it.
    EXPECT_EQ(call("create_file", {{"dirPath", w}, {"name", "untitled"}}).value,
              w + "/untitled.md");
    EXPECT_EQ(error_of("create_file", {{"dirPath", w}, {"name", "untitled.md"}}),
              "A file or folder with that name already exists");
    EXPECT_EQ(call("create_folder", {{"dirPath", w}, {"name", "archive"}}).value, w + "/archive");
    EXPECT_EQ(error_of("create_folder", {{"dirPath", w}, {"name", ".git"}}),
              "Folder name cannot start with a dot");
    EXPECT_EQ(call("rename_file", {{"oldPath", w + "/untitled.md"}, {"newName", "b.md"}}).value,
              w + "/b.md");
    EXPECT_EQ(call("move_file", {{"sourcePath", w + "/b.md"},
                                 {"destinationDir", w + "/archive"},
                                 {"overwrite", false}})
                  .value,
              w + "/archive/b.md");
    // The string "false" is not converted to a boolean; the call fails while its arguments are
    // read.
    EXPECT_EQ(error_of("move_file", {{"sourcePath", w + "/a.md"},
                                     {"destinationDir", w + "/archive"},
                                     {"overwrite", "false"}}),
              "invalid args `overwrite` for command `move_file`: invalid type: string \"false\", "
              "expected a boolean");
    // b.md is in the folder too, but the refusal names just the picture. Once that is gone, the
    // folder is deleted with b.md still inside.
    write_text(w + "/archive/pic.png", "x");
    EXPECT_EQ(error_of("delete_folder", {{"dirPath", w + "/archive"}}),
              "Folder contains non-markdown files: pic.png");
    EXPECT_EQ(call("delete_file", {{"filePath", w + "/archive/pic.png"}}).value, nullptr);
    EXPECT_EQ(call("delete_folder", {{"dirPath", w + "/archive"}}).value, nullptr);
    EXPECT_FALSE(exists_no_follow(w + "/archive"));
    EXPECT_EQ(error_of("delete_folder", {{"dirPath", w}}), "Cannot delete the root folder");
}

TEST_F(WorkspaceFileTest, RepairSearchAndImages) {
    open(w);
    write_text(w + "/index.md", "[A](a.md) and a Needle");
    write_text(w + "/sub/a.md", "A");
    ::unlink((w + "/a.md").c_str());
    // The number 3 is not a path, so the whole call must fail. The valid index.md stands before it
    // in the list yet stays unchanged, so no file is rewritten until the full list has been
    // accepted.
    auto bad = call("repair_links", {{"oldPath", w + "/a.md"},
                                     {"newPath", w + "/sub/a.md"},
                                     {"filePaths", {w + "/index.md", 3}}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(read_text(w + "/index.md"), "[A](a.md) and a Needle");
    auto fixed = call(
        "repair_links",
        {{"oldPath", w + "/a.md"}, {"newPath", w + "/sub/a.md"}, {"filePaths", {w + "/index.md"}}});
    // One file with one link to the old path gives 1; the link is rewritten relative to index.md.
    EXPECT_EQ(fixed.value, 1);
    EXPECT_EQ(read_text(w + "/index.md"), "[A](sub/a.md) and a Needle");

    // The search ignores case and counts lines from 1. A path outside the workspace in the list
    // does not make the call fail.
    auto hits = call("search_folder",
                     {{"filePaths", {w + "/index.md", tmp / "outside.md"}}, {"query", "NEEDLE"}});
    EXPECT_EQ(hits.value, nlohmann::json::parse(
                              R"([{"filePath":")" + w +
                              R"(/index.md","line":1,"text":"[A](sub/a.md) and a Needle"}])"));
    EXPECT_EQ(call("search_folder", {{"filePaths", nlohmann::json::array()}, {"query", "x"}}).value,
              nlohmann::json::array());

    auto name =
        call("save_image", {{"dirPath", w + "/sub"}, {"imageBase64", base64::encode("png")}});
    ASSERT_TRUE(name.ok);
    // The returned name is relative to dirPath, and the file holds the decoded bytes, not the
    // base64 text.
    EXPECT_EQ(read_text(w + "/sub/" + name.value.get<std::string>()), "png");
    // 10 * 1024 * 1024 is 10,485,760, so this text is one character over; the length is that of
    // the base64 text, not of the decoded image.
    EXPECT_EQ(
        error_of("save_image", {{"dirPath", w}, {"imageBase64", std::string(10'485'761, 'A')}}),
        "Image data is too large (max ~10MB)");
    // A lone "x" is not complete base64 either, but the folder is refused first.
    EXPECT_EQ(error_of("save_image", {{"dirPath", tmp.path()}, {"imageBase64", "x"}}),
              "Path is outside the current workspace");
}

}  // namespace
}  // namespace quillet::testing
