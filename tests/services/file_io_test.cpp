/*
 * Checks how notes are read and saved on a real file system: which names, sizes and file kinds are
 * accepted, what happens at links, and what survives a save that fails. Many tests read a note,
 * change the disk behind its back and then save, because an earlier read decides whether a save
 * goes through a link or replaces it. Results are checked through the returned value or error, the
 * bytes and modes on disk, and the record of recent writes. The failure tests run their saves
 * under a file size limit or on a nearly full disk, and report back through a numeric code.
 */
#include "services/workspace/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "services/fs/safe_io.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using testing::write_text;
using Kind = Error::Kind;

// The umask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
// the whole process: a file made by another thread between the two calls would get an unmasked
// mode.
mode_t current_umask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

class FileIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = tmp.path();
        // The two folders are siblings: "notes" becomes the open folder, while "outside" holds the
        // targets that reads and saves must refuse.
        testing::make_dirs(tmp / "outside");
        testing::make_dirs(tmp / "notes");
        folder = tmp / "notes";
    }
    // Sets the length with ftruncate instead of writing the bytes, so even the 50 MB cases need no
    // large buffer here. O_TRUNC lets each case reuse the same name without keeping anything of
    // the one before.
    std::string sized(const std::string& name, std::uint64_t size) {
        std::string path = *folder + "/" + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // zero bytes: valid UTF-8
        ::close(fd);
        return path;
    }
    TempDir tmp;
    std::optional<std::string> folder;
    // Passed to each save made in the test process. A path is expected in it after a successful
    // save and absent after a failed one.
    RecentWrites recent;
};

TEST_F(FileIoTest, SizeLimitsAndWarningTexts) {
    // Sizes count in units of 1,048,576 bytes, and both limits are inclusive: 5,242,880 (5 ×
    // 1,048,576) gives no warning, one byte more does. 52,428,800 still opens with a warning;
    // 52,428,801 is refused, though its size also rounds to "50.0 MB".
    struct Case {
        std::uint64_t size;
        std::optional<std::string> error;
        std::optional<std::string> warning;
    } cases[] = {
        {0, std::nullopt, std::nullopt},
        {5'242'880, std::nullopt, std::nullopt},
        {5'242'881, std::nullopt, "Large file (5.0 MB) \u2014 editing may be slower than usual"},
        {7'864'320, std::nullopt, "Large file (7.5 MB) \u2014 editing may be slower than usual"},
        {52'428'800, std::nullopt, "Large file (50.0 MB) \u2014 editing may be slower than usual"},
        {52'428'801, "File is too large (50.0 MB). Maximum supported size is 50 MB.", std::nullopt},
    };
    for (const auto& c : cases) {
        auto path = sized("s.md", c.size);
        auto r = read_file(folder, path, false);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.size;
            EXPECT_EQ(r.error().kind, Kind::FileTooLarge);
            EXPECT_EQ(r.error().text, *c.error);
        } else {
            ASSERT_TRUE(r.ok()) << c.size;
            EXPECT_EQ(r->content.size(), c.size);
            EXPECT_EQ(r->warning, c.warning) << c.size;
        }
    }
}

TEST_F(FileIoTest, NamesKindsAndContent) {
    write_text(*folder + "/README.MD", "# hi\n");
    write_text(*folder + "/notes.txt", "plain");
    write_text(*folder + "/Makefile", "all:");
    // The byte 0xFF cannot occur in valid UTF-8, so the file has an accepted name but content that
    // must be refused.
    write_text(*folder + "/bad.md", "ok\xFF");
    testing::make_dirs(*folder + "/dir.md");
    write_text(tmp / "outside/y.md", "secret");
    ASSERT_EQ(::symlink((tmp / "outside/y.md").c_str(), (*folder + "/out.md").c_str()), 0);
    // "plain" is the third argument of read_file: it admits notes.txt but not Makefile, which has
    // no extension. README.MD passes without it, so case is ignored here, unlike in create_file.
    // No "sub" exists in this folder, so NotMarkdown for "sub/.." again shows the name being
    // judged before the disk.
    struct Case {
        std::string name;
        bool plain;
        std::optional<Error> error;
    } cases[] = {
        {"README.MD", false, std::nullopt},
        {"notes.txt", false, Error::of(Kind::NotMarkdown)},
        {"notes.txt", true, std::nullopt},
        {"Makefile", true, Error::of(Kind::NotMarkdown)},
        {"missing.txt", false, Error::of(Kind::NotMarkdown)},  // name test comes first
        {"missing.md", false, Error::io(ENOENT)},
        {"dir.md", false, Error::io(EISDIR)},
        {"bad.md", false, Error::io_text("stream did not contain valid UTF-8")},
        {"out.md", false, Error::of(Kind::OutsideWorkspace)},
        {"sub/..", false, Error::of(Kind::NotMarkdown)},
    };
    for (const auto& c : cases) {
        auto r = read_file(folder, *folder + "/" + c.name, c.plain);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(r.ok()) << c.name;
        }
    }
    EXPECT_EQ(read_file(folder, *folder + "/README.MD", false)->content, "# hi\n");
    // The empty path breaks other rules as well; the missing folder is reported first.
    EXPECT_EQ(read_file(std::nullopt, "", false).error().kind, Kind::NoFolderOpen);
    EXPECT_EQ(read_file(folder, "README.MD", false).error().kind, Kind::PathNotAbsolute);
}

TEST_F(FileIoTest, FifoAndDeviceNeverBlock) {
    std::string fifo = *folder + "/pipe.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Nobody writes to the FIFO: a blocking open would hang here forever.
    auto r = read_file(folder, fifo, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), Error::io_text("Not a regular file"));
    ASSERT_EQ(::symlink("/dev/zero", (*folder + "/zero.md").c_str()), 0);
    EXPECT_FALSE(read_file(folder, *folder + "/zero.md", false).ok());  // outside anyway
    // Writing over a FIFO is refused, not turned into a file.
    EXPECT_EQ(write_file(folder, fifo, "x", recent).error(), Error::io_text("Not a regular file"));
}

TEST_F(FileIoTest, WriteReplacesAtomicallyKeepingMode) {
    std::string path = *folder + "/doc.md";
    write_text(path, "old content");
    // chmod is not subject to the umask, so the mode is exactly 0640 before the save and the check
    // below can compare all its bits.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(write_file(folder, path, "new", recent).ok());
    EXPECT_EQ(testing::read_text(path), "new");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(recent.contains(path));
    // No temporary sibling is left behind.
    std::size_t entries = 0;
    // The iterator leaves out "." and "..", and the condition holds for each real entry, so this
    // counts everything in the folder: doc.md alone gives 1.
    for (auto& e : std::filesystem::directory_iterator(*folder)) entries += e.path() != "" ? 1 : 0;
    EXPECT_EQ(entries, 1u);

    // A new file in an existing folder is created; a missing folder fails and leaves no entry.
    ASSERT_TRUE(write_file(folder, *folder + "/new.md", "x", recent).ok());
    EXPECT_EQ(testing::read_text(*folder + "/new.md"), "x");
    auto missing = write_file(folder, *folder + "/nodir/x.md", "x", recent);
    EXPECT_EQ(missing.error(), Error::io(ENOENT));
    // A failed save must not leave its path in the record, or the record would name a write that
    // never happened.
    EXPECT_FALSE(recent.contains(*folder + "/nodir/x.md"));
    EXPECT_EQ(write_file(folder, tmp / "outside/z.md", "x", recent).error().kind,
              Kind::OutsideWorkspace);
    EXPECT_FALSE(testing::exists_no_follow(tmp / "outside/z.md"));
}

TEST_F(FileIoTest, WriteNeverFollowsALinkAtTheLastName) {
    // A note read, then removed and replaced by a link to a second note: the save replaces
    // the link with the note's own text and leaves the second note alone.
    write_text(*folder + "/a.md", "note a");
    write_text(*folder + "/b.md", "note b");
    // This read comes while a.md is still a regular file. That sets the case apart from a note
    // first read through a link, where the save follows the link.
    ASSERT_EQ(read_file(folder, *folder + "/a.md", false)->content, "note a");
    ASSERT_EQ(::unlink((*folder + "/a.md").c_str()), 0);
    ASSERT_EQ(::symlink("b.md", (*folder + "/a.md").c_str()), 0);
    ASSERT_TRUE(write_file(folder, *folder + "/a.md", "note a, typed on", recent).ok());
    EXPECT_EQ(testing::read_text(*folder + "/b.md"), "note b");
    struct stat st;
    ASSERT_EQ(::lstat((*folder + "/a.md").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The replacement is a new file with the default mode, not one copied from b.md: with a umask
    // of 022 this is 0666 & ~022 = 0644.
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~current_umask());
    EXPECT_EQ(testing::read_text(*folder + "/a.md"), "note a, typed on");
    // A link to a folder still names a folder.
    testing::make_dirs(*folder + "/dir");
    ASSERT_EQ(::symlink("dir", (*folder + "/dir.md").c_str()), 0);
    // The error alone would not show that the link survived, so the next check makes sure it was
    // not replaced by a file.
    EXPECT_EQ(write_file(folder, *folder + "/dir.md", "x", recent).error(), Error::io(EISDIR));
    EXPECT_TRUE(std::filesystem::is_symlink(*folder + "/dir.md"));
    // A dangling link pointing outside is refused before anything is written.
    ASSERT_EQ(::symlink((tmp / "outside/new.md").c_str(), (*folder + "/x.md").c_str()), 0);
    EXPECT_EQ(write_file(folder, *folder + "/x.md", "x", recent).error().kind,
              Kind::OutsideWorkspace);
    EXPECT_FALSE(testing::exists_no_follow(tmp / "outside/new.md"));
}

TEST_F(FileIoTest, ANoteReadThroughALinkIsSavedThroughIt) {
    write_text(*folder + "/real.md", "real");
    write_text(*folder + "/other.md", "other");
    ASSERT_EQ(::symlink("real.md", (*folder + "/link.md").c_str()), 0);
    ASSERT_EQ(read_file(folder, *folder + "/link.md", false)->content, "real");
    ASSERT_TRUE(write_file(folder, *folder + "/link.md", "via link", recent).ok());
    struct stat st;
    // lstat describes the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(::lstat((*folder + "/link.md").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testing::read_text(*folder + "/real.md"), "via link");
    // The link turned to another note after the read: the save replaces the link.
    ASSERT_EQ(::unlink((*folder + "/link.md").c_str()), 0);
    // The link now leads to a note that was never read under this name. Saving through it would
    // overwrite other.md with text that belongs to real.md, so both are checked to be unchanged.
    ASSERT_EQ(::symlink("other.md", (*folder + "/link.md").c_str()), 0);
    ASSERT_TRUE(write_file(folder, *folder + "/link.md", "typed on", recent).ok());
    EXPECT_EQ(testing::read_text(*folder + "/other.md"), "other");
    EXPECT_EQ(testing::read_text(*folder + "/real.md"), "via link");
    ASSERT_EQ(::lstat((*folder + "/link.md").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // A link read as such but now leading outside is refused.
    write_text(tmp / "outside/o.md", "outside");
    // Replacing a changed link is allowed only while it leads inside the workspace. Here it moves
    // outside after the read, and the save is refused instead.
    ASSERT_EQ(::symlink("real.md", (*folder + "/swing.md").c_str()), 0);
    ASSERT_TRUE(read_file(folder, *folder + "/swing.md", false).ok());
    ASSERT_EQ(::unlink((*folder + "/swing.md").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "outside/o.md").c_str(), (*folder + "/swing.md").c_str()), 0);
    EXPECT_EQ(write_file(folder, *folder + "/swing.md", "x", recent).error().kind,
              Kind::OutsideWorkspace);
    EXPECT_EQ(testing::read_text(tmp / "outside/o.md"), "outside");
}

TEST_F(FileIoTest, WriteRefusesWhatReadWouldRefuse) {
    const std::string path = *folder + "/big.md";
    write_text(path, "kept");
    // One byte over the limit, so a save cannot produce a note that read_file would then refuse to
    // open. The old text and the record must both be untouched.
    auto refused = write_file(folder, path, std::string(kReadLimit + 1, 'x'), recent);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              (Error{Kind::FileTooLarge, 0,
                     "File is too large (50.0 MB). Maximum supported size is 50 MB."}));
    EXPECT_EQ(testing::read_text(path), "kept");
    EXPECT_FALSE(recent.contains(path));
    // The largest text read_file takes is saved, and opens again.
    ASSERT_TRUE(write_file(folder, path, std::string(kReadLimit, 'x'), recent).ok());
    EXPECT_TRUE(read_file(folder, path, false).ok());
}

TEST_F(FileIoTest, FailedWriteLeavesTheDocumentWhole) {
    std::string path = *folder + "/doc.md";
    const std::string original(4096, 'a');
    write_text(path, original);
    testing::open_up(tmp.path());
    // The child may write at most 100 bytes per file: the write fails half-way (EFBIG).
    int rc = testing::run_unprivileged([&] {
        // Past the size limit the kernel sends SIGXFSZ, which ends the process by default. Only
        // when it is ignored does write return EFBIG, the error expected below.
        ignore_file_size_signal();
        struct rlimit lim = {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The child has a record of its own, since changes to its memory do not reach the parent.
        // The return code carries the outcome: 1 for a save that succeeded, 2 for a wrong error, 3
        // for a path left in the record.
        RecentWrites r;
        auto s = write_file(folder, path, std::string(1000, 'b'), r);
        if (s.ok()) return 1;
        if (s.error() != Error::io(EFBIG)) return 2;
        return r.contains(path) ? 3 : 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(testing::read_text(path), original);
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(*folder)) ++entries;
    EXPECT_EQ(entries, 1u);  // the temporary file was removed
}

TEST_F(FileIoTest, LongestNameSavesAndStaleTemporariesGo) {
    // 252 + 3 = 255 bytes, the longest name allowed. A temporary name made by adding to this one
    // would be too long to create, so the save must use a name that does not grow with the
    // document's.
    const std::string name = std::string(252, 'n') + ".md";  // NAME_MAX bytes
    const std::string path = *folder + "/" + name;
    write_text(path, "old");
    ASSERT_TRUE(write_file(folder, path, "new", recent).ok());
    EXPECT_EQ(testing::read_text(path), "new");

    // Temporary siblings a killed process left: old ones go, a fresh one (a save that may
    // still be running) and look-alikes stay, and excluded folders are not entered.
    const std::string stale = ".quillet-save-0a1b2c3d.tmp";
    for (const char* dir : {"", "sub/", "node_modules/"})
        write_text(*folder + "/" + dir + stale, "x");
    write_text(*folder + "/.quillet-save-fresh123.tmp", "x");
    write_text(*folder + "/.doc.md.abcdefgh.tmp", "x");
    for (const char* dir : {"", "sub/", "node_modules/"}) {
        // The pair holds access and modification time, both set to 1000 seconds after the epoch,
        // so these files count as old however recently the test made them.
        struct timespec old[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (*folder + "/" + dir + stale).c_str(), old, 0), 0);
    }
    // The two removed are the one in the folder itself and the one in "sub"; the equally old one
    // in "node_modules" stays because that folder is excluded.
    EXPECT_EQ(remove_stale_save_files(*folder, std::set<std::string>{"node_modules"}), 2u);
    EXPECT_FALSE(testing::exists_no_follow(*folder + "/" + stale));
    EXPECT_FALSE(testing::exists_no_follow(*folder + "/sub/" + stale));
    EXPECT_TRUE(testing::exists_no_follow(*folder + "/node_modules/" + stale));
    EXPECT_TRUE(testing::exists_no_follow(*folder + "/.quillet-save-fresh123.tmp"));
    EXPECT_TRUE(testing::exists_no_follow(*folder + "/.doc.md.abcdefgh.tmp"));
    // Ties the maker of temporary names to the test that recognises them. If only one changed,
    // leftovers of killed saves would no longer be found.
    EXPECT_TRUE(is_save_temporary(temporary_sibling_name()));
}

TEST_F(FileIoTest, FullDiskInFolderRefusingNewEntriesKeepsTheOldText) {
    const std::string path = *folder + "/doc.md";
    const std::string original(16384, 'o');
    // The first function prepares the disk and the second does the saves. Each returns 0 for
    // success; 210 means that the preparation failed, 1 to 5 tell which check did, and 200 leads
    // to a skip.
    int rc = testing::run_on_small_tmpfs(
        *folder,
        [&] {
            write_text(path, original);
            // Fill the disk, leaving about 8 KiB, and refuse new entries in the folder.
            int fd = ::open((*folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            std::string block(4096, 'f');
            // Writes until the disk takes no more; the failing write returns -1 and ends the loop.
            // Cutting 8192 bytes off the filler then gives a known amount of free space.
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
            ::truncate((*folder + "/filler").c_str(),
                       static_cast<off_t>(std::filesystem::file_size(*folder + "/filler") - 8192));
            // Without write permission on the folder no temporary sibling can be made, so a save
            // can only rewrite the existing file.
            return ::chmod(folder->c_str(), 0555) == 0 ? 0 : 210;
        },
        [&] {
            RecentWrites r;
            // Fits: rewritten in place.
            if (!write_file(folder, path, "short", r).ok()) return 1;
            if (testing::read_text(path) != "short") return 2;
            // Does not fit: refused before the old text is touched.
            auto s = write_file(folder, path, std::string(65536, 'n'), r);
            if (s.ok()) return 3;
            if (s.error() != Error::io(ENOSPC)) return 4;
            return testing::read_text(path) == "short" ? 0 : 5;
        });
    if (rc == 200) GTEST_SKIP() << "user namespaces are not available here";
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace quillet::services
