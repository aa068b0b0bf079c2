#include "services/watch/folder_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/events.h"
#include "services/fs/safe_io.h"
#include "services/workspace/file_io.h"
#include "services/workspace/file_kinds.h"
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
    // A save as write_file makes it.
    bool save(const std::string& path, const std::string& text) {
        return write_file(tmp.path(), path, text, *recent).ok();
    }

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
    ASSERT_TRUE(save(tmp / "mine.md", "saved by us"));
    write_text(tmp / "theirs.md", "changed outside");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "theirs.md"});
    EXPECT_FALSE(recent->contains(tmp / "mine.md"));  // consumed by the flush

    // Our save alone: a tree update, nothing modified.
    app.clear_events();
    ASSERT_TRUE(save(tmp / "mine.md", "again"));
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});
}

// Another program writes the note on a timer, just after our save returns: inside the quiet
// period that our own save started, so only what the file holds can tell the two apart.
TEST_F(FolderWatcherTest, OutsideWriteJustAfterOwnSaveIsReported) {
    const std::string path = tmp / "note.md";
    const std::string mine = "saved by us\n";
    struct Case {
        const char* what;
        std::string script;  // run by sh with $1 = the note
    } cases[] = {
        {"rewritten in place, same size", "printf 'SAVED BY US\\n' > \"$1\""},
        {"appended to", "printf 'x' >> \"$1\""},
        {"replaced through a rename", "printf 'theirs' > \"$1.new\" && mv \"$1.new\" \"$1\""},
        {"replaced by a link", "printf 'saved by us\\n' > \"$1.o\" && ln -sf \"$1.o\" \"$1\""},
        {"mode changed", "chmod 600 \"$1\""},
    };
    write_text(path, "start");
    start(tmp.path());
    for (const auto& c : cases) {
        for (const char* delay : {"0", "0.1"}) {
            SCOPED_TRACE(std::string(c.what) + " after " + delay + " s");
            ASSERT_TRUE(save(path, mine));
            // A real process on a timer, started the moment our save returns.
            const std::string script = std::string("sleep ") + delay + "; " + c.script;
            pid_t pid = ::fork();
            if (pid == 0) {
                ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), nullptr);
                ::_exit(127);
            }
            ASSERT_GT(pid, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            settle("file:modified");
            EXPECT_EQ(modified(), std::vector<std::string>{path});
            app.clear_events();
            ::unlink((path + ".o").c_str());
            ::unlink(path.c_str());
            write_text(path, "start");
            settle();
            app.clear_events();
        }
    }
}

TEST_F(FolderWatcherTest, AFlushWaitsForAWriteUnderWay) {
    const std::string path = tmp / "note.md";
    write_text(path, "start");
    start(tmp.path());
    // The write has reached the disk but has not finished: nothing is decided yet.
    recent->begin(path);
    ASSERT_TRUE(replace_file(path, "ours").ok());
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});
    recent->finish(path, "ours");
    quiet();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});  // ours, and one rescan
    EXPECT_FALSE(recent->contains(path));

    // A failed write leaves no trace: the outside change after it is reported.
    app.clear_events();
    recent->begin(path);
    write_text(path, "theirs");
    recent->abort(path);
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{path});
}

TEST_F(FolderWatcherTest, ANoteDeletedAndCreatedAgainIsModified) {
    write_text(tmp / "a.md", "a");
    write_text(tmp / "b.md", "b");
    start(tmp.path());
    // A real swap: the note becomes a link to another note.
    ASSERT_EQ(::unlink((tmp / "a.md").c_str()), 0);
    ASSERT_EQ(::symlink("b.md", (tmp / "a.md").c_str()), 0);
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "a.md"});

    // Deleted in one batch, created in a later one; moved away and a new file put there.
    app.clear_events();
    ASSERT_EQ(::unlink((tmp / "b.md").c_str()), 0);
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});  // a deletion alone
    write_text(tmp / "b.md", "new b");
    settle("file:modified");
    EXPECT_EQ(modified(), std::vector<std::string>{tmp / "b.md"});

    // A folder in a note's place: the note is gone, nothing was modified.
    app.clear_events();
    ASSERT_EQ(::unlink((tmp / "b.md").c_str()), 0);
    ASSERT_EQ(::mkdir((tmp / "b.md").c_str(), 0755), 0);
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"tree:update"});

    // A file created where none stood is new, not modified.
    app.clear_events();
    ::close(::open((tmp / "c.md").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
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
    RemovedPaths removed;
    Notification rename = n(K::Modify, base + "/a.md", true);
    rename.paths.push_back(base + "/b.md");
    collect_modified_paths(rename, f, set, removed);
    collect_modified_paths(n(K::Create, base + "/c.md"), f, set, removed);
    collect_modified_paths(n(K::Modify, base + "/.d.md"), f, set, removed);
    collect_modified_paths(n(K::Modify, base + "/env/e.md"), f, set, removed);
    EXPECT_EQ(set, (ModifiedSet{base + "/a.md", base + "/b.md"}));
    // Created again after a removal or a move away: modified.
    set.clear();
    collect_modified_paths(n(K::Create, base + "/a.md"), f, set, removed);  // a.md moved away
    collect_modified_paths(n(K::Remove, base + "/f.md"), f, set, removed);
    collect_modified_paths(n(K::Remove, base + "/g.png"), f, set, removed);
    collect_modified_paths(n(K::Create, base + "/f.md"), f, set, removed);
    collect_modified_paths(n(K::Create, base + "/g.png"), f, set, removed);
    EXPECT_EQ(set, (ModifiedSet{base + "/a.md", base + "/f.md"}));
    EXPECT_TRUE(removed.paths.empty());
}

TEST(RecentWrites, OwnWriteOnlyWhileTheFileHoldsIt) {
    TempDir tmp;
    const std::string a = tmp / "a.md", b = tmp / "b.md", c = tmp / "c.md";
    RecentWrites recent;
    auto sort = [&](const std::set<std::string>& noted) {
        std::vector<std::string> outside;
        auto deferred = recent.filter_and_then(
            noted, [&](const std::vector<std::string>& rest) { outside = rest; });
        std::sort(outside.begin(), outside.end());
        return std::make_pair(outside, deferred);
    };
    for (const auto& p : {a, b}) {
        recent.begin(p);
        write_text(p, "ours");
        recent.finish(p, "ours");
    }
    write_text(b, "OURS");  // the same size, in place
    auto [outside, deferred] = sort({a, b, c});
    EXPECT_EQ(outside, (std::vector<std::string>{b, c}));
    EXPECT_TRUE(deferred.empty());
    EXPECT_EQ(recent.size(), 0u);  // both entries served

    // A write under way is deferred; once done it is ours.
    recent.begin(a);
    write_text(a, "next");
    std::tie(outside, deferred) = sort({a});
    EXPECT_TRUE(outside.empty());
    EXPECT_EQ(deferred, std::vector<std::string>{a});
    recent.finish(a, "next");
    std::tie(outside, deferred) = sort({a});
    EXPECT_TRUE(outside.empty() && deferred.empty());

    // A failed write is forgotten; an earlier finished one of the path stays.
    recent.begin(a);
    recent.abort(a);
    EXPECT_FALSE(recent.contains(a));
    recent.begin(a);
    write_text(a, "done");
    recent.finish(a, "done");
    recent.begin(a);
    recent.abort(a);
    std::tie(outside, deferred) = sort({a});
    EXPECT_TRUE(outside.empty() && deferred.empty());
}

}  // namespace
}  // namespace quillet::services
