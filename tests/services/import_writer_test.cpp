// Imports written whole or not at all: names never replaced nor written through, failures and
// cancels leave nothing, and the unfinished imports of a dead process are cleared.
#include "services/import/import_writer.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <set>

#include "services/fs/safe_io.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The names in a folder, hidden ones included.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

FillFile text(const std::string& t) {
    return [t](int fd) { return write_all(fd, t); };
}

TEST(ImportWriter, NeverOverwritesOrFollowsLinks) {
    TempDir dir;
    TempDir outside;
    write_text(dir / "a.md", "original");
    // A dangling link to a file outside the folder must not be written through.
    fs::create_symlink(outside / "escaped.md", dir / "a-1.md");
    auto made = write_import_stream(dir.path(), "a.md", text("new"));
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.value(), dir / "a-2.md");
    EXPECT_EQ(read_text(dir / "a-2.md"), "new");
    EXPECT_EQ(read_text(dir / "a.md"), "original");
    EXPECT_FALSE(fs::exists(outside / "escaped.md"));

    for (int n = 3; n <= 99; ++n) write_text(dir / ("a-" + std::to_string(n) + ".md"), "old");
    write_text(dir / "a-import.md", "kept");
    auto full = write_import(dir.path(), "a.md", "x", {});
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().os_error, EEXIST);
    EXPECT_EQ(read_text(dir / "a-import.md"), "kept");
    EXPECT_EQ(names_in(dir.path()).size(), 101u);  // nothing staged is left
}

TEST(ImportWriter, ANameTakenJustBeforeTheMoveIsSkipped) {
    TempDir dir;
    int asked = 0;
    // Asked for each picture, before the note is staged and before the move.
    auto made = write_import(dir.path(), "r.md", "![a](a.png)", {{"a.png", "A"}}, [&] {
        if (++asked == 3) write_text(dir / "r.md", "someone else's");
        return false;
    });
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.value(), dir / "r-1.md");
    EXPECT_EQ(read_text(dir / "r-1.md"), "![a](r-1/a.png)");
    EXPECT_EQ(read_text(dir / "r-1/a.png"), "A");
    EXPECT_EQ(read_text(dir / "r.md"), "someone else's");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"r-1", "r-1.md", "r.md"}));
}

TEST(ImportWriter, FailuresAndCancelsLeaveNothing) {
    TempDir dir;
    auto failed = write_import_stream(dir.path(), "b.md", [](int fd) {
        (void)::write(fd, "partial", 7);
        return ENOSPC;
    });
    EXPECT_EQ(failed.error(), Error::io(ENOSPC));
    EXPECT_TRUE(names_in(dir.path()).empty());

    // A cancel at each point the import asks, until it asks no more and goes through.
    const std::vector<ImportPicture> pictures = {{"a.png", "A"}, {"b.png", "B"}};
    for (int at = 1;; ++at) {
        int asked = 0;
        auto r = write_import(dir.path(), "c.md", "![a](a.png) ![b](b.png)", pictures,
                              [&] { return ++asked >= at; });
        if (r.ok()) {
            EXPECT_EQ(at, 5);
            break;
        }
        EXPECT_EQ(r.error(), Error::message(kImportCancelled)) << at;
        EXPECT_TRUE(names_in(dir.path()).empty()) << at;
    }
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"c", "c.md"}));
}

TEST(ImportWriter, APictureThatCannotBeWrittenFailsTheImport) {
    TempDir dir;
    testing::open_up(dir.path());
    // The child may write at most 4 KiB per file: the second picture fails as on a full disk.
    int rc = testing::run_unprivileged([&] {
        ignore_file_size_signal();
        struct rlimit lim = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        auto r = write_import(dir.path(), "doc.md", "![a](a.png) ![b](b.png)",
                              {{"a.png", "small"}, {"b.png", std::string(8192, 'b')}});
        if (r.ok()) return 1;
        return r.error() == Error::io(EFBIG) ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(ImportWriter, UnfinishedImportsOfADeadProcessAreCleared) {
    TempDir dir;
    // What a killed import leaves behind.
    const std::string dead = dir / ".quillet-import-dead0001";
    write_text(dead + "/.pictures/image1.png", "p");
    write_text(dead + "/.note.md", "n");
    // One a running import holds, and look-alikes.
    const std::string live = dir / ".quillet-import-live0001";
    testing::make_dirs(live);
    const int held = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    testing::make_dirs(dir / ".quillet-import-short");
    write_text(dir / ".quillet-import-file0001", "a file");

    auto made = write_import(dir.path(), "n.md", "text", {});
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{".quillet-import-file0001", ".quillet-import-live0001",
                                     ".quillet-import-short", "n.md"}));
    ::close(held);
    EXPECT_EQ(remove_stale_import_staging(dir.path()), 1u);
    EXPECT_FALSE(fs::exists(live));
}

}  // namespace
}  // namespace quillet::services
