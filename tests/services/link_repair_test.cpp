/*
 * Runs link repair over Markdown files in a temporary workspace and compares their text with what
 * the move of a note calls for. repair_links takes the workspace folder, the old and new path and
 * the files to go through, and answers how many of them it rewrote; relative_path and
 * rewrite_links are also called directly on strings. The fixture puts the note at its new place
 * beforehand, so a repair runs after the move. One test lets repairs and saves compete on two
 * threads.
 */
#include "services/workspace/link_repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "services/fs/path_guard.h"
#include "services/workspace/file_io.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using testing::write_text;

// The path climbs from the base to the shared folder, then descends: from /w/docs/deep that is two
// ".." before notes/a.md. With a relative base an absolute target comes back as it is; a relative
// target has no answer against an absolute base, nor against the relative one with ".." in it.
TEST(RelativePath, Cases) {
    struct Case {
        std::string target, base;
        std::optional<std::string> out;
    } cases[] = {
        {"/w/notes/a.md", "/w/docs/deep", "../../notes/a.md"},
        {"/w/a.md", "/w", "a.md"},
        {"/w/sub/a.md", "/w/sub", "a.md"},
        {"/w", "/w/sub", ".."},
        {"/x/a.md", "rel", "/x/a.md"},
        {"rel/a.md", "/w", std::nullopt},
        {"a/b", "a/../c", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_path(c.target, c.base), c.out) << c.target;
}

class LinkRepairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The workspace is a folder inside tmp, which leaves room for a file outside it.
        w = tmp / "w";
        folder = w;
        testing::make_dirs(w + "/sub");
        // a.md has moved to sub/a.md.
        write_text(w + "/sub/a.md", "moved");
    }
    std::string repair_one(const std::string& file, const std::string& text) {
        write_text(file, text);
        auto n = repair_links(folder, w + "/a.md", w + "/sub/a.md", {file});
        EXPECT_TRUE(n.ok());
        return testing::read_text(file);
    }
    TempDir tmp;
    std::string w;
    std::optional<std::string> folder;
};

// A link is resolved against the folder of its own file and compared as a path, so "./a.md",
// "../a.md" from sub and the absolute form all match. The new link is relative to that file and
// keeps a fragment. Links with a title, web addresses, bare fragments and empty links stay as they
// are, while one in fenced code is rewritten.
TEST_F(LinkRepairTest, RewritesLinksToTheMovedFile) {
    struct Case {
        std::string file, before, after;
    } cases[] = {
        {"index.md", "see [A](a.md#intro) now", "see [A](sub/a.md#intro) now"},
        {"index.md", "[A](./a.md)", "[A](sub/a.md)"},
        {"index.md", "![pic](a.md)", "![pic](sub/a.md)"},
        {"index.md", "[A](" + std::string("W") + "/a.md)", "[A](W/a.md)"},  // placeholder, below
        {"index.md", "[A](a.md \"title\")", "[A](a.md \"title\")"},
        {"index.md", "[A](https://x/a.md) [B](#intro) [C]()",
         "[A](https://x/a.md) [B](#intro) [C]()"},
        {"index.md", "```\n[A](a.md)\n```", "```\n[sub/a.md]"},  // placeholder, below
        {"index.md", "[multi\nline](a.md)", "[multi\nline](sub/a.md)"},
        {"sub/other.md", "[A](../a.md)", "[A](a.md)"},  // ".." resolved before comparing
        {"sub/deep/x.md", "[A](../../a.md) [B](../../b.md)", "[A](../a.md) [B](../../b.md)"},
    };
    // Each row is copied because two are completed here; one needs the workspace path, which is
    // known only at run time.
    for (auto c : cases) {
        if (c.before.find("W/a.md") != std::string::npos) {
            c.before = "[A](" + w + "/a.md)";
            c.after = "[A](sub/a.md)";
        }
        if (c.before.rfind("```", 0) == 0) c.after = "```\n[A](sub/a.md)\n```";
        EXPECT_EQ(repair_one(w + "/" + c.file, c.before), c.after) << c.before;
    }
}

TEST_F(LinkRepairTest, CountsFilesAndSkipsWhatItCannotUse) {
    write_text(w + "/one.md", "[A](a.md) and [A again](a.md)");
    write_text(w + "/two.md", "[A](a.md)");
    write_text(w + "/none.md", "[B](b.md)");
    write_text(w + "/bin.md", "[A](a.md)\xFF");
    // Seen from tmp this link does name the moved note, so it is the place of its file outside the
    // workspace that keeps it unchanged.
    write_text(tmp / "outside.md", "[A](w/a.md)");
    // A plain open for reading would wait for a writer, so a repair that opened the FIFO that way
    // would hang the test.
    ASSERT_EQ(::mkfifo((w + "/fifo.md").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("two.md", (w + "/link.md").c_str()), 0);  // never written through
    std::vector<std::string> files = {
        w + "/one.md",  w + "/two.md",     w + "/one.md", w + "/none.md",
        w + "/bin.md",  "rel.md",          "/",           tmp / "outside.md",
        w + "/fifo.md", w + "/missing.md", w + "/sub",    w + "/link.md"};
    auto n = repair_links(folder, w + "/a.md", w + "/sub/a.md", files);
    ASSERT_TRUE(n.ok());
    // Counts files, not links: one.md has two links and is listed twice, yet counts once, and
    // two.md is the other.
    EXPECT_EQ(*n, 2u);
    EXPECT_EQ(testing::read_text(w + "/one.md"), "[A](sub/a.md) and [A again](sub/a.md)");
    EXPECT_EQ(testing::read_text(tmp / "outside.md"), "[A](w/a.md)");
    EXPECT_EQ(*repair_links(folder, w + "/a.md", w + "/sub/a.md", {}), 0u);
    struct stat st;
    // lstat looks at the link itself; stat would follow it to two.md and hide whether a regular
    // file had taken its place.
    ASSERT_EQ(::lstat((w + "/link.md").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Saves of a large note while link repair rewrites it over and over on another thread: a
// repair never puts back the text it read before a save.
TEST_F(LinkRepairTest, ASaveDuringARepairIsNeverUndone) {
    const std::string note = w + "/big.md";
    // 3 MiB stretch the time between reading and writing the note, so that a save can fall in
    // between.
    const std::string filler(3 << 20, 'x');
    auto text_of = [&](int version) {
        return "version " + std::to_string(version) + "\n[B](b.md)\n" + filler;
    };
    auto version_on_disk = [&] {
        // Skips the 8 characters of "version "; stoi then stops at the newline. An empty file
        // would throw here, so the note has to be whole whenever it is read.
        std::string head = testing::read_text(note).substr(0, 32);
        return std::stoi(head.substr(8));
    };
    RecentWrites recent;
    ASSERT_TRUE(write_file(folder, note, text_of(0), recent).ok());
    std::atomic<bool> stop{false};
    std::atomic<int> repaired{0};
    std::thread repairer([&] {
        // From b.md to c.md and back, so that every pass rewrites the note.
        for (bool to_c = true; !stop; to_c = !to_c) {
            // A save brings b.md back, so a pass that looks for c.md right after it finds nothing
            // and is not counted; the next one looks for b.md again.
            auto n = repair_links(folder, w + (to_c ? "/b.md" : "/c.md"),
                                  w + (to_c ? "/c.md" : "/b.md"), {note});
            if (n.ok() && *n == 1) ++repaired;
        }
    });
    int undone = 0;
    const int saves = 40;
    for (int v = 1; v <= saves; ++v) {
        ASSERT_TRUE(write_file(folder, note, text_of(v), recent).ok());
        // Gives a repair that read the text before this save time to write it back, which would
        // show as a number other than v.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (version_on_disk() != v) ++undone;
    }
    stop = true;
    // Joined before the last read, so no repair can still change the note.
    repairer.join();
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(version_on_disk(), saves);
    // Without a single successful repair the checks above would prove nothing.
    EXPECT_GT(repaired.load(), 0);
}

TEST_F(LinkRepairTest, GuardsAndSameOldAndNewPath) {
    // The empty paths are not absolute either, so this shows that the folder is checked first. The
    // guards answer even when there are no files to go through.
    EXPECT_EQ(repair_links(std::nullopt, "", "", {}).error().kind, Error::Kind::NoFolderOpen);
    EXPECT_EQ(repair_links(folder, "a.md", w + "/b.md", {}).error().kind,
              Error::Kind::PathNotAbsolute);
    EXPECT_EQ(repair_links(folder, w + "/a.md", "/etc/x.md", {}).error().kind,
              Error::Kind::OutsideWorkspace);
    write_text(w + "/idx.md", "[S](sub/a.md)");
    // The text comes out the same, yet the file counts: a matching link is what matters, not a
    // changed one.
    EXPECT_EQ(*repair_links(folder, w + "/sub/a.md", w + "/sub/a.md", {w + "/idx.md"}), 1u);
    EXPECT_EQ(testing::read_text(w + "/idx.md"), "[S](sub/a.md)");
    // A backslash in the new name reaches the link as "/".
    write_text(w + "/idx.md", "[S](sub/a.md)");
    EXPECT_EQ(*repair_links(folder, w + "/sub/a.md", w + "/sub/x\\y.md", {w + "/idx.md"}), 1u);
    EXPECT_EQ(testing::read_text(w + "/idx.md"), "[S](sub/x/y.md)");
}

TEST_F(LinkRepairTest, FailedWriteIsNotCountedAndLeavesTheFile) {
    write_text(w + "/ro.md", "[A](a.md)");
    write_text(w + "/rw.md", "[A](a.md)");
    testing::open_up(tmp.path());
    ::chmod((w + "/ro.md").c_str(), 0444);
    ::chmod(w.c_str(), 0555);  // no temporary file can be made next to them
    // Root passes over permission bits, so the repair has to run without privileges; its verdict
    // comes back as a number.
    int rc = testing::run_unprivileged([&] {
        auto n = repair_links(folder, w + "/a.md", w + "/sub/a.md", {w + "/ro.md", w + "/rw.md"});
        // rw.md is writable in place; ro.md is not writable at all.
        return n.ok() && *n == 1 ? 0 : 1;
    });
    ::chmod(w.c_str(), 0777);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(testing::read_text(w + "/ro.md"), "[A](a.md)");
    EXPECT_EQ(testing::read_text(w + "/rw.md"), "[A](sub/a.md)");
}

TEST(LinkRepairPattern, LongInputStaysLinear) {
    // Many openers without a closing part: the pattern engine must not backtrack.
    std::string text(200000, '[');
    // An engine that scanned on to the end from each of the 200,000 brackets would take about 20
    // billion steps.
    text += "](a.md)";
    auto out = rewrite_links(text, "/w", "/w/a.md", "/w/b.md");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->substr(out->size() - 7), "](b.md)");
}

}  // namespace
}  // namespace quillet::services
