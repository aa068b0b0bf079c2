/*
 * Checks how the session is read from and written to session.json in the application data
 * directory, which the fixture moves into a temporary folder through XDG_DATA_HOME. Reading is all
 * or nothing: a missing or unacceptable file yields the default state and no error, so tests
 * compare the result with a default SessionState. Writing has one exact form, which must load back
 * to an equal value. The strict parser behind these rules is tested on its own at the end.
 */
#include "services/state/session_store.h"

#include <gtest/gtest.h>

#include "services/state/json_file.h"
#include "services/ws_fixture.h"
#include "support/contract.h"

namespace quillet::services {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

class SessionStoreTest : public ::testing::Test {
  protected:
    std::string file() { return tmp / "data/com.quillet.app/session.json"; }
    void put(const std::string& text) { testing::write_text(file(), text); }
    TempDir tmp;
    // Declared after tmp because members are initialised in order and this one uses its path.
    ScopedEnv env{"XDG_DATA_HOME", tmp / "data"};
};

// The six leading fields without the outer braces, so that a test can append its own tail and
// close the object.
const char* kHead =
    R"("lastFolder":"/w","lastFile":null,"viewMode":"split","expandedDirs":["/w/a"],"sidebarMode":"flat","flatSortOrder":"date")";

TEST_F(SessionStoreTest, DefaultsAndOptionalTail) {
    // The defaults' written form is the one the page's tests read.
    EXPECT_EQ(pretty_json(to_json(SessionState{})), testing::contract_text("session.json"));
    EXPECT_EQ(load_session(), SessionState{});
    // Loading must not create the file as a side effect.
    EXPECT_FALSE(testing::exists_no_follow(file()));
    put(std::string("{") + kHead + "}");
    SessionState s = load_session();
    EXPECT_EQ(s.last_folder, "/w");
    EXPECT_EQ(s.last_file, std::nullopt);
    EXPECT_EQ(s.view_mode, "split");
    EXPECT_EQ(s.expanded_dirs, std::vector<std::string>{"/w/a"});
    EXPECT_EQ(s.sidebar_source, "local");
    EXPECT_TRUE(s.show_empty_folders);
    // An array form with the first six values only.
    put(R"([null,"/w/a.md","edit",[],"tree","name"])");
    // In the array form the position decides the field, so the second value is the last file.
    EXPECT_EQ(load_session().last_file, "/w/a.md");
}

TEST_F(SessionStoreTest, ReadingRules) {
    std::string head = kHead;
    struct Case {
        std::string body;
        bool ok;
    } cases[] = {
        {R"(,"openTabs":[{"filePath":"/w/a.md","scrollTop":-20.5,"extra":1},["/w/b.md",3]],"activeTabIndex":5)",
         true},
        {R"(,"openGistTabs":[{"gistId":"g","filename":"f.md","scrollTop":1}],"activeGistTabIndex":0,"showEmptyFolders":false)",
         true},
        {R"(,"openTabs":[{"filePath":"/w/a.md"}])", false},  // tab without scrollTop
        {R"(,"openTabs":[["/w/b.md",3,4]])", false},
        {R"(,"openTabs":[["/w/b.md",3,true],{"filePath":"/w/c.md","scrollTop":1,"preview":false}])",
         true},
        {R"(,"openTabs":[{"filePath":"/w/a.md","scrollTop":1,"preview":1}])", false},
        {R"(,"openTabs":[["/w/b.md",3,true,1]])", false},
        {R"(,"activeTabIndex":-1)", false},
        {R"(,"activeTabIndex":1.5)", false},
        {R"(,"showEmptyFolders":1)", false},
        {R"(,"viewMode":"edit")", false},  // duplicate key
        {R"(,"openTabs":[{"filePath":"/w/a.md","scrollTop":1,"scrollTop":2}])", false},
        {R"(,"expandedDirs2":[1],"unknown":null)", true},
    };
    for (const auto& c : cases) {
        put("{" + head + c.body + "}");
        // load_session reports no error, so acceptance is read from the result. The head sets
        // values that differ from the defaults, such as "split", so a state equal to the defaults
        // means that the file was rejected. An activeTabIndex of 5 with two tabs is accepted, as
        // the index is not checked against the list.
        EXPECT_EQ(load_session() != SessionState{}, c.ok) << c.body;
    }
    put(R"({"lastFolder":"/w","viewMode":"edit","expandedDirs":[],"sidebarMode":"tree"})");  // no
                                                                                             // flatSortOrder
    EXPECT_EQ(load_session(), SessionState{});
    // The full state has 13 fields, so a 14th value makes the array invalid.
    put(R"([null,null,"edit",[],"tree","name",[],0,"local",[],[],0,true,1])");  // 14 values
    EXPECT_EQ(load_session(), SessionState{});
}

TEST_F(SessionStoreTest, WrittenFormIsExact) {
    SessionState s;
    s.last_folder = "/w";
    // The first tab leaves preview unset and the key is then left out of its object, while the
    // second writes it as true. Whole scroll positions still get a decimal point, so 120 becomes
    // 120.0.
    s.open_tabs = {{"/w/a.md", 120}, {"/w/b.md", -20.5, true}};
    s.active_tab_index = 2;
    s.open_gist_tabs = {{"abc", "f.md", 3}};
    ASSERT_TRUE(save_session(s).ok());
    const std::string expected = R"({
  "lastFolder": "/w",
  "lastFile": null,
  "viewMode": "edit",
  "expandedDirs": [],
  "sidebarMode": "tree",
  "flatSortOrder": "name",
  "openTabs": [
    {
      "filePath": "/w/a.md",
      "scrollTop": 120.0
    },
    {
      "filePath": "/w/b.md",
      "scrollTop": -20.5,
      "preview": true
    }
  ],
  "activeTabIndex": 2,
  "sidebarSource": "local",
  "gistExpandedIds": [],
  "openGistTabs": [
    {
      "gistId": "abc",
      "filename": "f.md",
      "scrollTop": 3.0
    }
  ],
  "activeGistTabIndex": 0,
  "showEmptyFolders": true
})";
    EXPECT_EQ(testing::read_text(file()), expected);
    EXPECT_EQ(load_session(), s);
    // A finished save leaves no temporary file under this name.
    EXPECT_FALSE(testing::exists_no_follow(file() + ".tmp"));
    EXPECT_FALSE(testing::exists_no_follow(tmp / "data/com.quillet.app/session.json.tmp"));
}

TEST(StrictJson, DeepNestingAndGarbageAreErrorsNotCrashes) {
    // First 100,000 open brackets without an end, then the same closed properly. The depth itself
    // is allowed, so the parser must not use up the call stack on it.
    std::string deep(100000, '[');
    EXPECT_FALSE(parse_strict(deep).ok());
    deep += std::string(100000, ']');
    EXPECT_TRUE(parse_strict(deep).ok());
    EXPECT_FALSE(parse_strict("{\"a\":1,\"a\":2}").ok());
    // Half of a surrogate pair is not a character, so the escape is refused.
    EXPECT_FALSE(parse_strict("\"\\ud800\"").ok());
    EXPECT_FALSE(parse_strict("{} {}").ok());
}

}  // namespace
}  // namespace quillet::services
