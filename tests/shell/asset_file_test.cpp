// The asset scheme's URL decoding and file access: regular files only, never blocking.
#include "shell/asset_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace {

TEST(AssetFile, DecodesUrls) {
    // An encoded and a plain leading slash give the same path: "/%2Fx.png" and "/x.png" both
    // become "/x.png". Query and fragment are cut off. Another host or scheme, a broken escape, a
    // NUL byte or an empty path gives no result.
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"asset://localhost/%2Ftmp%2Fa%20b.png", "/tmp/a b.png"},
        {"asset://localhost/tmp/x.png", "/tmp/x.png"},
        {"ASSET://localhost/%2Fx.png", "/x.png"},
        {"asset:///%2Fx.png", "/x.png"},
        {"asset://localhost/%2Fh%C3%A9.png?v=2#top", "/h\xC3\xA9.png"},
        {"asset://localhost/%2Fa%2F..%2Fb.png", "/a/../b.png"},  // the kernel resolves it
        {"asset://example.com/%2Fx.png", std::nullopt},
        {"http://localhost/x.png", std::nullopt},
        {"asset://localhost/%zz", std::nullopt},
        {"asset://localhost/%2", std::nullopt},
        {"asset://localhost/%2Fx%00.png", std::nullopt},
        {"asset://localhost/", std::nullopt},
        {"asset:", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillet::shell::asset_path_from_uri(c.uri), c.path) << c.uri;
    }
}

class AssetFileOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time apart; what an
        // earlier run with the same id left behind is removed first.
        dir = fs::temp_directory_path() / ("quillet-asset-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        // The content is 9 bytes long, the size the tests expect, and the upper-case extension
        // checks that the type lookup ignores case.
        std::ofstream(dir / "pic.PNG", std::ios::binary) << "\x89PNG data";
        fs::create_symlink(dir / "pic.PNG", dir / "link.png");
        // This link has an image's name but leads to a folder, so neither the name nor being a
        // link is enough to be served.
        fs::create_symlink(dir / "sub", dir / "dirlink.png");
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
        ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs open_asset on a thread so that a blocking open fails the test instead of hanging.
    quillet::Result<quillet::shell::AssetFile, int> open(const fs::path& p) {
        auto fut = std::async(std::launch::async, [p] { return quillet::shell::open_asset(p); });
        if (fut.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "open_asset blocked on " << p;
            // The future from std::async waits for its task when destroyed, so returning after the
            // failure would hang just the same; only ending the process gets out.
            std::abort();
        }
        return fut.get();
    }

    fs::path dir;
};

TEST_F(AssetFileOpen, ServesRegularFilesAndLinksToThem) {
    for (const char* name : {"pic.PNG", "link.png"}) {
        auto f = open(dir / name);
        ASSERT_TRUE(f.ok()) << name;
        EXPECT_EQ(f->size, 9u);
        EXPECT_EQ(f->content_type, "image/png");
        char buf[16];
        // A successful result hands over an open descriptor, which the caller must close. The
        // buffer is larger than the file, so 9 shows that reading begins at offset 0.
        EXPECT_EQ(::read(f->fd, buf, sizeof buf), 9);
        ::close(f->fd);
    }
}

TEST_F(AssetFileOpen, RefusesEverythingElseWith404WithoutBlocking) {
    // The last path goes through a regular file as if it were a folder, which must give the same
    // 404 as a missing file.
    for (const fs::path& p :
         {dir / "missing.png", dir / "sub", dir / "dirlink.png", dir / "pipe.png",
          fs::path("/dev/null"), fs::path("/dev/zero"), dir / "pic.PNG" / "below"}) {
        auto f = open(p);
        ASSERT_FALSE(f.ok()) << p;
        EXPECT_EQ(f.error(), 404) << p;
    }
}

TEST_F(AssetFileOpen, UnreadableFileIs403) {
    // Root passes permission checks, so the file would open and the expected 403 couldn't occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    fs::permissions(dir / "pic.PNG", fs::perms::none);
    auto f = open(dir / "pic.PNG");
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error(), 403);
}

}  // namespace
