/*
 * Filters a context menu in one walk that marks what to drop, then removes the marked items. Stock
 * actions are judged against a fixed list, and separators are judged by the kept items around
 * them.
 */
#include "shell/context_menu.h"

#include <vector>

namespace quillet::shell {

// An allow list: an action not named here, custom items included, falls to the default and is
// refused.
bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
            return true;
        default:
            return false;
    }
}

bool keep_editing_items(WebKitContextMenu* menu) {
    // Removal waits until the walk is over, because taking an item out would free the list node
    // the loop still has to follow.
    std::vector<WebKitContextMenuItem*> drop;
    bool after_item = false;  // a kept item precedes, with no separator kept since
    WebKitContextMenuItem* pending_separator = nullptr;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(l->data);
        if (webkit_context_menu_item_is_separator(item)) {
            // Drops a separator with no kept item before it, or one that follows another still
            // waiting for an item. Separator, Copy, separator, Reload, separator, Paste, separator
            // ends as Copy, separator, Paste.
            if (!after_item || pending_separator) {
                drop.push_back(item);
            } else {
                pending_separator = item;
            }
            continue;
        }
        if (!is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
            drop.push_back(item);
            continue;
        }
        after_item = true;
        pending_separator = nullptr;
    }
    // A separator still pending here has no kept item after it, so it would sit at the bottom
    // edge.
    if (pending_separator) drop.push_back(pending_separator);
    for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
    return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace quillet::shell
