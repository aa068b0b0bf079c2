// Device-flow sign-in, sign-out, the stored token and what reaches the log.
#include <mutex>
#include <thread>

#include "common/log.h"
#include "gist_fixture.h"

namespace quillet::testing {
namespace {

// Makes a poll answer that carries nothing but an error code. The code goes in unescaped, so pass
// plain words only. It also serves for final answers such as access_denied, not just for those
// that keep the flow waiting.
std::string pending(const std::string& code) {
    return "{\"error\":\"" + code + "\"}";
}

class DeviceFlowTest : public GistTest {};

// Runs one whole sign-in per row against scripted poll answers, then compares both the outcome and
// the list of waits. The waits go through the fixture's clock, which records them, so the long
// intervals cost no real time.
TEST_F(DeviceFlowTest, PollSchedule) {
    struct Case {
        std::uint64_t interval, expires_in;
        std::vector<std::string> polls;
        std::vector<long long> sleeps;
        std::string error;  // "" = signed in
    };
    const std::string ok = "{\"access_token\":\"" + fake.token + "\"}";
    // A wait comes before every poll, the first included. Each slow_down adds 5 to the interval
    // for good: 5, then 10, then 15. authorization_pending leaves it as it is, so interval 0 gives
    // 0, 0, 5. With expires_in 0 there is neither a wait nor a poll. An answer with both a token
    // and an error counts as signed in. In the 4/10 row the waits start at 0, 4 and 8, all before
    // 10, and the check at 12 ends the flow.
    const Case cases[] = {
        {5, 900, {pending("slow_down"), pending("slow_down"), ok}, {5, 10, 15}, ""},
        {0, 900, {pending("authorization_pending"), pending("slow_down"), ok}, {0, 0, 5}, ""},
        {5, 900, {pending("authorization_pending"), ok}, {5, 5}, ""},
        {5, 0, {}, {}, "Device flow timed out \u2014 authorization was not completed"},
        {5,
         900,
         {pending("expired_token")},
         {5},
         "Device flow timed out \u2014 authorization was not completed"},
        {5, 900, {pending("access_denied")}, {5}, "GitHub API error: User denied authorization"},
        {5,
         900,
         {pending("unsupported_grant_type")},
         {5},
         "GitHub API error: Unexpected poll error: unsupported_grant_type"},
        {5, 900, {"{}"}, {5}, "Network error: error decoding response body"},
        {5, 900, {"{\"access_token\":\"" + fake.token + "\",\"error\":\"slow_down\"}"}, {5}, ""},
        // The deadline is tested before each sleep only: the last poll may end past it.
        {4,
         10,
         {pending("authorization_pending"), pending("authorization_pending"),
          pending("authorization_pending")},
         {4, 4, 4},
         "Device flow timed out \u2014 authorization was not completed"},
        // Values near 2^64 saturate instead of wrapping the clock.
        {0, 18446744073709551615ull, {ok}, {0}, ""},
        {18446744073709551615ull, 900, {ok}, {1000000000}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        // The row with no polls needs the guard, since indexing an empty vector is undefined.
        SCOPED_TRACE(c.polls.empty() ? std::string() : c.polls[0]);
        // The recorded waits pile up across sign-ins, so they are dropped before each row.
        clock.sleeps.clear();
        fake.interval = c.interval;
        fake.expires_in = c.expires_in;
        fake.script_polls(c.polls);
        // Once the script runs out the fake answers authorization_pending instead of the token, so
        // a poll too many shows up as extra waits rather than as a success.
        fake.approved = false;
        auto r = call("gist_sign_in");
        EXPECT_EQ(r.ok ? std::string() : r.error, c.error);
        EXPECT_EQ(clock.slept(), c.sleeps);
    }
}

// With nothing scripted, every poll is answered authorization_pending. Waits start at 0, 5, and so
// on up to 895, which makes 900 / 5 = 180 polls; the check at 900 then stops the flow.
TEST_F(DeviceFlowTest, PendingUntilTheDeadlineSendsAtMost180Polls) {
    fake.interval = 5;
    fake.expires_in = 900;
    fake.approved = false;
    auto r = call("gist_sign_in");
    EXPECT_EQ(r.error, "Device flow timed out \u2014 authorization was not completed");
    EXPECT_EQ(fake.poll_count(), 180);
    EXPECT_FALSE(state.github_token.get());
}

// The fake approves by default and no polls are scripted, so the first poll yields the token and a
// sign-in is exactly three requests: device code, poll, user.
TEST_F(DeviceFlowTest, RequestShapes) {
    ASSERT_TRUE(call("gist_sign_in").ok);
    auto log = fake.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].target, "/login/device/code");
    EXPECT_EQ(log[0].body,
              std::string("client_id=") + services::github_client_id() + "&scope=gist");
    EXPECT_EQ(log[0].headers["Content-Type"], "application/x-www-form-urlencoded");
    // Absence is tested with count, because operator[] on the map would insert an empty header and
    // could not tell missing from empty.
    EXPECT_EQ(log[0].headers.count("Authorization"), 0u);
    EXPECT_EQ(log[1].target, "/login/oauth/access_token");
    // The body is form-encoded, so the colons of the grant type have to be sent as %3A.
    EXPECT_EQ(log[1].body,
              std::string("client_id=") + services::github_client_id() +
                  "&device_code=dc-3584d83530557fdd1f46af8289938c8ef79f9dc5"
                  "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
    EXPECT_EQ(log[1].headers.count("Authorization"), 0u);
    EXPECT_EQ(log[2].target, "/user");
    EXPECT_EQ(log[2].headers["Authorization"], "Bearer " + fake.token);
    for (auto& r : log) {
        EXPECT_EQ(r.headers["Accept"], "application/json");
        EXPECT_EQ(r.headers["User-Agent"], "Quillet");
    }
}

// Starts from an existing sign-in and breaks one step per row, from the device-code request to the
// key store. The old token, the old name and the stored secret must all survive, so nothing may be
// replaced until the last step that can fail has succeeded.
TEST_F(DeviceFlowTest, FailuresChangeNothing) {
    state.github_token.set("old-token");
    state.github_username.set("old-user");
    store->secret = "old-token";
    struct Case {
        std::function<void()> arrange;
        std::string error;
    };
    // A 401 from /user is reported as an expired token, while other bad statuses quote the
    // answer's body. Garbage under status 200 becomes a decoding error. The scripted HTTP faults
    // last for one request each, so no row leaks into the next.
    const Case cases[] = {
        {[&] { fake.fail_next("POST", "/login/device/code", Fault::status_code(500, "down")); },
         "GitHub API error: Device code request failed: down"},
        {[&] { fake.fail_next("POST", "/login/device/code", Fault::garbage()); },
         "Network error: error decoding response body"},
        {[&] {
             fake.fail_next("POST", "/login/oauth/access_token", Fault::status_code(400, "no"));
         },
         "GitHub API error: Token poll failed: no"},
        {[&] { fake.fail_next("GET", "/user", Fault::status_code(401, "")); },
         "GitHub token expired \u2014 please sign in again"},
        {[&] { fake.fail_next("GET", "/user", Fault::status_code(500, "x")); },
         "GitHub API error: Failed to fetch user: x"},
        {[&] { fake.fail_next("GET", "/user", Fault::garbage()); },
         "Network error: error decoding response body"},
        {[&] {
             store->fail_store = services::StoreError{false, "Disk quota exceeded"};
         },
         "Keychain error: Disk quota exceeded"},
        {[&] {
             store->fail_open = services::StoreError{false, "Operation not permitted"};
         },
         "Keychain error: Operation not permitted"},
    };
    for (const auto& c : cases) {
        // Drops earlier events so that the check for gist:auth-changed below sees this row's
        // alone.
        app.clear_events();
        c.arrange();
        auto r = call("gist_sign_in");
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(state.github_token.get(), "old-token");
        EXPECT_EQ(state.github_username.get(), "old-user");
        EXPECT_EQ(store->secret, "old-token");
        for (const auto& e : app.events()) EXPECT_NE(e.name, "gist:auth-changed");
        // Store failures are set on the fixture's store rather than scripted for one request, so
        // they are cleared by hand before the next row.
        store->fail_store.reset();
        store->fail_open.reset();
    }
    // Signing in again replaces both.
    fake.token = "fake-token-second";
    ASSERT_TRUE(call("gist_sign_in").ok);
    EXPECT_EQ(state.github_token.get(), "fake-token-second");
    EXPECT_EQ(state.github_username.get(), "octo-fake");
    EXPECT_EQ(store->secret, "fake-token-second");
}

// Sign-ins wait for the user on threads of their own: pressing Connect again and again
// leaves the pool's workers to the other commands, and each new sign-in cancels the one
// before, which stores nothing.
TEST_F(DeviceFlowTest, SignInsHoldNoWorkerAndANewOneCancelsTheOneBefore) {
    app.max_workers = 4;  // the program's pool
    // Copied before the new services are put in place. The injected store is kept, but the clock
    // becomes the system's, so the sign-ins really wait between polls and overlap.
    const auto injected = *app.try_state<services::AuthServices>();
    app.manage(std::make_shared<services::AuthServices>(
        services::AuthServices{services::system_auth_clock(), injected.open_entry}));
    fake.approved = false;
    fake.interval = 1;
    // More sign-ins than the 4 workers: if each one held a worker, the fifth could not start.
    constexpr int kSignIns = 6;
    std::vector<std::unique_ptr<Pending>> sign_ins;
    for (int i = 0; i < kSignIns; ++i) {
        sign_ins.push_back(std::make_unique<Pending>(app, state, "gist_sign_in"));
        // Waits up to 1000 x 10 ms, about 10 seconds, for this sign-in's device-code request.
        // Starting them strictly one after another settles which one is the newest.
        for (int w = 0; w < 1000 && fake.count("POST", "/login/device/code") <= i; ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(fake.count("POST", "/login/device/code"), i + 1) << "sign-in " << i;
    }
    // Every sign-in but the last must end by itself with the cancellation error, although the user
    // has approved nothing.
    for (int i = 0; i + 1 < kSignIns; ++i) {
        ASSERT_TRUE(sign_ins[i]->wait(std::chrono::seconds(10))) << i;
        EXPECT_EQ(sign_ins[i]->result().error,
                  "Network error: sign-in cancelled: a newer sign-in started");
    }
    // The latest still waits for the user while another task command runs.
    Pending other(app, state, "gist_list");
    ASSERT_TRUE(other.wait(std::chrono::seconds(10)));
    EXPECT_TRUE(other.result().ok);
    EXPECT_FALSE(sign_ins.back()->answered());
    EXPECT_FALSE(state.github_token.get());

    // The survivor picks up the approval at its next poll, at an interval of one second.
    fake.approved = true;
    ASSERT_TRUE(sign_ins.back()->wait());
    EXPECT_TRUE(sign_ins.back()->result().ok) << sign_ins.back()->result().error;
    EXPECT_EQ(state.github_token.get(), fake.token);
    EXPECT_EQ(store->secret, fake.token);
    // One event for six sign-ins: the cancelled ones must not announce a change.
    int signed_in = 0;
    for (const auto& e : app.events()) signed_in += e.name == "gist:auth-changed";
    EXPECT_EQ(signed_in, 1);
}

TEST_F(DeviceFlowTest, SignOutAndStatus) {
    // Nothing stored: still a success.
    EXPECT_EQ(call("gist_sign_out").value, nullptr);
    // The event is sent even when there was nothing to remove.
    EXPECT_EQ(app.events().at(0).name, "gist:auth-changed");

    state.github_token.set("t");
    store->secret = "t";
    store->fail_remove = services::StoreError{false, "Permission denied"};
    // When the store refuses the removal, the token stays in memory too, so memory and store still
    // agree.
    EXPECT_EQ(call("gist_sign_out").error, "Keychain error: Permission denied");
    EXPECT_EQ(state.github_token.get(), "t");
    store->fail_remove.reset();
    // Restored state: signed in without a name.
    EXPECT_EQ(call("gist_auth_status").value,
              nlohmann::json({{"signedIn", true}, {"username", nullptr}}));
}

// Calls the loader directly with an empty store, a usable token and one with a line break. The
// token in memory is cleared before the last call, otherwise the earlier one would hide a refusal.
TEST_F(DeviceFlowTest, LoadStoredToken) {
    LogCapture logs;
    auto ctx = context();
    auto services = app.try_state<services::AuthServices>();
    services::load_stored_token(ctx, *services);
    EXPECT_FALSE(state.github_token.get());
    store->secret = "stored";
    services::load_stored_token(ctx, *services);
    EXPECT_EQ(state.github_token.get(), "stored");
    // A stored text that could inject headers is not taken.
    state.github_token.set(std::nullopt);
    store->secret = "bad\r\ntoken";
    services::load_stored_token(ctx, *services);
    EXPECT_FALSE(state.github_token.get());
    // Three loads but one line: neither the empty store nor the refused text may be logged as
    // found.
    int found = 0;
    for (const auto& l : logs.all()) found += l == "quillet: Found stored GitHub token";
    EXPECT_EQ(found, 1);
}

TEST_F(DeviceFlowTest, TheTokenNeverReachesTheLog) {
    LogCapture logs;
    const std::string tok = fake.token;
    // Answers that quote the token in bodies the reader refuses.
    fake.script_polls({"{\"access_token\":\"" + tok + "\",}"});
    // The trailing comma makes the poll answer invalid JSON, so a parser message that quotes its
    // input would expose the token.
    EXPECT_FALSE(call("gist_sign_in").ok);
    // The same trap one step later: the closing brace is missing from the /user answer, and the
    // login it carries is the token.
    fake.fail_next("GET", "/user", Fault::status_code(200, "{\"login\":\"" + tok + "\""));
    EXPECT_FALSE(call("gist_sign_in").ok);
    // This sign-in has to succeed, because the syncs below need a token to send.
    ASSERT_TRUE(call("gist_sign_in").ok);
    auto id = fake.add_gist("g", {{"a.md", "a"}});
    fake.fail_next("GET", "/gists/" + id, Fault::status_code(500, "down"));
    // A gist that cannot be fetched does not fail the sync as a whole; the broken list answer
    // below does.
    ASSERT_TRUE(call("gist_sync").ok);
    fake.fail_next("GET", "/gists", Fault::status_code(200, "[" + tok));
    EXPECT_FALSE(call("gist_sync").ok);
    auto lines = logs.all();
    // Without this check an empty capture would let the loop pass without testing anything.
    EXPECT_FALSE(lines.empty());
    for (const auto& l : lines) {
        EXPECT_EQ(l.find(tok), std::string::npos) << l;
        EXPECT_EQ(l.find("Bearer"), std::string::npos) << l;
    }
}

}  // namespace
}  // namespace quillet::testing
