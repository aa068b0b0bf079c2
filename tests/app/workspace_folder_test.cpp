/*
 * Sends the folder commands through the fixture and checks both the JSON they return and the state
 * they leave behind: the current folder, the filters, the watcher and the record of recent writes.
 * Every test starts from a folder holding a.md and an empty node_modules/pkg, which it opens
 * through a queued dialog answer, the restore command or the open helper. The watcher tests then
 * write files directly and look at the events that follow, so they depend on real time.
 */
#include "app/workspace_fixture.h"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

class WorkspaceFolderTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        write_text(w + "/a.md", "A");
        make_dirs(w + "/node_modules/pkg");
    }
};

TEST_F(WorkspaceFolderTest, OpenRestoreAndCurrentFolder) {
    EXPECT_EQ(call("get_current_folder").value, nullptr);
    // With no answer queued the dialog counts as cancelled, and the command succeeds with null
    // instead of failing.
    auto cancelled = call("open_folder");
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.value, nullptr);
    EXPECT_EQ(call("get_current_folder").value, nullptr);

    app.dialog_answers.push_back(w);
    auto opened = call("open_folder");
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.value["folder"], w);
    ASSERT_EQ(opened.value["tree"].size(), 1u);  // node_modules hidden by default
    EXPECT_EQ(opened.value["tree"][0]["path"], w + "/a.md");
    EXPECT_EQ(call("get_current_folder").value, w);
    // Opening a folder must also install a watcher; with() hands the held pointer to the lambda
    // for the check.
    EXPECT_TRUE(state.watcher.with([](auto& p) { return p != nullptr; }));

    // The folder is kept byte for byte, a trailing "/" included.
    auto restored = call("restore_folder", {{"folderPath", w + "/"}});
    EXPECT_EQ(restored.value["folder"], w + "/");
    // The kept trailing slash is not doubled when a child path is joined to the folder.
    EXPECT_EQ(restored.value["tree"][0]["path"], w + "/a.md");
    EXPECT_EQ(call("get_current_folder").value, w + "/");
}

TEST_F(WorkspaceFolderTest, RestoreRefusesWhatCannotBeAWorkspace) {
    // Opening a good folder first gives the refusals below something to disturb, which the check
    // after the loop would reveal.
    open(w);
    write_text(tmp / "file.md", "x");
    // A missing path, a regular file, two relative paths and an empty string are each answered
    // with success and null, while a value of the wrong type is an argument error.
    for (const std::string& bad : {tmp / "deleted", tmp / "file.md", std::string("w"),
                                   std::string("relative/path"), std::string("")}) {
        auto r = call("restore_folder", {{"folderPath", bad}});
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.value, nullptr) << bad;
    }
    EXPECT_EQ(call("get_current_folder").value, w);
    auto bad_arg = call("restore_folder", {{"folderPath", 5}});
    EXPECT_FALSE(bad_arg.ok);
    EXPECT_EQ(bad_arg.error,
              "invalid args `folderPath` for command `restore_folder`: invalid type: integer `5`, "
              "expected a string");
}

TEST_F(WorkspaceFolderTest, FiltersComeFromTheSettingsFile) {
    write_text(
        tmp / "data/com.quillet.app/settings.json",
        R"({"editorFont":"E","previewFont":"P","fontSize":14,"ligatures":false,)"
        R"("excludePackageDirs":false,"showPlainText":true,"defaultViewMode":"edit","theme":"system"})");
    write_text(w + "/notes.txt", "t");
    open(w);
    auto tree = call("restore_folder", {{"folderPath", w}}).value["tree"];
    // The three entries are node_modules, a.md and notes.txt: the directory comes first although
    // its name sorts between the two files.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0]["name"], "node_modules");
    EXPECT_EQ(tree[2]["name"], "notes.txt");
    // An empty optional means that no directory names are excluded.
    EXPECT_FALSE(state.excluded_dirs.get().has_value());
    EXPECT_TRUE(state.show_plain_text.get());
    EXPECT_TRUE(call("read_file", {{"filePath", w + "/notes.txt"}}).ok);
}

TEST_F(WorkspaceFolderTest, OutsideChangesReachThePageButOwnSavesDoNot) {
    write_text(w + "/b.md", "B");
    open(w);
    // A save made before the folder was opened must not hide a later outside change.
    state.recent_writes->begin(w + "/b.md");
    state.recent_writes->finish(w + "/b.md", "B");
    open(w);
    EXPECT_EQ(state.recent_writes->size(), 0u);

    auto saved = call("write_file", {{"filePath", w + "/a.md"}, {"content", "by the page"}});
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.value, nullptr);
    write_text(w + "/b.md", "from outside");
    ASSERT_TRUE(app.wait_for_event("file:modified", 5s));
    // This pause lets a late event for a.md arrive before the list is taken; without it, a wrongly
    // reported own save could go unnoticed.
    std::this_thread::sleep_for(500ms);
    std::vector<std::string> modified;
    for (const auto& e : app.events())
        if (e.name == "file:modified")
            for (const auto& p : e.payload) modified.push_back(p);
    EXPECT_EQ(modified, std::vector<std::string>{w + "/b.md"});
    EXPECT_EQ(event_names().front(), "tree:update");

    // A cancelled dialog keeps the folder and its watcher.
    app.clear_events();
    EXPECT_EQ(call("open_folder").value, nullptr);
    write_text(w + "/a.md", "outside again");
    EXPECT_TRUE(app.wait_for_event("file:modified", 5s));
}

TEST_F(WorkspaceFolderTest, ReopeningReplacesTheWatcher) {
    make_dirs(tmp / "other");
    open(w);
    open(tmp / "other");
    app.clear_events();
    write_text(w + "/a.md", "changed in the old folder");
    // An event that must not come cannot be waited for, so the test gives the old watcher time to
    // report before it looks.
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(event_names().empty());
}

}  // namespace
}  // namespace quillet::testing
