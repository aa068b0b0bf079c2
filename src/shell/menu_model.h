// A toolkit-free description of a menu bar, turned into native menus by the shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillet::shell {

enum class StandardItem { Quit, About, Undo, Redo, Cut, Copy, Paste, SelectAll };

struct MenuEntry {
    enum class Type { Item, Separator, Submenu, Standard };
    Type type = Type::Item;
    std::string id;           // Item: kebab-case identifier sent to the menu-event hook
    std::string label;        // Item, Submenu, Standard
    std::string accelerator;  // Item: e.g. "CmdOrCtrl+Shift+L"; empty for none
    StandardItem standard = StandardItem::Quit;
    std::vector<MenuEntry> children;  // Submenu

    static MenuEntry item(std::string id, std::string label, std::string accel = {}) {
        MenuEntry e;
        e.id = std::move(id);
        e.label = std::move(label);
        e.accelerator = std::move(accel);
        return e;
    }
    static MenuEntry separator() {
        MenuEntry e;
        e.type = Type::Separator;
        return e;
    }
    static MenuEntry submenu(std::string label, std::vector<MenuEntry> children) {
        MenuEntry e;
        e.type = Type::Submenu;
        e.label = std::move(label);
        e.children = std::move(children);
        return e;
    }
    static MenuEntry standard_item(StandardItem kind, std::string label) {
        MenuEntry e;
        e.type = Type::Standard;
        e.standard = kind;
        e.label = std::move(label);
        return e;
    }
};

struct MenuModel {
    std::vector<MenuEntry> menus;  // top level: one Submenu per menu of the bar
};

// A native menu object; reference-counted so it can be taken off a window and put back.
class NativeMenu {
  public:
    virtual ~NativeMenu() = default;
};
using MenuRef = std::shared_ptr<NativeMenu>;

}  // namespace quillet::shell
