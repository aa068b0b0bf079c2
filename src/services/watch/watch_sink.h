// WatchSink: where the folder watcher reports. The app adapts it to the page's events.
//
// Thread: called from the watcher's handler thread, one call at a time, never after the
// watcher's destructor has returned.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::services {

class WatchSink {
  public:
    virtual ~WatchSink() = default;
    // The folder was rescanned after a change: its tree (FileEntry JSON records).
    virtual void tree_changed(const nlohmann::json& tree) = 0;
    // Files changed by others (the program's own saves left out); UTF-8 paths.
    virtual void files_modified(const std::vector<std::string>& paths) = 0;
};

}  // namespace quillet::services
