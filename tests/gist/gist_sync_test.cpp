// Synchronisation: classification, paging, failures, truncated files, races and conflicts.
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "gist_fixture.h"
#include "services/gist/gist_cache.h"
#include "services/gist/gist_changes.h"
#include "services/gist/gist_sync.h"

namespace quillet::testing {
namespace {

using services::SyncAction;

// A dirty gist gets a local time five seconds after its remote one, so a remote time of 1000 gives
// a local time of 6000. File sizes are taken from the contents, which makes the entry look like
// one that was fully fetched.
services::CachedGist cached_gist(const std::string& id, double remote, bool dirty,
                                 std::map<std::string, std::string> files = {{"a.md", "a"}}) {
    services::CachedGist g;
    g.id = id;
    g.remote_updated_at = remote;
    g.local_updated_at = remote + (dirty ? 5000 : 0);
    g.dirty = dirty;
    for (auto& [n, c] : files) g.files[n] = services::CachedGistFile{n, c, c.size()};
    return g;
}

// Remote times up to one millisecond apart count as equal, in both directions; two milliseconds
// apart is a change. An unpushed edit then turns Unchanged into Push, Pull into Conflict and
// DeletedRemotely into KeptLocal. An unreadable listed time counts as 0.0, so it causes a pull
// when the cached time is t, but none when that is 0.0 or 1.0.
TEST(GistSyncClassify, Table) {
    const double t = services::rfc3339_millis("2024-05-01T10:00:00Z");
    services::GitHubGistSummary listed;
    listed.updated_at = "2024-05-01T10:00:00Z";
    struct Case {
        double cached_remote;
        bool dirty;
        bool is_listed;
        std::string listed_time;
        SyncAction want;
    };
    const Case cases[] = {
        {t, false, true, "", SyncAction::Unchanged},
        {t + 1.0, false, true, "", SyncAction::Unchanged},
        {t - 1.0, false, true, "", SyncAction::Unchanged},
        {t + 2.0, false, true, "", SyncAction::Pull},
        {t - 2.0, false, true, "", SyncAction::Pull},
        {t, true, true, "", SyncAction::Push},
        {t + 1.0, true, true, "", SyncAction::Push},
        {t + 2.0, true, true, "", SyncAction::Conflict},
        {t - 2.0, true, true, "", SyncAction::Conflict},
        {t, false, false, "", SyncAction::DeletedRemotely},
        {t, true, false, "", SyncAction::KeptLocal},
        {t, false, true, "not a time", SyncAction::Pull},
        {0.0, false, true, "not a time", SyncAction::Unchanged},
        {1.0, false, true, "not a time", SyncAction::Unchanged},
    };
    for (const auto& c : cases) {
        auto l = listed;
        if (!c.listed_time.empty()) l.updated_at = c.listed_time;
        auto g = cached_gist("g", c.cached_remote, c.dirty);
        // A null pointer stands for a gist that the listing does not contain.
        EXPECT_EQ(services::classify(g, c.is_listed ? &l : nullptr), c.want)
            << c.cached_remote - t << " " << c.dirty << " " << c.is_listed;
    }
}

class GistSyncTest : public GistTest {
  protected:
    GistSyncTest() { sign_in_directly(); }
    // Changes the cache in memory only; the file on disk is left as it was.
    void put(const services::CachedGist& g) {
        state.gist_cache.with([&](auto& c) { c->gists[g.id] = g; });
    }
    double remote_time(const std::string& id) {
        return services::rfc3339_millis(fake.updated_at(id));
    }
};

TEST_F(GistSyncTest, FirstSyncFetchesInListOrder) {
    auto a = fake.add_gist("a", {{"a.md", "A"}});
    auto b = fake.add_gist("b", {{"b.md", "B"}});
    auto c = fake.add_gist("c", {{"c.md", "C"}});
    auto r = call("gist_sync");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, nlohmann::json::array());
    std::vector<std::string> fetched;
    // The listing's own path has no slash after gists, so this keeps just the single fetches;
    // cutting seven characters leaves the id.
    for (const auto& req : fake.requests())
        if (req.path.rfind("/gists/", 0) == 0) fetched.push_back(req.path.substr(7));
    EXPECT_EQ(fetched, (std::vector<std::string>{c, b, a}));  // GitHub lists newest first
    for (const auto& id : {a, b, c}) {
        EXPECT_FALSE(cached(id).dirty);
        EXPECT_EQ(cached(id).remote_updated_at, remote_time(id));
        EXPECT_EQ(cached(id).local_updated_at, remote_time(id));
    }
    EXPECT_TRUE(state.gist_cache.get()->last_synced);
}

// A page holds up to 100 gists and a full page calls for another: 99 gists take one request, while
// 100 take two, the second coming back empty. The listing stops after ten pages, so with 1001
// gists one is left out and 1000 are cached.
TEST_F(GistSyncTest, Paging) {
    struct Case {
        int listed;
        int list_requests;
        std::size_t cached_after;
    };
    const Case cases[] = {{99, 1, 99}, {100, 2, 100}, {1000, 10, 1000}, {1001, 10, 1000}};
    for (const auto& c : cases) {
        // Each case has its own server. The token and the cache are replaced along with the
        // address, because the fixture's token belongs to the other server and gists left from the
        // previous case would spoil the counts.
        FakeGitHub gh;
        gh.add_gists(c.listed);
        ScopedEnv api("QUILLET_GITHUB_API_URL", gh.base_url());
        state.github_token.set(gh.token);
        state.gist_cache.set(std::make_shared<services::GistCache>());
        // A clean cached gist beyond the 1000 listed is dropped.
        put(cached_gist("old", 0.0, false));
        ASSERT_TRUE(call("gist_sync").ok);
        // Counting works by path prefix, so "/gists" also matches every single fetch, and those
        // are taken off again. With 1000 gists that is 1010 - 1000 = 10 list requests.
        EXPECT_EQ(gh.count("GET", "/gists") - gh.count("GET", "/gists/"), c.list_requests);
        EXPECT_EQ(cached_count(), c.cached_after) << c.listed;
        // A second sync of unchanged gists lists again and fetches nothing.
        gh.clear_requests();
        ASSERT_TRUE(call("gist_sync").ok);
        EXPECT_EQ(gh.count("GET", "/gists/"), 0);
        EXPECT_EQ(gh.count("GET", "/gists"), c.list_requests);
    }
}

TEST_F(GistSyncTest, AFailedPageChangesNothing) {
    fake.add_gists(150);
    put(cached_gist("mine", 0.0, true));
    // This write also puts the cache on disk, which gives the file comparison below something to
    // compare.
    ASSERT_TRUE(
        call("gist_write_file", {{"gistId", "mine"}, {"filename", "a.md"}, {"content", "x"}}).ok);
    const std::string file_before = read_text(cache_file());
    const auto cache_before = *state.gist_cache.get();
    const std::pair<Fault, std::string> faults[] = {
        {Fault::status_code(403, "API rate limit exceeded"),
         "Rate limited \u2014 retry after 60 seconds"},
        {Fault::status_code(401, ""), "GitHub token expired \u2014 please sign in again"},
        {Fault::garbage(), "parse error"},
        {Fault::close_mid_body(), "Network error: "},
    };
    for (const auto& [fault, text] : faults) {
        app.clear_events();
        // The 150 gists fill one page and half of another. Acting on the first page alone would
        // make the gists of the second look deleted, so a failure anywhere in the listing has to
        // abandon the whole sync: no event, and the same cache in memory and on disk.
        fake.fail_next("GET", "/gists", fault, 1, 1);  // page 1 answers, page 2 fails
        auto r = call("gist_sync");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(text), std::string::npos) << r.error;
        EXPECT_TRUE(app.events().empty());
        EXPECT_EQ(*state.gist_cache.get(), cache_before);
        EXPECT_EQ(read_text(cache_file()), file_before);
    }
}

TEST_F(GistSyncTest, PullPushConflictAndDeletedGists) {
    auto pulled = fake.add_gist("p", {{"p.md", "new"}});
    auto pushed = fake.add_gist("q", {{"q.md", "remote"}});
    auto conflicted = fake.add_gist("c", {{"one.md", "1"}, {"two.md", "2"}});
    auto missing_pull = fake.add_gist("m", {{"m.md", "m"}});
    // The cached times pick the action for each gist. Time 0.0 and clean gives a pull, GitHub's
    // own time and dirty a push, and an old time and dirty a conflict. The two ids unknown to
    // GitHub are dropped when clean and kept when dirty. The pull of missing_pull is chosen too,
    // but its fetch is answered 404.
    put(cached_gist(pulled, 0.0, false, {{"p.md", "old"}}));
    put(cached_gist(pushed, remote_time(pushed), true, {{"q.md", "local"}}));
    put(cached_gist(conflicted, 1000.0, true, {{"one.md", "L1"}, {"two.md", "L2"}}));
    put(cached_gist(missing_pull, 0.0, false));
    put(cached_gist("gone-clean", 5.0, false));
    put(cached_gist("gone-dirty", 5.0, true, {{"keep.md", "unpushed"}}));
    fake.fail_next("GET", "/gists/" + missing_pull, Fault::status_code(404, ""));

    auto r = call("gist_sync");
    ASSERT_TRUE(r.ok) << r.error;
    // Conflicts are reported per file, so one gist with two files gives two entries.
    ASSERT_EQ(r.value.size(), 2u);
    EXPECT_EQ(r.value[0]["gistId"], conflicted);
    EXPECT_EQ(r.value[0]["filename"], "one.md");
    // This is the time the cache last knew, not the one GitHub has now; the local time is those
    // 1000 plus the helper's 5000.
    EXPECT_EQ(r.value[0]["remoteUpdatedAt"], 1000.0);
    EXPECT_EQ(r.value[0]["localUpdatedAt"], 6000.0);
    EXPECT_EQ(r.value[1]["filename"], "two.md");

    EXPECT_EQ(cached(pulled).files.at("p.md").content, "new");
    EXPECT_EQ(fake.gist(pushed)->files.at("q.md").content, "local");
    EXPECT_FALSE(cached(pushed).dirty);
    EXPECT_EQ(cached(pushed).remote_updated_at, remote_time(pushed));
    EXPECT_TRUE(cached(conflicted).dirty);
    EXPECT_EQ(cached(conflicted).files.at("one.md").content, "L1");
    // A failed pull leaves the entry and its old time alone, so a later sync will see the
    // difference again and retry.
    EXPECT_EQ(cached(missing_pull).remote_updated_at, 0.0);  // kept as it was
    EXPECT_EQ(state.gist_cache.with([](auto& c) { return c->gists.count("gone-clean"); }), 0u);
    EXPECT_EQ(cached("gone-dirty").files.at("keep.md").content, "unpushed");
    EXPECT_EQ(event_names(), std::vector<std::string>{"gist:synced"});

    // Resolving: keep local pushes all files; use remote takes GitHub's.
    ASSERT_EQ(call("gist_resolve_conflict", {{"gistId", conflicted}, {"keepLocal", true}}).value,
              nullptr);
    // Keeping the local side pushes every file of the gist, so the second file is checked as well
    // as the first.
    EXPECT_EQ(fake.gist(conflicted)->files.at("two.md").content, "L2");
    EXPECT_FALSE(cached(conflicted).dirty);
    EXPECT_EQ(cached(conflicted).remote_updated_at, remote_time(conflicted));
    fake.set_file(conflicted, "one.md", "outside");
    // Without this edit the gist would be clean and the outside change simply pulled. With both
    // changes it is a conflict again, and both files are listed although only one.md differs.
    ASSERT_TRUE(call("gist_write_file",
                     {{"gistId", conflicted}, {"filename", "one.md"}, {"content", "inside"}})
                    .ok);
    EXPECT_EQ(call("gist_sync").value.size(), 2u);
    ASSERT_TRUE(call("gist_resolve_conflict", {{"gistId", conflicted}, {"keepLocal", false}}).ok);
    EXPECT_EQ(cached(conflicted).files.at("one.md").content, "outside");
    EXPECT_FALSE(cached(conflicted).dirty);
    app.clear_events();
    // Taking GitHub's side also takes over its time, so the next sync finds neither a conflict nor
    // anything to push.
    EXPECT_EQ(call("gist_sync").value, nlohmann::json::array());
    EXPECT_EQ(fake.gist(conflicted)->files.at("one.md").content, "outside");

    EXPECT_EQ(call("gist_resolve_conflict", {{"gistId", "nope"}, {"keepLocal", true}}).error,
              "Gist not found in cache");
    // Not cached but on GitHub: added.
    auto other = fake.add_gist("o", {{"o.md", "o"}});
    ASSERT_TRUE(call("gist_resolve_conflict", {{"gistId", other}, {"keepLocal", false}}).ok);
    EXPECT_EQ(cached(other).files.at("o.md").content, "o");
    // A push answered 404 fails and leaves the gist dirty.
    ASSERT_TRUE(
        call("gist_write_file", {{"gistId", other}, {"filename", "o.md"}, {"content", "z"}}).ok);
    fake.fail_next("PATCH", "/gists/" + other, Fault::status_code(404, ""));
    EXPECT_EQ(call("gist_resolve_conflict", {{"gistId", other}, {"keepLocal", true}}).error,
              "GitHub API error: Not found");
    // The edit survives the failed push and stays marked, so it can still be pushed later.
    EXPECT_TRUE(cached(other).dirty);
    EXPECT_EQ(cached(other).files.at("o.md").content, "z");
}

// One gist that cannot be pushed (or pulled) is logged and skipped: the other gists' pulls
// and conflicts still come, and the result is saved and announced.
TEST_F(GistSyncTest, AFailedPushOrPullIsLoggedAndTheRestCompletes) {
    auto id = fake.add_gist("q", {{"q.md", "remote"}});
    auto conflicted = fake.add_gist("c", {{"c.md", "c"}});
    auto pulled = fake.add_gist("p", {{"p.md", "p"}});
    ASSERT_TRUE(call("gist_sync").ok);
    // After the first sync all three gists are clean and up to date. Two get a local edit, and one
    // of those is also changed on GitHub, which makes it the conflict. The gist pulled is changed
    // on GitHub alone, and a fourth gist is new there.
    for (const auto& [gist, name] : {std::pair{id, "q.md"}, std::pair{conflicted, "c.md"}})
        ASSERT_TRUE(
            call("gist_write_file", {{"gistId", gist}, {"filename", name}, {"content", "mine"}})
                .ok);
    fake.set_file(conflicted, "c.md", "theirs");
    fake.set_file(pulled, "p.md", "pulled");
    auto other = fake.add_gist("new", {{"n.md", "n"}});
    const std::string pull_warning = "quillet::services::gist_sync: Failed to pull gist " + pulled +
                                     ": GitHub API error: Not found";
    const std::string push_warning = "quillet::services::gist_sync: Failed to push gist " + id +
                                     ": GitHub API error: HTTP 500: boom";
    // The push fails at its fresh read or at the write itself; the pull fails each time.
    for (const std::string method : {"GET", "PATCH"}) {
        SCOPED_TRACE(method);
        app.clear_events();
        // A push reads the gist again before it writes, so failing the GET stops it before the
        // PATCH is sent, and failing the PATCH stops it one step later. Both end in the same
        // warning.
        fake.fail_next(method, "/gists/" + id, Fault::status_code(500, "boom"));
        fake.fail_next("GET", "/gists/" + pulled, Fault::status_code(404, ""));
        // Created inside the loop, so the lines belong to this round and a warning from the round
        // before cannot satisfy the check.
        LogCapture log;
        auto r = call("gist_sync");
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.value.size(), 1u);
        EXPECT_EQ(r.value[0]["gistId"], conflicted);
        const auto lines = log.all();
        for (const auto& warning : {push_warning, pull_warning})
            EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end()) << warning;
        EXPECT_EQ(event_names(), std::vector<std::string>{"gist:synced"});
        EXPECT_EQ(cached(other).files.at("n.md").content, "n");
        // The old text is still there after both rounds, because a failed pull does not advance
        // the cached time.
        EXPECT_EQ(cached(pulled).files.at("p.md").content, "p");
        EXPECT_TRUE(cached(id).dirty);
        EXPECT_EQ(fake.gist(id)->files.at("q.md").content, "remote");
        auto on_disk = services::parse_gist_cache(read_text(cache_file()));
        ASSERT_TRUE(on_disk.ok());
        EXPECT_EQ(*on_disk, *state.gist_cache.get());
    }
    // Nothing failing: the push and the pull go through.
    ASSERT_TRUE(call("gist_sync").ok);
    EXPECT_EQ(fake.gist(id)->files.at("q.md").content, "mine");
    EXPECT_EQ(cached(pulled).files.at("p.md").content, "pulled");
}

// A gist changed on GitHub after the listing said it could be pushed is reported as a
// conflict: GitHub keeps the outside change, the cache keeps the unpushed edit.
TEST_F(GistSyncTest, AGistChangedAfterTheListingIsAConflictNotAPush) {
    auto id = fake.add_gist("q", {{"q.md", "remote"}});
    ASSERT_TRUE(call("gist_sync").ok);
    ASSERT_TRUE(
        call("gist_write_file", {{"gistId", id}, {"filename", "q.md"}, {"content", "mine"}}).ok);
    const double cached_remote = cached(id).remote_updated_at;
    auto gate = fake.gate_list_answer();
    Pending sync(app, state, "gist_sync");
    // From here on the listing is already made, with the old time in it, but not yet delivered.
    // Changing the file before this point would put the new time in the listing and test an
    // ordinary conflict instead.
    ASSERT_TRUE(gate->wait_arrived());
    fake.set_file(id, "q.md", "changed on GitHub");
    gate->release();
    ASSERT_TRUE(sync.wait());
    auto r = sync.result();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value.size(), 1u);
    EXPECT_EQ(r.value[0]["gistId"], id);
    EXPECT_EQ(r.value[0]["filename"], "q.md");
    // The entry carries the time the cache knew, even though the push has just read a newer one
    // from GitHub.
    EXPECT_EQ(r.value[0]["remoteUpdatedAt"], cached_remote);
    // The fresh read before the push shows the newer time, so the write is not attempted. The
    // change made through the fake itself is not a request and does not count.
    EXPECT_EQ(fake.count("PATCH", "/gists/"), 0);
    EXPECT_EQ(fake.gist(id)->files.at("q.md").content, "changed on GitHub");
    EXPECT_TRUE(cached(id).dirty);
    EXPECT_EQ(cached(id).files.at("q.md").content, "mine");
}

TEST_F(GistSyncTest, TruncatedFilesAreNeverPushedBack) {
    // Contents over eight bytes are now cut in the server's answers, as GitHub does with large
    // files. The cache keeps the first eight bytes but the full size of 16, so content and size
    // disagree for such a file.
    fake.truncate_over = 8;
    auto id = fake.add_gist("big", {{"big.md", "0123456789abcdef"}, {"small.md", "s"}});
    ASSERT_TRUE(call("gist_sync").ok);
    EXPECT_EQ(cached(id).files.at("big.md").content, "01234567");
    EXPECT_EQ(cached(id).files.at("big.md").size, 16u);
    // The cache has just a part of this file, so editing it is refused; pushing such a text would
    // overwrite the rest on GitHub. The refusal must not mark the gist dirty either.
    auto refused =
        call("gist_write_file", {{"gistId", id}, {"filename", "big.md"}, {"content", "x"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("too large"), std::string::npos);
    EXPECT_FALSE(cached(id).dirty);
    ASSERT_TRUE(
        call("gist_write_file", {{"gistId", id}, {"filename", "small.md"}, {"content", "S"}}).ok);
    fake.clear_requests();
    ASSERT_TRUE(call("gist_sync").ok);
    auto log = fake.requests();
    auto patch = std::find_if(log.begin(), log.end(), [](auto& r) { return r.method == "PATCH"; });
    ASSERT_NE(patch, log.end());
    // The truncated file is left out of the body altogether. A file that a PATCH does not mention
    // stays as it is, whereas a null would delete it.
    EXPECT_EQ(patch->body, R"({"description":"big","files":{"small.md":{"content":"S"}}})");
    EXPECT_EQ(fake.gist(id)->files.at("big.md").content, "0123456789abcdef");
}

// Changes made while a synchronisation waits on the network wait for it and land on its
// result.
TEST_F(GistSyncTest, WritesCreatesAndDeletesDuringAGatedSync) {
    auto kept = fake.add_gist("kept", {{"k.md", "k"}});
    auto doomed = fake.add_gist("doomed", {{"d.md", "d"}});
    ASSERT_TRUE(call("gist_sync").ok);
    auto fresh = fake.add_gist("fresh", {{"f.md", "f"}});  // New: fetched during the sync
    // Holding this one fetch stops the sync after its listing, while it still has work to do.
    auto gate = fake.gate("GET", "/gists/" + fresh);

    Pending sync(app, state, "gist_sync");
    ASSERT_TRUE(gate->wait_arrived());
    Pending write(app, state, "gist_write_file",
                  {{"gistId", kept}, {"filename", "k.md"}, {"content", "edited"}});
    Pending create(
        app, state, "gist_create",
        {{"description", "made"}, {"public", false}, {"filename", "m.md"}, {"content", "m"}});
    Pending del(app, state, "gist_delete", {{"gistId", doomed}});
    // The short wait gives the write time to finish if it were not blocked; the other two are then
    // just looked at.
    EXPECT_FALSE(write.wait(std::chrono::milliseconds(200)));
    EXPECT_FALSE(create.answered() || del.answered());
    EXPECT_FALSE(cached(kept).dirty);
    // Still the two gists from the first sync: neither the fetched gist nor the created one has
    // reached the cache.
    EXPECT_EQ(cached_count(), 2u);
    gate->release();
    for (auto* p : {&sync, &write, &create, &del}) {
        ASSERT_TRUE(p->wait());
        ASSERT_TRUE(p->result().ok) << p->result().error;
    }
    app.wait_for_tasks();

    EXPECT_EQ(cached(kept).files.at("k.md").content, "edited");
    // The edit was applied after the sync had ended, so it has not been pushed and waits for the
    // next one.
    EXPECT_TRUE(cached(kept).dirty);
    EXPECT_EQ(cached(fresh).files.at("f.md").content, "f");
    EXPECT_EQ(cached(create.result().value["id"]).files.at("m.md").content, "m");
    EXPECT_EQ(state.gist_cache.with([&](auto& c) { return c->gists.count(doomed); }), 0u);
    auto on_disk = services::parse_gist_cache(read_text(cache_file()));
    ASSERT_TRUE(on_disk.ok());
    EXPECT_EQ(*on_disk, *state.gist_cache.get());
}

// The synchronisation holds its lock from before the listing: a gist created after the
// listing was made, and cached before the listing's answer is read, is not taken for
// deleted. The services are called directly: the command layer already runs the two one
// after the other.
TEST_F(GistSyncTest, AGistCreatedDuringTheListingIsKept) {
    fake.add_gists(2);
    ASSERT_TRUE(call("gist_sync").ok);
    auto ctx = context();
    auto gate = fake.gate_list_answer();  // the listing's answer is made, then held
    std::optional<services::GistResult<std::vector<services::SyncConflict>>> synced;
    std::thread sync([&] { synced = services::run_sync(ctx); });
    ASSERT_TRUE(gate->wait_arrived());

    std::promise<bool> created;
    auto create_done = created.get_future();
    std::thread create(
        [&] { created.set_value(services::gist_create(ctx, "x", false, "x.md", "x").ok()); });
    // The create reaches GitHub at once; its cache step must wait for the synchronisation.
    for (int i = 0; i < 3000 && fake.gist_count() != 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(fake.gist_count(), 3u);
    // The gist is on GitHub by now, yet the call has not returned: it is waiting for the lock that
    // the sync holds.
    EXPECT_EQ(create_done.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    gate->release();
    sync.join();
    create.join();
    // Both threads have been joined, so the result can be read without a lock. The first test asks
    // whether it was set, the second whether the sync succeeded.
    ASSERT_TRUE(synced && *synced);
    EXPECT_TRUE(create_done.get());
    // If the lock were taken only after the listing, the new gist would be in the cache, clean and
    // absent from the listing, which is exactly what a gist deleted on GitHub looks like. It would
    // be dropped and the count would be 2.
    EXPECT_EQ(cached_count(), 3u);
    EXPECT_EQ(call("gist_list").value.size(), 3u);
}

// A command waiting for a running synchronisation takes no worker: with a pool of two, a
// synchronisation held at the network and a queue of writes behind it, other commands run.
TEST_F(GistSyncTest, CommandsWaitingForASyncHoldNoWorker) {
    auto id = fake.add_gist("one", {{"a.md", "a"}});
    ASSERT_TRUE(call("gist_sync").ok);
    // The held sync can occupy one of the two workers. If a waiting write took the other, the read
    // and the status query below would not be answered until the gate opens, and the gate opens
    // only after both have been waited for.
    app.max_workers = 2;
    auto gate = fake.gate("GET", "/gists");

    Pending sync(app, state, "gist_sync");
    ASSERT_TRUE(gate->wait_arrived());
    std::vector<std::unique_ptr<Pending>> writes;
    for (int i = 0; i < 3; ++i)
        writes.push_back(std::make_unique<Pending>(
            app, state, "gist_write_file",
            nlohmann::json{{"gistId", id}, {"filename", "a.md"}, {"content", std::to_string(i)}}));
    Pending read(app, state, "gist_read_file", {{"gistId", id}, {"filename", "a.md"}});
    Pending status(app, state, "gist_auth_status");
    EXPECT_TRUE(read.wait());
    // The read does not queue behind the writes, so it still sees the text from before them.
    EXPECT_EQ(read.result().value, "a");
    EXPECT_TRUE(status.wait());
    EXPECT_FALSE(sync.answered());

    gate->release();
    ASSERT_TRUE(sync.wait());
    for (auto& w : writes) ASSERT_TRUE(w->wait());
    app.wait_for_tasks();
    EXPECT_EQ(cached(id).files.at("a.md").content, "2");  // in call order, after the sync
    EXPECT_TRUE(cached(id).dirty);
}

}  // namespace
}  // namespace quillet::testing
