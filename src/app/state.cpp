/*
 * Creates the shared write record up front and destroys the members where FolderWatcher is
 * complete.
 */
#include "app/state.h"

#include "services/watch/folder_watcher.h"
#include "services/watch/recent_writes.h"

namespace quillet::state {

AppState::AppState() : recent_writes(std::make_shared<services::RecentWrites>()) {}

AppState::~AppState() = default;

}  // namespace quillet::state
