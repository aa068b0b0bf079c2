/*
 * Runs move_file, copy_then_remove and delete_folder against a real directory tree that the
 * fixture builds for each test. The tree holds an open folder w and a sibling directory beside it,
 * so a path can be tried on both sides of the border. Most checks pair the returned error or path
 * with a second look at the disk, because a refused operation must leave the files as they were.
 * Calls within one test share the tree, so later expectations depend on what earlier calls left
 * behind.
 */
#include <gtest/gtest.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "services/workspace/delete_folder.h"
#include "services/workspace/move_file.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using testing::write_text;
using Kind = Error::Kind;

class MoveDeleteTest : public ::testing::Test {
  protected:
    // write_text has to make missing parent directories: nothing else creates w, notes or outside
    // before the files go in.
    void SetUp() override {
        w = tmp / "w";
        folder = w;
        write_text(w + "/notes/a.md", "A");
        testing::make_dirs(w + "/archive");
        write_text(tmp / "outside/o.md", "O");
    }
    TempDir tmp;
    std::string w;
    // Optional because an empty value stands for no folder being open, which the operations must
    // report as an error of its own.
    std::optional<std::string> folder;
};

// Each row breaks one rule and names the error that must win. A row whose source and destination
// are both inside and whose destination is a directory gets as far as the check for an existing
// target.
TEST_F(MoveDeleteTest, MoveChecksInOrder) {
    struct Case {
        std::string source, dest;
        bool overwrite;
        Error error;
    } cases[] = {
        {"notes/a.md", "rel", false, Error::of(Kind::PathNotAbsolute)},
        {"/x", "/y", false, Error::of(Kind::OutsideWorkspace)},
        {w + "/notes/gone.md", w + "/archive", false, Error::message("Source file does not exist")},
        {w + "/notes/a.md", w + "/notes/a.md", false,
         Error::message("Destination is not a directory")},
        {w + "/notes/a.md", w + "/notes", false, Error::message(kTargetExists)},
        {w + "/notes/a.md", tmp / "outside", false, Error::of(Kind::OutsideWorkspace)},
    };
    for (const auto& c : cases) {
        // "notes/a.md" and "rel" are let through unchanged, so that first row really hands over
        // relative paths.
        std::string source =
            c.source[0] == '/' || c.source == "notes/a.md" ? c.source : w + "/" + c.source;
        std::string dest = c.dest[0] == '/' || c.dest == "rel" ? c.dest : w + "/" + c.dest;
        // The "/x" row is a placeholder, since a table path could not show what is wanted here: an
        // existing file outside the folder with a valid destination inside it. That way the source
        // alone causes OutsideWorkspace.
        if (c.source == "/x") {
            source = tmp / "outside/o.md";
            dest = w + "/archive";
        }
        EXPECT_EQ(move_file(folder, source, dest, c.overwrite).error(), c.error) << c.source;
    }
    // Both paths are empty as well, so this also shows that the missing folder is reported before
    // the paths are judged.
    EXPECT_EQ(move_file(std::nullopt, "", "", false).error().kind, Kind::NoFolderOpen);
    // None of the refusals above may have touched the source.
    EXPECT_EQ(testing::read_text(w + "/notes/a.md"), "A");
}

// The steps build on each other: archive/a.md starts as "OLD", is replaced by "A", and then serves
// as the source of the next move.
TEST_F(MoveDeleteTest, MoveRenamesAndOverwritesOnlyWhenAsked) {
    write_text(w + "/archive/a.md", "OLD");
    EXPECT_EQ(move_file(folder, w + "/notes/a.md", w + "/archive", false).error(),
              Error::message(kTargetExists));
    // The destination argument is the directory to move into. The answer is that directory joined
    // with the source's own name, here archive plus a.md.
    EXPECT_EQ(*move_file(folder, w + "/notes/a.md", w + "/archive", true), w + "/archive/a.md");
    EXPECT_EQ(testing::read_text(w + "/archive/a.md"), "A");
    EXPECT_FALSE(testing::exists_no_follow(w + "/notes/a.md"));
    // Onto its own folder with overwrite: nothing moves, the same path is answered.
    EXPECT_EQ(*move_file(folder, w + "/archive/a.md", w + "/archive", true), w + "/archive/a.md");
    EXPECT_EQ(testing::read_text(w + "/archive/a.md"), "A");
    // A directory moves by rename.
    write_text(w + "/notes/deep/d.md", "D");
    // The trailing "/" on the destination must not show up as a double slash in the answer.
    EXPECT_EQ(*move_file(folder, w + "/notes/deep", w + "/archive/", false), w + "/archive/deep");
    EXPECT_EQ(testing::read_text(w + "/archive/deep/d.md"), "D");
}

TEST_F(MoveDeleteTest, TwoNamesOfOneFileAreRefused) {
    // archive/a.md is a second name (hard link) of notes/a.md: a copy would empty the file.
    ASSERT_EQ(::link((w + "/notes/a.md").c_str(), (w + "/archive/a.md").c_str()), 0);
    // Overwrite is set, and the move is still refused. Moving a file onto its own identical path
    // succeeds as a no-op, but two different paths to one file are an error.
    EXPECT_EQ(move_file(folder, w + "/notes/a.md", w + "/archive", true).error(),
              Error::message(kSameFile));
    // alias leads back to notes, so alias/a.md is the source itself reached through another
    // directory name. Comparing the path text would miss this.
    ASSERT_EQ(::symlink("notes", (w + "/alias").c_str()), 0);
    EXPECT_EQ(move_file(folder, w + "/notes/a.md", w + "/alias", true).error(),
              Error::message(kSameFile));
    EXPECT_EQ(testing::read_text(w + "/notes/a.md"), "A");
}

TEST_F(MoveDeleteTest, CrossDeviceCopyIsExclusive) {
    // /dev/shm is a different file system from the temporary folder on most machines.
    struct statfs a, b;
    // The file system ids are compared as raw bytes. If either lookup fails or the ids are equal,
    // the copy would not cross a device and the test is skipped.
    if (::statfs("/dev/shm", &a) != 0 || ::statfs(tmp.path().c_str(), &b) != 0 ||
        std::memcmp(&a.f_fsid, &b.f_fsid, sizeof a.f_fsid) == 0)
        GTEST_SKIP() << "no second file system for a cross-device move";
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/dev/shm/quillet-xdev-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string other = tmpl;
    write_text(other + "/src.md", "moved across");
    ::chmod((other + "/src.md").c_str(), 0604);
    write_text(w + "/archive/src.md", "existing");
    // Without overwrite an existing target wins: it keeps its text, and the source must still be
    // there because nothing was copied.
    EXPECT_EQ(copy_then_remove(other + "/src.md", w + "/archive/src.md", false).error(),
              Error::message(kTargetExists));
    EXPECT_EQ(testing::read_text(w + "/archive/src.md"), "existing");
    EXPECT_TRUE(testing::exists_no_follow(other + "/src.md"));
    ASSERT_TRUE(copy_then_remove(other + "/src.md", w + "/archive/src.md", true).ok());
    EXPECT_EQ(testing::read_text(w + "/archive/src.md"), "moved across");
    struct stat st;
    ASSERT_EQ(::stat((w + "/archive/src.md").c_str(), &st), 0);
    // Mode 0604 is an unlikely result of default creation modes, so finding it on the target shows
    // that the permission bits were carried over.
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_FALSE(testing::exists_no_follow(other + "/src.md"));
    testing::make_dirs(other + "/dir");
    // The copy path takes no directories. A directory source gives EISDIR, unlike the plain rename
    // inside the workspace, which moves whole trees.
    EXPECT_EQ(copy_then_remove(other + "/dir", w + "/archive/dir", false).error(),
              Error::io(EISDIR));
    // This directory lies outside tmp, so it is removed by hand.
    std::filesystem::remove_all(other);
    // SetUp leaves archive empty, so the one entry is src.md. A leftover from the refused copy,
    // the finished one or the directory attempt would raise the count.
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(w + "/archive")) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left
}

TEST_F(MoveDeleteTest, DeleteFolderChecks) {
    write_text(w + "/docs/a.md", "x");
    write_text(w + "/docs/sub/b.markdown", "x");
    write_text(w + "/docs/.DS_Store", "x");
    write_text(w + "/docs/.git/config", "x");
    write_text(w + "/pics/sub/a.png", "x");
    write_text(w + "/text/notes.txt", "x");
    for (int i = 0; i < 8; ++i) write_text(w + "/many/f" + std::to_string(i) + ".bin", "x");
    write_text(w + "/plain.md", "x");

    // The file sits in pics/sub, so the check goes down into subfolders, and the message gives the
    // bare file name without its path.
    EXPECT_EQ(delete_folder(folder, w + "/pics").error(),
              Error::message("Folder contains non-markdown files: a.png"));
    EXPECT_EQ(delete_folder(folder, w + "/text").error(),
              Error::message("Folder contains non-markdown files: notes.txt"));
    auto many = delete_folder(folder, w + "/many");
    ASSERT_FALSE(many.ok());
    // rfind with position 0 can match at the very start only, which makes it a "starts with" test.
    EXPECT_EQ(many.error().text.rfind("Folder contains non-markdown files: ", 0), 0u);
    EXPECT_NE(many.error().text.find(" and 3 more"), std::string::npos);
    // Four commas separate five names, and five listed plus "3 more" gives the eight files. Which
    // five are listed is left open, as directory order is not fixed.
    EXPECT_EQ(std::count(many.error().text.begin(), many.error().text.end(), ','), 4);

    EXPECT_EQ(delete_folder(folder, w).error(), Error::message("Cannot delete the root folder"));
    // The root must be recognised however it is spelled: docs/.. resolves to w, and the self link
    // below points at w. A comparison of the text would let both through.
    EXPECT_EQ(delete_folder(folder, w + "/docs/..").error(),
              Error::message("Cannot delete the root folder"));
    ASSERT_EQ(::symlink(w.c_str(), (w + "/self").c_str()), 0);
    EXPECT_EQ(delete_folder(folder, w + "/self").error(),
              Error::message("Cannot delete the root folder"));
    EXPECT_EQ(delete_folder(folder, w + "/plain.md").error(),
              Error::message("Path is not a directory"));
    EXPECT_EQ(delete_folder(folder, w + "/nope").error(),
              Error::message("Path is not a directory"));
    EXPECT_EQ(delete_folder(folder, "docs").error().kind, Kind::PathNotAbsolute);
    EXPECT_EQ(delete_folder(folder, tmp / "outside").error().kind, Kind::OutsideWorkspace);

    // docs still holds .DS_Store and .git/config, so these hidden entries do not count as
    // non-markdown files and go away with the folder.
    ASSERT_TRUE(delete_folder(folder, w + "/docs").ok());
    EXPECT_FALSE(testing::exists_no_follow(w + "/docs"));
    EXPECT_TRUE(testing::exists_no_follow(w + "/plain.md"));
}

TEST_F(MoveDeleteTest, DeleteFolderNeverFollowsLinks) {
    write_text(w + "/keep/k.md", "K");
    write_text(w + "/doomed/d.md", "D");
    ASSERT_EQ(::symlink((w + "/keep").c_str(), (w + "/doomed/to-keep").c_str()), 0);
    // The link leads to w, which contains doomed again, so a check that followed it would go round
    // without end.
    ASSERT_EQ(::symlink("..", (w + "/doomed/up").c_str()), 0);  // a loop for the check
    ASSERT_TRUE(delete_folder(folder, w + "/doomed").ok());
    EXPECT_FALSE(testing::exists_no_follow(w + "/doomed"));
    // The link to keep is gone with doomed, but what it pointed at must survive. The same goes for
    // notes, which the ".." link could reach.
    EXPECT_EQ(testing::read_text(w + "/keep/k.md"), "K");
    EXPECT_EQ(testing::read_text(w + "/notes/a.md"), "A");

    // A trailing "/" on a link to a folder removes the link only.
    ASSERT_EQ(::symlink("keep", (w + "/alias").c_str()), 0);
    ASSERT_TRUE(delete_folder(folder, w + "/alias/").ok());
    EXPECT_FALSE(testing::exists_no_follow(w + "/alias"));
    EXPECT_EQ(testing::read_text(w + "/keep/k.md"), "K");
}

TEST_F(MoveDeleteTest, UnlistableSubfolderFailsBeforeRemoving) {
    write_text(w + "/doomed/ok.md", "x");
    write_text(w + "/doomed/locked/photo.png", "x");
    testing::open_up(tmp.path());
    ::chmod((w + "/doomed/locked").c_str(), 0);
    // Root ignores permission bits and could list the locked folder, so the call has to run
    // unprivileged for EACCES to occur. The lambda reports its verdict as a return code, 0 for the
    // expected error.
    int rc = testing::run_unprivileged([&] {
        auto r = delete_folder(folder, w + "/doomed");
        return !r.ok() && r.error() == Error::io(EACCES) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    // ok.md could have been removed before the locked folder was reached. That it is still there
    // shows that the whole tree is listed before the first removal.
    EXPECT_TRUE(testing::exists_no_follow(w + "/doomed/ok.md"));
}

}  // namespace
}  // namespace quillet::services
