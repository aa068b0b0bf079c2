#include "app/menu_bar.h"

#include <gtest/gtest.h>

#include "app/setup.h"
#include "support/fake_app_handle.h"

namespace quillet::app {
namespace {

TEST(Setup, ListsTheFontsBesideOrReportsUnmanagedState) {
    testing::FakeAppHandle bare;
    auto refused = setup_app(bare);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "state not managed: quillet::state::AppState");

    testing::FakeAppHandle app;
    auto state = std::make_shared<state::AppState>();
    app.manage(state);
    ASSERT_TRUE(setup_app(app).ok());
    app.wait_for_tasks();
    // The listing started by the setup has filled the cache.
    auto again = [] {
        ADD_FAILURE() << "the fonts were not listed by the setup";
        return std::vector<std::string>{};
    };
    EXPECT_FALSE(state->font_cache.get(again).empty());
    EXPECT_NE(app.window.menu(), nullptr);
}

TEST(Menu, BarHoldsFourMenusInOrder) {
    auto spec = build_menu_spec();
    ASSERT_EQ(spec.menus.size(), 4u);
    EXPECT_EQ(spec.menus[0].label, "File");
    EXPECT_EQ(spec.menus[1].label, "Edit");
    EXPECT_EQ(spec.menus[2].label, "View");
    EXPECT_EQ(spec.menus[3].label, "Help");
    const auto& file = spec.menus[0].children;
    EXPECT_EQ(file[0].label, "Open Folder...");
    EXPECT_EQ(file[0].accelerator, "CmdOrCtrl+O");
    EXPECT_EQ(file[4].label, "Import");
    EXPECT_EQ(file[5].children[1].id, "export-pdf");
    EXPECT_EQ(file[7].accelerator, "CmdOrCtrl+,");
    EXPECT_EQ(spec.menus[2].children[5].accelerator, "CmdOrCtrl+Shift+Enter");
    EXPECT_EQ(spec.menus[3].children[2].label, "About Quillet");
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
    for (const char* silent : {"zoom-in", "zoom-out", "zoom-reset", "View-Edit", "quit", ""})
        on_menu_event(app, silent);
    EXPECT_TRUE(app.events().empty());
}

TEST(Events, IllegalNamesAreRefusedBeforeSending) {
    testing::FakeAppHandle app;
    EXPECT_FALSE(app.emit("menu:bad name", nullptr).ok());
    EXPECT_FALSE(app.emit("", nullptr).ok());
    EXPECT_TRUE(app.emit("tree:update", nlohmann::json::array()).ok());
    EXPECT_TRUE(app.emit("caf\xC3\xA9:\xE6\x97\xA5-1/_", nullptr).ok());
    EXPECT_EQ(app.events().size(), 2u);
}

}  // namespace
}  // namespace quillet::app
