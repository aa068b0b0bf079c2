/*
 * Runs the gist commands by name through the command layer, against the fake GitHub, the way the
 * application would. A command's effect is checked in its answer, in the emitted events, in the
 * memory cache, in the cache file and on the server. Each test is one continuous story: later
 * steps rely on the gists, token and cache left by earlier ones, so their order matters. Events
 * and requests are cleared between steps so that the counts cover a single step.
 */
#include "gist_fixture.h"
#include "services/gist/gist_cache.h"
#include "services/gist/github_records.h"

namespace quillet::testing {
namespace {

TEST_F(GistTest, SignInListOpenEditSyncAndSignOut) {
    auto first = fake.add_gist("notes", {{"a.md", "# A\n"}, {"b.md", "bee"}});
    fake.add_gist("", {{"c.md", "see"}});

    EXPECT_EQ(call("gist_auth_status").value,
              nlohmann::json({{"signedIn", false}, {"username", nullptr}}));
    EXPECT_EQ(call("gist_sync").error, "GitHub authentication required");
    // Neither the status query nor the refused sync may touch the network while signed out.
    EXPECT_EQ(fake.requests().size(), 0u);

    auto in = call("gist_sign_in");
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(in.value, nlohmann::json({{"signedIn", true}, {"username", "octo-fake"}}));
    EXPECT_EQ(store->secret, fake.token);
    auto events = app.events();
    // The order counts: the user needs the code before the sign-in can be approved, and the change
    // of state is announced after the token has arrived.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "gist:device-code");
    EXPECT_EQ(events[0].payload["userCode"], "WDJB-MJHT");
    EXPECT_EQ(events[0].payload["verificationUrl"], fake.base_url() + "/login/device");
    EXPECT_EQ(events[0].payload["expiresIn"], 900);
    EXPECT_EQ(events[1].name, "gist:auth-changed");
    EXPECT_EQ(events[1].payload, in.value);

    app.clear_events();
    auto synced = call("gist_sync");
    ASSERT_TRUE(synced.ok) << synced.error;
    EXPECT_EQ(synced.value, nlohmann::json::array());
    EXPECT_EQ(event_names(), std::vector<std::string>{"gist:synced"});
    auto list = call("gist_list").value;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], first);
    EXPECT_EQ(list[0]["fileCount"], 2);
    EXPECT_EQ(list[0]["files"][0], nlohmann::json({{"filename", "a.md"}, {"size", 4}}));
    EXPECT_EQ(list[0]["updatedAt"], list[0]["syncedAt"]);
    EXPECT_EQ(list[1]["description"], "");

    EXPECT_EQ(call("gist_read_file", {{"gistId", first}, {"filename", "a.md"}}).value, "# A\n");
    EXPECT_EQ(call("gist_read_file", {{"gistId", first}, {"filename", "A.md"}}).error,
              "File not found in gist");
    EXPECT_EQ(call("gist_read_file", {{"gistId", "nope"}, {"filename", "a.md"}}).error,
              "Gist not found in cache");

    // An edit offline (five characters, one of them two bytes), then a sync pushes it.
    auto w = call("gist_write_file",
                  {{"gistId", first}, {"filename", "a.md"}, {"content", "h\u00e9llo"}});
    ASSERT_TRUE(w.ok) << w.error;
    // The size is worked out again on writing, in bytes: 1 + 2 + 3 = 6. The old text was four
    // bytes long.
    EXPECT_EQ(cached(first).files.at("a.md").size, 6u);
    EXPECT_TRUE(cached(first).dirty);
    fake.clear_requests();
    ASSERT_TRUE(call("gist_sync").ok);
    EXPECT_EQ(fake.gist(first)->files.at("a.md").content, "h\u00e9llo");
    EXPECT_EQ(fake.count("PATCH", "/gists/"), 1);
    EXPECT_FALSE(cached(first).dirty);
    // The push itself changes the time on GitHub. If the cache kept the older time, the next sync
    // would take its own push for an outside change.
    EXPECT_EQ(cached(first).remote_updated_at, services::rfc3339_millis(fake.updated_at(first)));

    // The file on disk is the pretty cache, private to the user.
    auto text = read_text(cache_file());
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(services::parse_gist_cache(text).value(), *state.gist_cache.get());
    struct stat st {};
    ASSERT_EQ(::stat(cache_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    app.clear_events();
    EXPECT_EQ(call("gist_sign_out").value, nullptr);
    EXPECT_FALSE(store->secret);
    EXPECT_EQ(app.events().at(0).payload,
              nlohmann::json({{"signedIn", false}, {"username", nullptr}}));
    // The cache stays listable offline.
    EXPECT_EQ(call("gist_list").value.size(), 2u);
}

TEST_F(GistTest, CreateAndDelete) {
    EXPECT_EQ(
        call("gist_create",
             {{"description", "d"}, {"public", false}, {"filename", "x.md"}, {"content", "x"}})
            .error,
        "GitHub authentication required");
    // Puts the token straight into the state, skipping the device code exchange that the other
    // test covers.
    sign_in_directly();
    auto made =
        call("gist_create",
             {{"description", ""}, {"public", true}, {"filename", "new note.md"}, {"content", ""}});
    ASSERT_TRUE(made.ok) << made.error;
    const std::string id = made.value["id"];
    // GitHub refuses empty files: a heading from the name goes in its place.
    EXPECT_EQ(fake.gist(id)->files.at("new note.md").content, "# new note\n");
    EXPECT_EQ(made.value["fileCount"], 1);
    // The heading that was sent is what gets cached, not the empty text passed in: "# " is 2
    // bytes, "new note" 8 and the line feed 1, so 11.
    EXPECT_EQ(made.value["files"][0]["size"], 11);
    EXPECT_EQ(made.value["updatedAt"], made.value["syncedAt"]);
    // Both times are GitHub's, so the next sync finds the gist unchanged.
    EXPECT_EQ(made.value["updatedAt"].get<double>(), services::rfc3339_millis(fake.updated_at(id)));
    fake.clear_requests();
    ASSERT_TRUE(call("gist_sync").ok);
    // The slash at the end leaves the listing out of the count; what must not happen is a fetch of
    // the single gist.
    EXPECT_EQ(fake.count("GET", "/gists/"), 0);

    EXPECT_EQ(call("gist_delete", {{"gistId", id}}).value, nullptr);
    EXPECT_EQ(fake.gist_count(), 0u);
    EXPECT_EQ(call("gist_list").value, nlohmann::json::array());
    // A delete of a gist that is no longer cached still goes to GitHub, and the 404 from there is
    // the answer.
    EXPECT_EQ(call("gist_delete", {{"gistId", id}}).error, "GitHub API error: Not found");
    EXPECT_EQ(call("gist_delete", {{"gistId", 7}}).error,
              "invalid args `gistId` for command `gist_delete`: invalid type: integer `7`, "
              "expected a string");
}

}  // namespace
}  // namespace quillet::testing
