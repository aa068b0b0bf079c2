#include "services/folder_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/events.h"
#include "services/file_kinds.h"
#include "services/safe_io.h"
#include "services/ws_fixture.h"
#include "support/fake_app_handle.h"

namespace quillet::services {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_text;

class FolderWatcherTest : public ::testing::Test {
  protected:
    void start(const std::string& folder, ExcludedDirs excluded = package_dir_names(),
               bool plain = false) {
        auto w = FolderWatcher::start(app::watch_event_sink(app),
                                      WatchFilters{folder, std::move(excluded), plain}, recent);
        ASSERT_TRUE(w.ok()) << w.error();
        watcher = std::move(w).value();
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : app.events()) out.push_back(e.name);
        return out;
    }
    // The paths of every "file:modified" so far.
    std::vector<std::string> modified() {
        std::vector<std::string> out;
        for (const auto& e : app.events())
            if (e.name == "file:modified")
                for (const auto& p : e.payload) out.push_back(p.get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Waits for the next flush and a quiet time after it.
    void settle(const char* event = "tree:update") {
        EXPECT_TRUE(app.wait_for_event(event, 5s)) << "no " << event;
        std::this_thread::sleep_for(600ms);
    }
    void quiet() { std::this_thread::sleep_for(900ms); }

    testing::FakeAppHandle app;
    std::shared_ptr<RecentWrites> recent = std::make_shared<RecentWrites>();
    TempDir tmp;
    std::unique_ptr<FolderWatcher> watcher;
};

TEST_F(FolderWatcherTest, OutsideWriteIsReportedAfterTheTree) {
    write_text(tmp / "notes.md", "one");
    start(tmp.path());
    write_text(tmp / "notes.md", "two");
    settle("file:modified");
    EXPECT_EQ(names(), (std::vector<std::string>{"tree:update", "file:modified"}));
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "notes.md"});
    auto tree = app.events()[0].payload;
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]["name"], "notes.md");
}

TEST_F(FolderWatcherTest, OwnSavesAreLeftOut) {
    write_text(tmp / "mine.md", "one");
    write_text(tmp / "theirs.md", "one");
    start(tmp.path());
    recent->insert(tmp / "mine.md");
    ASSERT_TRUE(replace_file(tmp / "mine.md", "saved by us").ok());
    write_text(tmp / "theirs.md", "changed outside");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "theirs.md"});
    EXPECT_FALSE(recent->contains(tmp / "mine.md"));  // consumed by the flush

    // Our save alone: a tree update, nothing modified.
    app.clear_events();
    recent->insert(tmp / "mine.md");
    ASSERT_TRUE(replace_file(tmp / "mine.md", "again").ok());
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});
}

TEST_F(FolderWatcherTest, WhatMakesARescanDue) {
    testing::make_dirs(tmp / "node_modules/pkg");
    testing::make_dirs(tmp / ".git");
    write_text(tmp / "image.png", "a");
    start(tmp.path());

    write_text(tmp / "image.png", "new contents");   // contents of a non-Markdown file: nothing
    write_text(tmp / ".hidden.md", "x");             // hidden: nothing
    write_text(tmp / "node_modules/pkg/r.md", "x");  // excluded: nothing
    quiet();
    EXPECT_TRUE(names().empty());

    write_text(tmp / "other.png", "x");  // a created entry of any kind
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});

    app.clear_events();
    write_text(tmp / ".git/objects-file", "x");  // inside a hidden folder, not hidden itself
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});

    app.clear_events();
    ::unlink((tmp / "other.png").c_str());
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});
}

TEST_F(FolderWatcherTest, FolderBelowAPackageDirectoryName) {
    // The open folder itself lies under "build/": changes in it still count.
    write_text(tmp / "build/env/notes/a.md", "x");
    start(tmp / "build/env/notes");
    write_text(tmp / "build/env/notes/a.md", "changed");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "build/env/notes/a.md"});
}

TEST_F(FolderWatcherTest, RenamesReportBothPathsAndFixWatchedPaths) {
    write_text(tmp / "a.md", "x");
    write_text(tmp / "sub/x.md", "x");
    start(tmp.path());
    ASSERT_EQ(::rename((tmp / "a.md").c_str(), (tmp / "b.md").c_str()), 0);
    settle("file:modified");
    EXPECT_EQ(modified(), (std::vector<std::string>{tmp / "a.md", tmp / "b.md"}));

    app.clear_events();
    ASSERT_EQ(::rename((tmp / "sub").c_str(), (tmp / "moved").c_str()), 0);
    settle();
    app.clear_events();
    write_text(tmp / "moved/x.md", "changed");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "moved/x.md"});
}

TEST_F(FolderWatcherTest, NewDirectoriesAreWatchedWithWhatTheyHold) {
    start(tmp.path());
    // Created in one go: the deep file may exist before the watch on its folder.
    write_text(tmp / "new/deep/n.md", "x");
    settle();
    app.clear_events();
    write_text(tmp / "new/deep/n.md", "changed");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "new/deep/n.md"});

    // A folder moved in from outside the watched tree.
    app.clear_events();
    write_text(tmp.path() + "-outside/in/m.md", "x");
    ASSERT_EQ(::rename((tmp.path() + "-outside/in").c_str(), (tmp / "in").c_str()), 0);
    std::filesystem::remove_all(tmp.path() + "-outside");
    settle();
    app.clear_events();
    write_text(tmp / "in/m.md", "changed");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "in/m.md"});
}

TEST_F(FolderWatcherTest, PlainTextOnlyWhenShown) {
    write_text(tmp / "notes.txt", "x");
    start(tmp.path(), package_dir_names(), false);
    write_text(tmp / "notes.txt", "changed");
    quiet();
    EXPECT_TRUE(names().empty());
    watcher.reset();
    start(tmp.path(), package_dir_names(), true);
    write_text(tmp / "notes.txt", "changed again");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "notes.txt"});
}

TEST_F(FolderWatcherTest, BurstIsOneRescan) {
    write_text(tmp / "a.md", "x");
    start(tmp.path());
    // Writes 40 ms apart, 800 ms in all: longer than the quiet period, each restarting it.
    auto longest_gap = std::chrono::steady_clock::duration::zero();
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        write_text(tmp / "a.md", std::to_string(i));
        auto now = std::chrono::steady_clock::now();
        longest_gap = std::max(longest_gap, now - last);
        last = now;
        std::this_thread::sleep_for(40ms);
    }
    settle("file:modified");
    if (longest_gap < 250ms) {
        EXPECT_EQ(names(), (std::vector<std::string>{"tree:update", "file:modified"}));
    } else {
        // A machine that stalled past the quiet period between two writes ends a batch there.
        auto seen = names();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.size() % 2, 0u);
        EXPECT_EQ(seen.back(), "file:modified");
    }
}

TEST_F(FolderWatcherTest, DroppingJoinsAndSilences) {
    write_text(tmp / "a.md", "x");
    start(tmp.path());
    write_text(tmp / "a.md", "changed");
    watcher.reset();  // the pending batch is discarded
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(names().empty());
}

TEST_F(FolderWatcherTest, StartFailsForAMissingFolder) {
    auto w = FolderWatcher::start(app::watch_event_sink(app),
                                  WatchFilters{tmp / "missing", std::nullopt, false}, recent);
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), "No such file or directory (os error 2)");
}

TEST(WatchFilter, RelevanceAndCollection) {
    TempDir tmp;
    testing::make_dirs(tmp / "dir");
    WatchFilters f{tmp / "build", package_dir_names(), false};
    auto n = [](Notification::Kind k, std::string p, bool rename = false) {
        Notification out;
        out.kind = k;
        out.name_change = rename;
        out.paths = {std::move(p)};
        return out;
    };
    using K = Notification::Kind;
    const std::string base = tmp / "build";
    struct Case {
        Notification note;
        bool relevant;
    } cases[] = {
        {n(K::Modify, base + "/a.md"), true},
        {n(K::Other, base + "/a.md"), true},
        {n(K::Modify, base + "/a.png"), false},
        {n(K::Create, base + "/a.png"), true},
        {n(K::Remove, base + "/a.png"), true},
        {n(K::Modify, base + "/a.png", true), true},
        {n(K::Create, base + "/.hidden.md"), false},
        {n(K::Create, base + "/.git/x"), true},
        {n(K::Create, base + "/node_modules/x"), false},
        {n(K::Create, base + "/sub/dist/x.md"), false},
        {n(K::Modify, base + "/notes.txt"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(any_relevant(c.note, f), c.relevant) << c.note.paths[0];
    WatchFilters dirs{tmp.path(), std::nullopt, false};
    EXPECT_TRUE(any_relevant(n(K::Modify, tmp / "dir"), dirs));  // a directory now

    ModifiedSet set;
    auto now = std::chrono::steady_clock::now();
    Notification rename = n(K::Modify, base + "/a.md", true);
    rename.paths.push_back(base + "/b.md");
    collect_modified_paths(rename, f, set, now);
    collect_modified_paths(n(K::Create, base + "/c.md"), f, set, now);
    collect_modified_paths(n(K::Modify, base + "/.d.md"), f, set, now);
    collect_modified_paths(n(K::Modify, base + "/env/e.md"), f, set, now);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.count(base + "/a.md") && set.count(base + "/b.md"));
}

TEST(RecentWrites, EntriesLapseAndMatchByTheTimeOfTheChange) {
    RecentWrites recent(200ms);
    using Clock = RecentWrites::Clock;
    recent.insert("/w/a.md");
    recent.insert("/w/b.md");
    std::vector<std::string> seen;
    // a.md changed right after our write: ours. c.md: not ours.
    ModifiedSet noted{{"/w/a.md", Clock::now()}, {"/w/c.md", Clock::now()}};
    recent.filter_and_then(noted, [&](const std::vector<std::string>& rest) { seen = rest; });
    EXPECT_EQ(seen, std::vector<std::string>{"/w/c.md"});
    EXPECT_FALSE(recent.contains("/w/a.md"));
    // b.md was written while nobody watched; a change long after is someone else's.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(recent.contains("/w/b.md"));
    noted = {{"/w/b.md", Clock::now()}};
    recent.filter_and_then(noted, [&](const std::vector<std::string>& rest) { seen = rest; });
    EXPECT_EQ(seen, std::vector<std::string>{"/w/b.md"});
    EXPECT_EQ(recent.size(), 0u);
    // A change noted soon after the write but flushed late still counts as ours.
    recent.insert("/w/d.md");
    auto noted_at = Clock::now();
    std::this_thread::sleep_for(300ms);
    noted = {{"/w/d.md", noted_at}};
    recent.filter_and_then(noted, [&](const std::vector<std::string>& rest) { seen = rest; });
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace quillet::services
