// MenuModel -> GtkMenuBar with its GtkAccelGroup.
//
// Plain items call MenuActions::item with their id; standard items call
// MenuActions::standard. Item accelerators ("CmdOrCtrl+Shift+L") go into the menu's accel
// group, which is active only while the menu is on a window. The Edit items show their
// usual shortcuts but leave those keys to the web view, which performs the same editing
// commands itself. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/menu_model.h"

namespace quillet::shell {

struct MenuActions {
    std::function<void(const std::string& id)> item;
    std::function<void(StandardItem kind)> standard;
};

class GtkNativeMenu final : public NativeMenu {
  public:
    GtkNativeMenu(GtkWidget* bar, GtkAccelGroup* accel);  // takes one reference of each
    ~GtkNativeMenu() override;
    GtkNativeMenu(const GtkNativeMenu&) = delete;
    GtkNativeMenu& operator=(const GtkNativeMenu&) = delete;

    GtkWidget* bar() const { return m_bar; }
    GtkAccelGroup* accel_group() const { return m_accel; }

  private:
    GtkWidget* m_bar;
    GtkAccelGroup* m_accel;
};

// Parses "CmdOrCtrl+Shift+L" style text (modifiers CmdOrCtrl, Ctrl, Control, Shift, Alt,
// Option, Super, Meta; a single character or a key name). False when it does not parse.
bool parse_accelerator(std::string_view text, guint* key, GdkModifierType* mods);

// Builds the bar; an error text names the entry that could not be built.
Result<std::shared_ptr<GtkNativeMenu>, std::string> build_menu_bar(
    const MenuModel& spec, std::shared_ptr<MenuActions> actions);

}  // namespace quillet::shell
