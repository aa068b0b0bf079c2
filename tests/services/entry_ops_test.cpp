/*
 * Runs the create, rename and delete operations on a real temporary tree and checks both the
 * returned path or error and what is left on disk. A fixture built anew for each test opens one
 * folder and puts a second beside it, so that a path which escapes has a real place to land. Steps
 * inside a test share that tree, so later lines often rely on what earlier ones made, renamed or
 * removed.
 */
#include "services/workspace/entry_ops.h"

#include <gtest/gtest.h>

#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using testing::write_text;
using Kind = Error::Kind;

class EntryOpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::make_dirs(tmp / "w/sub");
        testing::make_dirs(tmp / "outside");
        w = tmp / "w";
        folder = w;
    }
    TempDir tmp;
    std::string w;
    std::optional<std::string> folder;
};

TEST_F(EntryOpsTest, CreateFileNames) {
    // The suffix test is exact: "notes.MD" does not end in ".md", so it becomes "notes.MD.md". An
    // empty name gets the suffix too, and "sub/inner" works because SetUp made "sub".
    struct Case {
        std::string name;
        std::string path;
    } cases[] = {
        {"untitled.md", w + "/untitled.md"},
        {"notes", w + "/notes.md"},
        {"notes.MD", w + "/notes.MD.md"},
        {"notes.markdown", w + "/notes.markdown.md"},
        {"", w + "/.md"},
        {"sub/inner", w + "/sub/inner.md"},
    };
    for (const auto& c : cases) {
        auto r = create_file(folder, w, c.name);
        ASSERT_TRUE(r.ok()) << c.name;
        EXPECT_EQ(*r, c.path);
        EXPECT_EQ(testing::read_text(c.path), "");
    }
    write_text(w + "/keep.md", "content");
    EXPECT_EQ(create_file(folder, w, "keep.md").error(), Error::message(kAlreadyExists));
    EXPECT_EQ(testing::read_text(w + "/keep.md"), "content");
    EXPECT_EQ(create_file(folder, w, "../outside.md").error().kind, Kind::OutsideWorkspace);
    // An absolute name is judged as a path of its own. Were it joined below w, the missing "etc"
    // folder would give ENOENT instead.
    EXPECT_EQ(create_file(folder, w, "/etc/x.md").error().kind, Kind::OutsideWorkspace);
    EXPECT_FALSE(testing::exists_no_follow(tmp / "outside.md"));
    EXPECT_EQ(create_file(folder, w + "/nodir", "a").error(), Error::io(ENOENT));
    EXPECT_EQ(create_file(std::nullopt, w, "a").error().kind, Kind::NoFolderOpen);
}

TEST_F(EntryOpsTest, DanglingLinkCountsAsExisting) {
    // The target is missing but its folder exists, so a create that followed the link would
    // succeed and leave sub/later.md behind.
    ASSERT_EQ(::symlink("sub/later.md", (w + "/x.md").c_str()), 0);
    EXPECT_EQ(create_file(folder, w, "x.md").error(), Error::message(kAlreadyExists));
    EXPECT_FALSE(testing::exists_no_follow(w + "/sub/later.md"));
    EXPECT_EQ(create_folder(folder, w, "x.md").error(), Error::message(kAlreadyExists));
    write_text(w + "/y.md", "y");
    EXPECT_EQ(rename_file(folder, w + "/y.md", "x.md").error(), Error::message(kAlreadyExists));
    EXPECT_EQ(testing::read_text(w + "/y.md"), "y");
}

TEST_F(EntryOpsTest, CreateFolderRules) {
    struct Case {
        std::string name;
        std::optional<std::string> error;
    } cases[] = {
        {"", "Folder name cannot be empty"},
        {".git", "Folder name cannot start with a dot"},
        {"a:b", "Folder name contains invalid characters"},
        {"a/b", "Folder name contains invalid characters"},
        {"a\\b", "Folder name contains invalid characters"},
        {"sub", std::string(kAlreadyExists)},
        {"fresh", std::nullopt},
    };
    // "fresh" is the one case without an error, which is why the success branch can name its path
    // outright.
    for (const auto& c : cases) {
        auto r = create_folder(folder, w, c.name);
        if (c.error)
            EXPECT_EQ(r.error(), Error::message(*c.error)) << c.name;
        else
            EXPECT_EQ(*r, w + "/fresh");
    }
    EXPECT_EQ(create_folder(folder, w + "/missing", "x").error(), Error::io(ENOENT));
    EXPECT_EQ(create_folder(folder, tmp / "outside", "x").error().kind, Kind::OutsideWorkspace);
    // The empty-name rule comes before the guard of the new path, not before the first.
    EXPECT_EQ(create_folder(folder, "rel", "").error().kind, Kind::PathNotAbsolute);
}

TEST_F(EntryOpsTest, RenameNeverReplaces) {
    write_text(w + "/a.md", "A");
    write_text(w + "/b.md", "B");
    write_text(w + "/notes.txt", "T");
    EXPECT_EQ(rename_file(folder, w + "/a.md", "b.md").error(), Error::message(kAlreadyExists));
    EXPECT_EQ(testing::read_text(w + "/a.md"), "A");
    EXPECT_EQ(testing::read_text(w + "/b.md"), "B");
    // A rename to the entry's own name succeeds although the target exists; it is not treated as a
    // collision.
    EXPECT_EQ(*rename_file(folder, w + "/a.md", "a.md"), w + "/a.md");
    EXPECT_EQ(*rename_file(folder, w + "/notes.txt", "notes.md"), w + "/notes.md");
    EXPECT_EQ(testing::read_text(w + "/notes.md"), "T");
    // A rename takes the name as given, without adding ".md", and works on folders. The next step
    // moves b.md into "renamed", so the two must stay in this order.
    EXPECT_EQ(*rename_file(folder, w + "/sub", "renamed"), w + "/renamed");
    EXPECT_EQ(*rename_file(folder, w + "/b.md", "renamed/b.md"), w + "/renamed/b.md");
    EXPECT_EQ(rename_file(folder, w + "/a.md", "../../x.md").error().kind, Kind::OutsideWorkspace);
    EXPECT_EQ(rename_file(folder, w + "/gone.md", "z.md").error(), Error::io(ENOENT));
    // With the root itself open, "/" is not outside the workspace; it fails because it has no
    // parent in which to put the new name.
    EXPECT_EQ(rename_file(std::optional<std::string>("/"), "/", "x").error(),
              Error::message("Invalid path"));
}

TEST_F(EntryOpsTest, DeleteFileUnlinksOnlyTheEntry) {
    write_text(w + "/a.md", "A");
    write_text(tmp / "outside/t.md", "T");
    ASSERT_EQ(::symlink("a.md", (w + "/l.md").c_str()), 0);
    ASSERT_TRUE(delete_file(folder, w + "/l.md").ok());
    EXPECT_EQ(testing::read_text(w + "/a.md"), "A");
    ASSERT_TRUE(delete_file(folder, w + "/a.md").ok());
    EXPECT_EQ(delete_file(folder, w + "/a.md").error(), Error::io(ENOENT));
    EXPECT_EQ(delete_file(folder, w + "/sub").error(), Error::io(EISDIR));
    EXPECT_EQ(delete_file(folder, tmp / "outside/t.md").error().kind, Kind::OutsideWorkspace);
    // A C string would end at the NUL and name w/x.md, which does not exist. EINVAL rather than
    // ENOENT shows that the path was refused whole, not cut short.
    std::string nul = w + "/x.md";
    nul.push_back('\0');
    EXPECT_EQ(delete_file(folder, nul).error(), Error::io(EINVAL));
}

}  // namespace
}  // namespace quillet::services
