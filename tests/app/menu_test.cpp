/*
 * Checks start-up and the menu bar against a fake application handle that records emitted events.
 * build_menu_model yields a tree of entries, which items_of flattens through collect into Placed
 * records, so that a test sees an action together with the submenu labels leading to it. The
 * identifiers are then passed to on_menu_event and the recorded events compared. Events pile up in
 * a handle for the length of a test, which is why the loops clear them before each dispatch.
 */
#include "app/menu_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/setup.h"
#include "support/fake_app_handle.h"

namespace quillet::app {
namespace {

TEST(Setup, ListsTheFontsBesideOrReportsUnmanagedState) {
    // With no AppState managed, the setup must return an error, and its text names the type that
    // was looked up.
    testing::FakeAppHandle bare;
    auto refused = setup_app(bare);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "state not managed: quillet::state::AppState");

    testing::FakeAppHandle app;
    // The test keeps its own shared pointer so it can look into the font cache after setup_app has
    // worked on the managed state.
    auto state = std::make_shared<state::AppState>();
    app.manage(state);
    ASSERT_TRUE(setup_app(app).ok());
    // The fonts are listed by a task, so the cache is read after the tasks have ended; earlier,
    // the fallback below could run and fail the test.
    app.wait_for_tasks();
    // The listing started by the setup has filled the cache.
    auto again = [] {
        ADD_FAILURE() << "the fonts were not listed by the setup";
        return std::vector<std::string>{};
    };
    EXPECT_FALSE(state->font_cache.get(again).empty());
    EXPECT_NE(app.window.menu(), nullptr);
}

// An entry of the bar other than a submenu or a separator, with the labels of the menus
// it sits in, from the bar down.
struct Placed {
    std::vector<std::string> menus;
    // Points into the menu model and owns nothing, so the model must outlive the record.
    const shell::MenuEntry* entry;
};

// Walks the tree depth first with menus as a stack: a submenu's label is pushed before its
// children and popped after them, so the next sibling sees the old path again. An entry of Import
// inside File gets {"File", "Import"}, copied into its record because the stack goes on changing.
void collect(const std::vector<shell::MenuEntry>& entries, std::vector<std::string>& menus,
             std::vector<Placed>& out) {
    for (const auto& e : entries) {
        if (e.type == shell::MenuEntry::Type::Submenu) {
            menus.push_back(e.label);
            collect(e.children, menus, out);
            menus.pop_back();
        } else if (e.type != shell::MenuEntry::Type::Separator) {
            out.push_back({menus, &e});
        }
    }
}

// Pass a named model, not a temporary, if the result is kept: the records hold pointers into spec.
std::vector<Placed> items_of(const shell::MenuModel& spec) {
    std::vector<Placed> out;
    std::vector<std::string> menus;
    collect(spec.menus, menus, out);
    return out;
}

TEST(Menu, BarHoldsFourMenusInOrder) {
    auto spec = build_menu_model();
    // Asserted, since the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(spec.menus.size(), 4u);
    EXPECT_EQ(spec.menus[0].label, "File");
    EXPECT_EQ(spec.menus[1].label, "Edit");
    EXPECT_EQ(spec.menus[2].label, "View");
    EXPECT_EQ(spec.menus[3].label, "Help");

    const auto items = items_of(spec);
    auto find = [&](std::string_view id) -> const Placed* {
        for (const auto& p : items)
            if (p.entry->id == id) return &p;
        return nullptr;
    };
    const struct {
        const char* id;
        std::vector<std::string> menus;
        const char* label;
        const char* accelerator;
    } cases[] = {
        {"open-folder", {"File"}, "Open Folder...", "CmdOrCtrl+O"},
        {"import-markdown", {"File", "Import"}, "Markdown...", ""},
        {"export-pdf", {"File", "Export As"}, "PDF...", ""},
        {"settings", {"File"}, "Settings...", "CmdOrCtrl+,"},
        {"zen-mode", {"View"}, "Zen Mode", "CmdOrCtrl+Shift+Enter"},
    };
    for (const auto& c : cases) {
        const Placed* p = find(c.id);
        // Stops here if find returned null for an unknown identifier, before the pointer is
        // dereferenced.
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(p->menus, c.menus) << c.id;
        EXPECT_EQ(p->entry->label, c.label) << c.id;
        EXPECT_EQ(p->entry->accelerator, c.accelerator) << c.id;
    }
    // About is a standard item, so it is looked up by type and kind instead of by identifier.
    const auto about = std::find_if(items.begin(), items.end(), [](const Placed& p) {
        return p.entry->type == shell::MenuEntry::Type::Standard &&
               p.entry->standard == shell::StandardItem::About;
    });
    ASSERT_NE(about, items.end());
    EXPECT_EQ(about->menus, std::vector<std::string>{"Help"});
    EXPECT_EQ(about->entry->label, "About Quillet");
}

TEST(Menu, IdentifiersAndAcceleratorsAreUnique) {
    std::set<std::string> ids;
    std::set<std::string> accelerators;
    const auto spec = build_menu_model();
    for (const auto& p : items_of(spec)) {
        const auto& e = *p.entry;
        if (e.type == shell::MenuEntry::Type::Standard) continue;
        EXPECT_FALSE(e.id.empty()) << e.label;
        // insert gives false in second when the value is already in the set, so a repeated
        // identifier fails at its second appearance.
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        // Items may go without a shortcut; without this skip, a second empty accelerator would
        // count as a duplicate.
        if (e.accelerator.empty()) continue;
        EXPECT_TRUE(e.accelerator.starts_with("CmdOrCtrl+")) << e.accelerator;
        EXPECT_TRUE(accelerators.insert(e.accelerator).second) << e.accelerator;
    }
}

// Choosing an item of the bar sends its event: "menu:<id>" without payload, the mode for the
// view items, nothing for the zoom items and the standard ones (they act natively).
TEST(Menu, EveryItemSendsItsEvent) {
    testing::FakeAppHandle app;
    std::size_t sent = 0;
    const auto spec = build_menu_model();
    for (const auto& p : items_of(spec)) {
        const auto& e = *p.entry;
        app.clear_events();
        on_menu_event(app, e.id);
        const auto events = app.events();
        if (e.type == shell::MenuEntry::Type::Standard || e.id.starts_with("zoom-")) {
            EXPECT_TRUE(events.empty()) << e.label;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << e.id;
        // Counts the items that did send: the loop alone would not notice an item dropped from the
        // bar, but the total at the end does.
        ++sent;
        if (e.id.starts_with("view-")) {
            EXPECT_EQ(events[0].name, "menu:view-mode") << e.id;
            // Drops the five characters of "view-", so view-split must arrive with the payload
            // "split".
            EXPECT_EQ(events[0].payload, e.id.substr(5)) << e.id;
        } else {
            EXPECT_EQ(events[0].name, "menu:" + e.id);
            EXPECT_TRUE(events[0].payload.is_null()) << e.id;
        }
    }
    EXPECT_EQ(sent, 16u);  // every action of the hook has its item: 13 events and 3 view modes
}

TEST(Menu, EventsPerIdentifier) {
    testing::FakeAppHandle app;
    const std::pair<std::string, std::string> plain[] = {{"import-pdf", "menu:import-pdf"},
                                                         {"export-pdf", "menu:export-pdf"},
                                                         {"open-folder", "menu:open-folder"},
                                                         {"toggle-outline", "menu:toggle-outline"},
                                                         {"shortcuts", "menu:shortcuts"}};
    for (const auto& [id, event] : plain) {
        app.clear_events();
        on_menu_event(app, id);
        auto events = app.events();
        ASSERT_EQ(events.size(), 1u) << id;
        EXPECT_EQ(events[0].name, event);
        EXPECT_TRUE(events[0].payload.is_null());
    }
    const std::pair<std::string, std::string> modes[] = {
        {"view-edit", "edit"}, {"view-preview", "preview"}, {"view-split", "split"}};
    for (const auto& [id, mode] : modes) {
        app.clear_events();
        on_menu_event(app, id);
        auto events = app.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "menu:view-mode");
        EXPECT_EQ(events[0].payload, mode);
    }
    app.clear_events();
    // One clearing serves the whole list, since a single event from any of these would fail the
    // check. View-Edit shows that identifiers are matched case-sensitively.
    for (const char* silent : {"zoom-in", "zoom-out", "zoom-reset", "View-Edit", "quit", ""})
        on_menu_event(app, silent);
    EXPECT_TRUE(app.events().empty());
}

TEST(Events, IllegalNamesAreRefusedBeforeSending) {
    testing::FakeAppHandle app;
    EXPECT_FALSE(app.emit("menu:bad name", nullptr).ok());
    EXPECT_FALSE(app.emit("", nullptr).ok());
    EXPECT_TRUE(app.emit("tree:update", nlohmann::json::array()).ok());
    // Bytes beyond ASCII are accepted, as are the colon, hyphen, slash and underscore. The hex
    // escapes end at the colon and the hyphen; a hex digit right after one would be read as part
    // of it.
    EXPECT_TRUE(app.emit("caf\xC3\xA9:\xE6\x97\xA5-1/_", nullptr).ok());
    // Two of the four names were accepted; a refused one must leave no record.
    EXPECT_EQ(app.events().size(), 2u);
}

}  // namespace
}  // namespace quillet::app
