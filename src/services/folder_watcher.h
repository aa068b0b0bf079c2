// FolderWatcher: recursive inotify watcher of the open folder. Destroying it ends and joins
// its threads.
#pragma once

namespace quillet::services {

class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;
};

}  // namespace quillet::services
