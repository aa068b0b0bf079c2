// The web view's right-click menu keeps only what edits or copies: no item navigates,
// reloads, opens a window, downloads or inspects.
//
// Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace quillet::shell {

// True for the stock actions the menu may offer.
bool is_editing_action(WebKitContextMenuAction action);

// Removes every other item (custom ones too) and the separators left at an edge or in a
// row. True when nothing is left.
bool keep_editing_items(WebKitContextMenu* menu);

}  // namespace quillet::shell
