/*
 * Turns a menu description into a GTK menu bar plus its accelerator group. build_menu_bar wraps
 * both in a GtkNativeMenu, then add_entries walks the entries recursively and gives each plain or
 * standard item its own heap-allocated closure. On activation, on_activate reads that closure and
 * calls one of the two MenuActions callbacks. Shortcut text goes through parse_accelerator, which
 * asks named_key about a final part that is not a single character.
 */
#include "shell/native_menu.h"

#include <array>
#include <string>
#include <vector>

namespace quillet::shell {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Expects a lowercase name, since the comparison is exact. GDK_KEY_VoidSymbol means the name is
// unknown.
guint named_key(const std::string& name) {
    static const std::array<std::pair<const char*, guint>, 22> kNames{{
        {"enter", GDK_KEY_Return},
        {"return", GDK_KEY_Return},
        {"space", GDK_KEY_space},
        {"tab", GDK_KEY_Tab},
        {"esc", GDK_KEY_Escape},
        {"escape", GDK_KEY_Escape},
        {"backspace", GDK_KEY_BackSpace},
        {"delete", GDK_KEY_Delete},
        {"del", GDK_KEY_Delete},
        {"insert", GDK_KEY_Insert},
        {"home", GDK_KEY_Home},
        {"end", GDK_KEY_End},
        {"pageup", GDK_KEY_Page_Up},
        {"pagedown", GDK_KEY_Page_Down},
        {"up", GDK_KEY_Up},
        {"down", GDK_KEY_Down},
        {"left", GDK_KEY_Left},
        {"right", GDK_KEY_Right},
        {"plus", GDK_KEY_plus},
        {"minus", GDK_KEY_minus},
        {"equal", GDK_KEY_equal},
        {"comma", GDK_KEY_comma},
    }};
    for (const auto& [n, key] : kNames) {
        if (name == n) return key;
    }
    // Function keys: "f12" gives n = 12 and GDK_KEY_F1 + 11, as the F-key values are consecutive.
    // "f25" is out of range and "f1x" has a non-digit, so both give GDK_KEY_VoidSymbol.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return GDK_KEY_VoidSymbol;
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<guint>(n - 1);
    }
    return GDK_KEY_VoidSymbol;
}

// What one item's handler needs: `standard` counts only when is_standard is set, otherwise `id`
// does. Shared ownership keeps the callbacks alive while an item can still fire.
struct ItemClosure {
    std::string id;
    StandardItem standard = StandardItem::Quit;
    bool is_standard = false;
    std::shared_ptr<MenuActions> actions;
};

// An empty callback makes the activation do nothing; the actions pointer itself must not be null.
void on_activate(GtkMenuItem*, gpointer data) {
    auto* c = static_cast<ItemClosure*>(data);
    if (c->is_standard) {
        if (c->actions->standard) c->actions->standard(c->standard);
    } else if (c->actions->item) {
        c->actions->item(c->id);
    }
}

// The signal connection owns the closure: GLib runs the deleter when the handler goes away, for
// instance because the item is destroyed.
void connect_item(GtkWidget* item, ItemClosure closure) {
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_activate), new ItemClosure(std::move(closure)),
        [](gpointer data, GClosure*) { delete static_cast<ItemClosure*>(data); }, GConnectFlags{});
}

struct StandardKeys {
    guint key;
    GdkModifierType mods;
    bool active;  // bound in the accel group, not only shown
};

// Key 0 (About) means no shortcut at all. Only Quit is active; the editing kinds return a key that
// add_entries merely displays.
StandardKeys standard_keys(StandardItem kind) {
    switch (kind) {
        case StandardItem::Quit:
            return {GDK_KEY_q, GDK_CONTROL_MASK, true};
        case StandardItem::About:
            return {0, GdkModifierType{}, false};
        case StandardItem::Undo:
            return {GDK_KEY_z, GDK_CONTROL_MASK, false};
        case StandardItem::Redo:
            return {GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), false};
        case StandardItem::Cut:
            return {GDK_KEY_x, GDK_CONTROL_MASK, false};
        case StandardItem::Copy:
            return {GDK_KEY_c, GDK_CONTROL_MASK, false};
        case StandardItem::Paste:
            return {GDK_KEY_v, GDK_CONTROL_MASK, false};
        case StandardItem::SelectAll:
            return {GDK_KEY_a, GDK_CONTROL_MASK, false};
    }
    return {0, GdkModifierType{}, false};
}

// Appends in order and stops at the first entry that fails. Widgets appended before that stay in
// the shell, so the caller has to release the shell.
Status<std::string> add_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                                GtkAccelGroup* accel, const std::shared_ptr<MenuActions>& actions) {
    for (const auto& e : entries) {
        GtkWidget* item = nullptr;
        switch (e.type) {
            case MenuEntry::Type::Separator:
                item = gtk_separator_menu_item_new();
                break;
            case MenuEntry::Type::Submenu: {
                item = gtk_menu_item_new_with_label(e.label.c_str());
                GtkWidget* sub = gtk_menu_new();
                gtk_menu_set_accel_group(GTK_MENU(sub), accel);
                auto st = add_entries(GTK_MENU_SHELL(sub), e.children, accel, actions);
                if (!st.ok()) {
                    // Neither widget has a parent yet, so both still carry a floating reference.
                    // Sinking claims it and the unref then releases it; without this the error
                    // return would leak them.
                    g_object_ref_sink(item);
                    g_object_unref(item);
                    g_object_ref_sink(sub);
                    g_object_unref(sub);
                    return st;
                }
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
                break;
            }
            case MenuEntry::Type::Item: {
                if (e.id.empty()) return make_err("menu item \"" + e.label + "\" has no id");
                item = gtk_menu_item_new_with_label(e.label.c_str());
                guint key = 0;
                GdkModifierType mods{};
                // Text that does not parse leaves the item without a shortcut and is not an error.
                if (!e.accelerator.empty() && parse_accelerator(e.accelerator, &key, &mods)) {
                    gtk_widget_add_accelerator(item, "activate", accel, key, mods,
                                               GTK_ACCEL_VISIBLE);
                }
                connect_item(item, ItemClosure{e.id, StandardItem::Quit, false, actions});
                break;
            }
            case MenuEntry::Type::Standard: {
                item = gtk_menu_item_new_with_label(e.label.c_str());
                auto keys = standard_keys(e.standard);
                if (keys.key != 0 && keys.active) {
                    gtk_widget_add_accelerator(item, "activate", accel, keys.key, keys.mods,
                                               GTK_ACCEL_VISIBLE);
                } else if (keys.key != 0) {
                    // Setting the shortcut on the item's label only draws it; nothing is
                    // registered in the accel group.
                    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
                    if (GTK_IS_ACCEL_LABEL(label)) {
                        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keys.key, keys.mods);
                    }
                }
                connect_item(item, ItemClosure{{}, e.standard, true, actions});
                break;
            }
        }
        gtk_menu_shell_append(shell, item);
    }
    return ok_unit;
}

}  // namespace

GtkNativeMenu::GtkNativeMenu(GtkWidget* bar, GtkAccelGroup* accel) : m_bar(bar), m_accel(accel) {}

GtkNativeMenu::~GtkNativeMenu() {
    // A bar still on a window belongs to it; a detached one is ours to destroy.
    if (!gtk_widget_get_parent(m_bar)) gtk_widget_destroy(m_bar);
    // Released only now because the parent check and the destroy above still need a valid bar.
    g_object_unref(m_bar);
    g_object_unref(m_accel);
}

// Writes the outputs only on success. "CmdOrCtrl+Shift+L" splits into three parts: the first two
// set the Control and Shift bits, and the last, lowercased, becomes the key.
bool parse_accelerator(std::string_view text, guint* key, GdkModifierType* mods) {
    // "Ctrl++" names the '+' key: split the text without its last '+' and restore it.
    std::string_view body = text;
    bool plus_key = body.size() >= 2 && body.substr(body.size() - 2) == "++";
    if (plus_key) body.remove_suffix(1);
    std::vector<std::string> parts;
    while (true) {
        auto plus = body.find('+');
        parts.emplace_back(body.substr(0, plus));
        if (plus == std::string_view::npos) break;
        body.remove_prefix(plus + 1);
    }
    // For "Ctrl++" the shortened text "Ctrl+" has split into "Ctrl" and an empty part, which is
    // replaced by "+" here.
    if (plus_key) {
        parts.pop_back();
        parts.emplace_back(1, '+');
    }
    if (parts.empty()) return false;
    unsigned m = 0;
    guint k = GDK_KEY_VoidSymbol;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string p = lower(parts[i]);
        bool last = i + 1 == parts.size();
        // Each part before the last must be a modifier, so "A+B" is refused.
        if (!last) {
            if (p == "cmdorctrl" || p == "commandorcontrol" || p == "ctrl" || p == "control") {
                m |= GDK_CONTROL_MASK;
            } else if (p == "shift") {
                m |= GDK_SHIFT_MASK;
            } else if (p == "alt" || p == "option") {
                m |= GDK_MOD1_MASK;
            } else if (p == "super" || p == "meta" || p == "cmd" || p == "command") {
                m |= GDK_SUPER_MASK;
            } else {
                return false;
            }
            continue;
        }
        if (parts[i].size() == 1) {
            unsigned char c = static_cast<unsigned char>(p[0]);
            // Accepts printable ASCII without the space, which has to be written as "Space".
            if (c < 0x21 || c > 0x7e) return false;
            k = gdk_unicode_to_keyval(c);
        } else {
            k = named_key(p);
        }
    }
    if (k == GDK_KEY_VoidSymbol || k == 0) return false;
    *key = gdk_keyval_to_lower(k);
    *mods = static_cast<GdkModifierType>(m);
    return true;
}

Result<std::shared_ptr<GtkNativeMenu>, std::string> build_menu_bar(
    const MenuModel& spec, std::shared_ptr<MenuActions> actions) {
    GtkAccelGroup* accel = gtk_accel_group_new();
    GtkWidget* bar = gtk_menu_bar_new();
    g_object_ref_sink(bar);
    // The wrapper takes over both references before any entry is added, so the error return below
    // also frees a partly built bar through the destructor.
    auto menu = std::make_shared<GtkNativeMenu>(bar, accel);
    auto st = add_entries(GTK_MENU_SHELL(bar), spec.menus, accel, actions);
    if (!st.ok()) return make_err(std::move(st).error());
    gtk_widget_show_all(bar);
    return menu;
}

}  // namespace quillet::shell
