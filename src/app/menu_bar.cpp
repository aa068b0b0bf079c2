/*
 * Describes the menu bar as data and turns activated items into page events. build_menu_model
 * gives the program's own items an identifier, and on_menu_event chooses the event from that same
 * identifier, so the two must change together. Standard items are given a kind and a label
 * instead, and have no branch here.
 */
#include "app/menu_bar.h"

#include <array>
#include <string_view>

#include "app/events.h"

namespace quillet::app {

using shell::MenuEntry;
using shell::StandardItem;

shell::MenuModel build_menu_model() {
    shell::MenuModel spec;
    // These identifiers are also event names: "open-folder" reaches the page as
    // "menu:open-folder", so renaming one changes what the page must listen for. Labels and
    // shortcuts can change without touching the event hook.
    spec.menus.push_back(MenuEntry::submenu(
        "File", {
                    MenuEntry::item("open-folder", "Open Folder...", "CmdOrCtrl+O"),
                    MenuEntry::item("new-file", "New File", "CmdOrCtrl+N"),
                    MenuEntry::item("save", "Save", "CmdOrCtrl+S"),
                    MenuEntry::separator(),
                    MenuEntry::submenu("Import", {MenuEntry::item("import-markdown", "Markdown..."),
                                                  MenuEntry::item("import-docx", "DOCX..."),
                                                  MenuEntry::item("import-pdf", "PDF...")}),
                    MenuEntry::submenu("Export As", {MenuEntry::item("export-html", "HTML..."),
                                                     MenuEntry::item("export-pdf", "PDF..."),
                                                     MenuEntry::item("export-docx", "DOCX...")}),
                    MenuEntry::separator(),
                    MenuEntry::item("settings", "Settings...", "CmdOrCtrl+,"),
                    MenuEntry::separator(),
                    MenuEntry::standard_item(StandardItem::Quit, "Quit"),
                }));
    spec.menus.push_back(MenuEntry::submenu(
        "Edit", {
                    MenuEntry::standard_item(StandardItem::Undo, "Undo"),
                    MenuEntry::standard_item(StandardItem::Redo, "Redo"),
                    MenuEntry::separator(),
                    MenuEntry::standard_item(StandardItem::Cut, "Cut"),
                    MenuEntry::standard_item(StandardItem::Copy, "Copy"),
                    MenuEntry::standard_item(StandardItem::Paste, "Paste"),
                    MenuEntry::standard_item(StandardItem::SelectAll, "Select All"),
                }));
    // The items here take different routes: the three view modes share one event, the outline and
    // zen items are sent under their own names, and the zoom items match nothing in on_menu_event.
    spec.menus.push_back(MenuEntry::submenu(
        "View", {
                    MenuEntry::item("view-edit", "Edit Mode", "CmdOrCtrl+1"),
                    MenuEntry::item("view-preview", "Preview Mode", "CmdOrCtrl+2"),
                    MenuEntry::item("view-split", "Split Mode", "CmdOrCtrl+3"),
                    MenuEntry::separator(),
                    MenuEntry::item("toggle-outline", "Toggle Outline", "CmdOrCtrl+Shift+L"),
                    MenuEntry::item("zen-mode", "Zen Mode", "CmdOrCtrl+Shift+Enter"),
                    MenuEntry::separator(),
                    MenuEntry::item("zoom-in", "Zoom In", "CmdOrCtrl+="),
                    MenuEntry::item("zoom-out", "Zoom Out", "CmdOrCtrl+-"),
                    MenuEntry::item("zoom-reset", "Reset Zoom", "CmdOrCtrl+0"),
                }));
    spec.menus.push_back(MenuEntry::submenu(
        "Help", {
                    MenuEntry::item("shortcuts", "Keyboard Shortcuts", "CmdOrCtrl+/"),
                    MenuEntry::separator(),
                    MenuEntry::standard_item(StandardItem::About, "About Quillet"),
                }));
    return spec;
}

void on_menu_event(shell::AppHandle& app, const std::string& id) {
    // The size must equal the number of names. One name too many does not compile, but one too few
    // leaves an empty entry that would match an empty identifier and emit "menu:".
    static constexpr std::array<std::string_view, 13> kPlain = {
        "open-folder",    "new-file",   "save",        "settings",   "import-markdown",
        "import-docx",    "import-pdf", "export-html", "export-pdf", "export-docx",
        "toggle-outline", "zen-mode",   "shortcuts"};
    for (auto plain : kPlain) {
        if (id == plain) {
            (void)app.emit("menu:" + id, nullptr);
            return;
        }
    }
    // The mode travels as the payload of one event: "view-split" emits "menu:view-mode" with
    // "split", whereas the plain items carry null. An identifier that matches no branch falls
    // through without an event.
    if (id == "view-edit") {
        emit_view_mode(app, "edit");
    } else if (id == "view-preview") {
        emit_view_mode(app, "preview");
    } else if (id == "view-split") {
        emit_view_mode(app, "split");
    }
}

}  // namespace quillet::app
