// AppState: the one managed application state, created empty at start-up and shared by
// every command and hook for the life of the process. Each field has its own mutex;
// no code path holds two of them at once.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "services/fonts/fonts.h"
#include "shell/menu_model.h"

namespace quillet::services {
class FolderWatcher;
class RecentWrites;
struct GistCache;
}  // namespace quillet::services

namespace quillet::state {

struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Guarded<std::optional<std::string>> current_folder;
    Guarded<std::optional<std::set<std::string>>> excluded_dirs;
    Guarded<bool> show_plain_text;
    services::FontCache font_cache;
    Guarded<std::unique_ptr<services::FolderWatcher>> watcher;
    // Shared with the folder watcher's handler thread; has its own lock inside.
    const std::shared_ptr<services::RecentWrites> recent_writes;
    Guarded<shell::MenuRef> zen_saved_menu;
    Guarded<std::optional<std::string>> github_token;
    Guarded<std::optional<std::string>> github_username;
    Guarded<std::shared_ptr<services::GistCache>> gist_cache;
};

}  // namespace quillet::state
