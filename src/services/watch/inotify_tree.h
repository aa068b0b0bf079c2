// InotifyTree: a recursive inotify subscription on one folder, turning kernel events into
// Notifications with absolute paths under the folder's path text.
//
// - Directories created or moved in are watched at once and what they already hold is
//   reported as created (it may have appeared before the watch).
// - A rename inside the tree is one Modify notification with both paths (moved-from and
//   moved-to paired by cookie); watched paths below a renamed directory are fixed up.
// - IN_IGNORED drops the watch; a queue overflow gives an overflow notification and re-adds
//   missing watches.
// - The mask leaves out IN_OPEN, IN_ACCESS and IN_CLOSE_NOWRITE (our own scans would
//   otherwise trigger rescans forever). Symbolic links are never followed below the folder;
//   excluded directory names below the folder are not watched.
//
// Used by the watcher's reader thread only (not thread-safe).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "services/watch/watch_filter.h"

struct inotify_event;

namespace quillet::services {

class InotifyTree {
  public:
    // Creates the inotify instance and watches the folder recursively. The error is the
    // system's text (for example when the watch limit is reached).
    static Result<std::unique_ptr<InotifyTree>, std::string> open(const WatchFilters& filters);
    ~InotifyTree();

    int fd() const { return m_fd; }
    std::size_t watch_count() const { return m_paths.size(); }

    // Reads what the kernel has queued (non-blocking) and appends notifications.
    void read_events(std::vector<Notification>& out);
    // A moved-from event is waiting for its moved-to partner.
    bool has_pending_move() const { return m_pending_from.has_value(); }
    // Reports a waiting moved-from as a move out of the tree.
    void flush_pending_move(std::vector<Notification>& out);

  private:
    struct PendingMove {
        std::uint32_t cookie;
        std::string path;
        bool is_dir;
    };

    explicit InotifyTree(int fd, WatchFilters filters) : m_fd(fd), m_filters(std::move(filters)) {}
    int add_watch(const std::string& path, bool root);
    // Watches path and every directory below it; reports entries found as created.
    void add_subtree(const std::string& path, std::vector<Notification>* created, int depth);
    void remove_subtree(const std::string& path);
    void rename_subtree(const std::string& from, const std::string& to);
    bool excluded_dir(const std::string& name) const;
    void handle(const ::inotify_event& ev, std::vector<Notification>& out);

    int m_fd;
    WatchFilters m_filters;
    std::unordered_map<int, std::string> m_paths;  // wd -> directory path
    std::optional<PendingMove> m_pending_from;
};

}  // namespace quillet::services
