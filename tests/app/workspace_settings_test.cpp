/*
 * Checks how settings and session are read, validated, stored on disk and announced. The tests
 * take a complete JSON object, change or remove a field, send it through the set commands and
 * compare the answer, the file and the recorded events. Together they fix the order of a settings
 * change: the arguments are validated, the file is written, settings:changed is sent, and a new
 * tree follows if a folder is open and a filter changed.
 */
#include "app/workspace_fixture.h"
#include "services/state/settings_store.h"

namespace quillet::testing {
namespace {

// These values are expected when no settings file exists. Tests copy the whole object because
// set_settings rejects one that lacks a field such as editorFont.
const nlohmann::json kDefaults = {
    {"editorFont", "Consolas"},  {"previewFont", "Segoe UI"},  {"fontSize", 14},
    {"ligatures", false},        {"excludePackageDirs", true}, {"showPlainText", false},
    {"defaultViewMode", "edit"}, {"theme", "system"}};

class WorkspaceSettingsTest : public WorkspaceTest {
  protected:
    std::string settings_file() { return tmp / "data/com.quillet.app/settings.json"; }
};

TEST_F(WorkspaceSettingsTest, GetAndSetSettings) {
    EXPECT_EQ(call("get_settings").value, kDefaults);
    // Reading the defaults must not create the file.
    EXPECT_FALSE(exists_no_follow(settings_file()));

    // Only the theme changes while a folder is open: no rescan, AppState untouched.
    write_text(w + "/a.md", "x");
    open(w);
    app.clear_events();
    auto next = kDefaults;
    next["theme"] = "dark";
    EXPECT_EQ(call("set_settings", {{"settings", next}}).value, nullptr);
    EXPECT_EQ(event_names(), std::vector<std::string>{"settings:changed"});
    EXPECT_EQ(app.events()[0].payload, next);
    EXPECT_EQ(call("get_settings").value, next);
    // The file ends with the closing brace, without a final newline.
    EXPECT_EQ(read_text(settings_file()).back(), '}');
    EXPECT_FALSE(exists_no_follow(settings_file() + ".tmp"));

    // Turning the package filter off rescans and shows node_modules.
    make_dirs(w + "/node_modules");
    app.clear_events();
    next["excludePackageDirs"] = false;
    EXPECT_TRUE(call("set_settings", {{"settings", next}}).ok);
    auto events = app.events();
    // Further events are tolerated; only the first two and their order are fixed.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].name, "settings:changed");
    EXPECT_EQ(events[1].name, "tree:update");
    // The payload of tree:update is the tree array itself, whereas open_folder wraps it in an
    // object with a "tree" field.
    EXPECT_EQ(events[1].payload[0]["name"], "node_modules");
    EXPECT_FALSE(state.excluded_dirs.get().has_value());
}

TEST_F(WorkspaceSettingsTest, PlainTextWithoutAFolderAndBadArguments) {
    auto next = kDefaults;
    next["showPlainText"] = true;
    EXPECT_TRUE(call("set_settings", {{"settings", next}}).ok);
    EXPECT_TRUE(state.show_plain_text.get());
    // With no folder open there is nothing to rescan, so the filter change brings no tree:update.
    EXPECT_EQ(event_names(), std::vector<std::string>{"settings:changed"});

    // This snapshot shows that neither rejected call below touches the stored file.
    const std::string before = read_text(settings_file());
    auto missing = kDefaults;
    missing.erase("editorFont");
    auto r = call("set_settings", {{"settings", missing}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "invalid args `settings` for command `set_settings`: missing field `editorFont`");
    auto fractional = kDefaults;
    fractional["fontSize"] = 14.5;
    EXPECT_FALSE(call("set_settings", {{"settings", fractional}}).ok);
    EXPECT_EQ(read_text(settings_file()), before);
}

TEST_F(WorkspaceSettingsTest, WriteFailureIsAMessage) {
    // A regular file in place of the data directory makes creating anything beneath it fail with
    // ENOTDIR, which is error 20 on Linux.
    write_text(tmp / "blocked", "a file where the data folder should be");
    ScopedEnv env("XDG_DATA_HOME", tmp / "blocked");
    auto r = call("set_settings", {{"settings", kDefaults}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Not a directory (os error 20)");
    // The change is not announced when it could not be saved.
    EXPECT_TRUE(app.events().empty());
    // The session fields left out here are optional: the call gets past validation and fails only
    // at the write.
    r = call("set_session", {{"session",
                              {{"viewMode", "edit"},
                               {"expandedDirs", nlohmann::json::array()},
                               {"sidebarMode", "tree"},
                               {"flatSortOrder", "name"}}}});
    EXPECT_EQ(r.error, "Not a directory (os error 20)");
}

TEST_F(WorkspaceSettingsTest, Session) {
    auto defaults = call("get_session").value;
    EXPECT_EQ(defaults,
              nlohmann::json::parse(R"({"lastFolder":null,"lastFile":null,"viewMode":"edit",
        "expandedDirs":[],"sidebarMode":"tree","flatSortOrder":"name","openTabs":[],"activeTabIndex":0,
        "sidebarSource":"local","gistExpandedIds":[],"openGistTabs":[],"activeGistTabIndex":0,
        "showEmptyFolders":true})"));
    EXPECT_FALSE(exists_no_follow(tmp / "data/com.quillet.app/session.json"));
    auto s = defaults;
    s["lastFolder"] = w;
    s["openTabs"] = {{{"filePath", w + "/a.md"}, {"scrollTop", 120}}};
    // The index points past the single open tab, and it must still be stored and returned
    // unchanged.
    s["activeTabIndex"] = 2;
    EXPECT_EQ(call("set_session", {{"session", s}}).value, nullptr);
    // The integer 120 is written as 120.0. The comparison with s below still holds because
    // nlohmann::json compares integers and floating-point numbers by value.
    EXPECT_NE(read_text(tmp / "data/com.quillet.app/session.json").find("\"scrollTop\": 120.0"),
              std::string::npos);
    EXPECT_EQ(call("get_session").value, s);
    auto bad = s;
    bad.erase("viewMode");
    auto r = call("set_session", {{"session", bad}});
    EXPECT_EQ(r.error,
              "invalid args `session` for command `set_session`: missing field `viewMode`");
    EXPECT_EQ(call("get_session").value, s);
}

}  // namespace
}  // namespace quillet::testing
