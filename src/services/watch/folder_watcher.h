// FolderWatcher: the recursive watcher of the open folder.
//
// A reader thread turns inotify events into Notifications (InotifyTree) and sends them over
// a channel to a handler thread, which batches them: a relevant notification starts a
// 300 ms quiet period, every further notification restarts it; when it ends the folder is
// rescanned and the sink told the tree changed (not when the scan fails), then told which
// noted Markdown paths were modified: changed, renamed, or deleted and created again, minus
// the program's own writes that the files still hold (RecentWrites). A path whose own write
// is still under way is held back and decided one quiet period later, without a rescan.
//
// Destroying the watcher stops and joins both threads; after the destructor returns the
// sink is not called again. The watcher shares ownership of the sink.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/result.h"
#include "services/watch/recent_writes.h"
#include "services/watch/watch_filter.h"
#include "services/watch/watch_sink.h"

namespace quillet::services {

class FolderWatcher {
  public:
    struct Timing {
        std::chrono::milliseconds quiet{300};
        std::chrono::milliseconds idle{1000};
    };

    // Subscribes to the folder and starts both threads; the error is the system's text.
    static Result<std::unique_ptr<FolderWatcher>, std::string> start(
        std::shared_ptr<WatchSink> sink, WatchFilters filters, std::shared_ptr<RecentWrites> recent,
        Timing timing);
    static Result<std::unique_ptr<FolderWatcher>, std::string> start(
        std::shared_ptr<WatchSink> sink, WatchFilters filters,
        std::shared_ptr<RecentWrites> recent) {
        return start(std::move(sink), std::move(filters), std::move(recent), Timing{});
    }

    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    const std::string& folder() const;

    struct Impl;

  private:
    explicit FolderWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quillet::services
