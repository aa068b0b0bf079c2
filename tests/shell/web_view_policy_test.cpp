// What the web view may do on its own: where its main frame may go, and which items its
// right-click menu keeps.
#include <gtest/gtest.h>

#include <vector>

#include "shell/context_menu.h"
#include "shell/web_page.h"

namespace {

using quillet::shell::keep_editing_items;
using quillet::shell::may_navigate;

constexpr const char* kEntry = "app://localhost/index.html";

TEST(Navigation, OnlyTheEntryFirstThenOnlyThatDocument) {
    struct Case {
        const char* loaded;
        const char* target;
        bool allowed;
    } cases[] = {
        {"", kEntry, true},
        {"", "app://localhost/b.md", false},
        {"", "about:blank", false},
        {kEntry, kEntry, true},  // a reload
        {kEntry, "app://localhost/index.html#setup", true},
        {"app://localhost/index.html#setup", "app://localhost/index.html#other", true},
        {kEntry, "app://localhost/b.md", false},
        {kEntry, "app://localhost/", false},
        {kEntry, "app://localhost/index.html?x=1", false},
        {kEntry, "about:blank", false},
        {kEntry, "about:srcdoc", false},
        {kEntry, "asset://localhost/home/u/a.md", false},
        {kEntry, "https://example.com/", false},
        {kEntry, "app://localhost.evil/index.html", false},
    };
    for (const auto& c : cases) {
        // One assertion serves the whole table, so the streamed pair is what identifies a failing
        // row.
        EXPECT_EQ(may_navigate(c.loaded, kEntry, c.target), c.allowed)
            << c.loaded << " -> " << c.target;
    }
}

// Flattens a menu into a list in menu order, so that the tests can compare it with ==. A separator
// is recorded as NO_ACTION, the same mark that menu_of turns back into a separator.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> out;
    // The list and its items stay the menu's own, so nothing is freed here. An empty menu yields a
    // null list and the loop does not run.
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(l->data);
        out.push_back(webkit_context_menu_item_is_separator(item)
                          ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                          : webkit_context_menu_item_get_stock_action(item));
    }
    return out;
}

// The caller owns the returned menu and must unref it. New items start with a floating reference
// that the menu takes over on append, so they need no unref of their own.
WebKitContextMenu* menu_of(const std::vector<WebKitContextMenuAction>& actions) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto a : actions) {
        webkit_context_menu_append(menu, a == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                             ? webkit_context_menu_item_new_separator()
                                             : webkit_context_menu_item_new_from_stock_action(a));
    }
    return menu;
}

// Each row is built into a real menu, filtered in place and read back, so order and separators are
// checked too. In the misspelled word row, dropping GO_BACK leaves two separators side by side, of
// which one must remain, and dropping INSPECT_ELEMENT leaves one at the end, which must go.
TEST(ContextMenu, KeepsEditingItemsAndDropsEveryWayOut) {
    constexpr auto SEP = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
    struct Case {
        std::vector<WebKitContextMenuAction> in;
        std::vector<WebKitContextMenuAction> out;
    } cases[] = {
        // The page's own menu: history and loading only.
        {{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
          WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         {}},
        // A link in the preview.
        {{WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, SEP,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}},
        // A picture.
        {{WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD}},
        // Editable text with a misspelled word: separators only between kept groups.
        {{WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, SEP,
          WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
          SEP, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, SEP, WEBKIT_CONTEXT_MENU_ACTION_CUT,
          WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
          WEBKIT_CONTEXT_MENU_ACTION_DELETE, SEP, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, SEP,
          WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE, SEP,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, SEP,
          WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
          SEP, WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, SEP,
          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, SEP, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
          WEBKIT_CONTEXT_MENU_ACTION_UNICODE}},
        // Rich-text formatting would change the editor's DOM behind its back.
        {{WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, WEBKIT_CONTEXT_MENU_ACTION_BOLD,
          WEBKIT_CONTEXT_MENU_ACTION_COPY},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
    };
    for (const auto& c : cases) {
        WebKitContextMenu* menu = menu_of(c.in);
        // True means that nothing is left in the menu; of these rows only the first expects that.
        bool empty = keep_editing_items(menu);
        EXPECT_EQ(actions_of(menu), c.out);
        EXPECT_EQ(empty, c.out.empty());
        g_object_unref(menu);
    }
}

// An item made from a GAction has no stock action to be recognised by, so it must go whatever its
// label says. PASTE stands beside it to show that the filter removes that item alone.
TEST(ContextMenu, DropsItemsOfTheirOwn) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    GSimpleAction* action = g_simple_action_new("open-elsewhere", nullptr);
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), "Open", nullptr));
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_PASTE));
    EXPECT_FALSE(keep_editing_items(menu));
    EXPECT_EQ(actions_of(menu),
              std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_PASTE});
    g_object_unref(menu);
    g_object_unref(action);
}

}  // namespace
