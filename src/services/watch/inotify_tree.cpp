/*
 * Keeps one inotify watch per directory and a map from watch descriptor to path, which gives each
 * raw event its full path. Opening fills the map; after that, events themselves keep it current as
 * directories appear, move or vanish. A moved-from event is held in m_pending_from until its
 * partner or another event arrives, or the caller flushes it after a timeout. Watches follow the
 * directory and not its name, so the map has to be corrected after each rename.
 */
#include "services/watch/inotify_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/log.h"
#include "services/error.h"
#include "services/fs/path_util.h"

namespace quillet::services {
namespace {

constexpr const char* kLogTarget = "quillet::services::folder_watcher";
// IN_ONLYDIR makes adding a watch fail with ENOTDIR if the path is no longer a directory;
// IN_EXCL_UNLINK stops events for files that are already unlinked but still open.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr int kMaxDepth = 128;

Notification make(Notification::Kind kind, std::vector<std::string> paths,
                  bool name_change = false) {
    Notification n;
    n.kind = kind;
    n.name_change = name_change;
    n.paths = std::move(paths);
    return n;
}

// The slash test keeps siblings apart: "/w/ab" starts with "/w/a" but does not lie below it. A
// directory is not below itself either.
bool has_prefix_dir(const std::string& path, const std::string& dir) {
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           path[dir.size()] == '/';
}

}  // namespace

Result<std::unique_ptr<InotifyTree>, std::string> InotifyTree::open(const WatchFilters& filters) {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return make_err(os_error_text(errno));
    std::unique_ptr<InotifyTree> tree(new InotifyTree(fd, filters));
    // Only failure on the folder itself is fatal; a subfolder that cannot be watched is skipped
    // later. As the root, the folder may itself be a symbolic link.
    if (tree->add_watch(filters.folder, true) < 0) return make_err(os_error_text(errno));
    // Subfolders: watched silently (nothing is reported for what is already there).
    tree->add_subtree(filters.folder, nullptr, 0);
    return tree;
}

InotifyTree::~InotifyTree() {
    ::close(m_fd);
}

bool InotifyTree::excluded_dir(const std::string& name) const {
    return m_filters.excluded && m_filters.excluded->count(name);
}

int InotifyTree::add_watch(const std::string& path, bool root) {
    std::uint32_t mask = kMask | (root ? 0u : static_cast<std::uint32_t>(IN_DONT_FOLLOW));
    int wd = ::inotify_add_watch(m_fd, path.c_str(), mask);
    // The kernel returns the same descriptor for a directory that is already watched, so adding it
    // again just refreshes its path.
    if (wd >= 0) m_paths[wd] = path;
    return wd;
}

void InotifyTree::add_subtree(const std::string& path, std::vector<Notification>* created,
                              int depth) {
    // The watch is set before the directory is listed. An entry that appears in between may then
    // be reported twice, but it is not missed. Depth 0 is the folder itself, which open has
    // already watched.
    if (depth > 0 && add_watch(path, false) < 0) {
        int err = errno;
        // These two codes mean the directory vanished or was replaced in the meantime, which is
        // normal in a live tree and not worth a warning.
        if (err != ENOENT && err != ENOTDIR)
            QLOG_WARN(kLogTarget, "Cannot watch {}: {}", path, os_error_text(err));
        return;
    }
    if (depth >= kMaxDepth) return;
    DIR* d = ::opendir(path.c_str());
    if (!d) return;
    std::vector<std::string> subdirs;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        std::string child = paths::join(path, n);
        // Reported before the exclusion test, so an excluded directory is announced as created
        // although its contents are not visited.
        if (created) created->push_back(make(Notification::Kind::Create, {child}));
        bool is_dir = e->d_type == DT_DIR;
        // Some file systems do not fill in the entry type. The fallback does not follow links, so
        // a link to a directory is not descended into in either case.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            is_dir = ::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (is_dir && !excluded_dir(n)) subdirs.push_back(std::move(child));
    }
    ::closedir(d);
    // Recursion starts after closedir, so just one directory stream is open at a time however deep
    // the tree is.
    for (const auto& s : subdirs) add_subtree(s, created, depth + 1);
}

// Removing a watch makes the kernel queue an IN_IGNORED event. Its descriptor is no longer in the
// map by then, so handle drops it, along with older events still queued for that descriptor.
void InotifyTree::remove_subtree(const std::string& path) {
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it->second == path || has_prefix_dir(it->second, path)) {
            ::inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyTree::rename_subtree(const std::string& from, const std::string& to) {
    for (auto& [wd, p] : m_paths) {
        if (p == from)
            p = to;
        else if (has_prefix_dir(p, from))
            p = to + p.substr(from.size());
    }
}

void InotifyTree::flush_pending_move(std::vector<Notification>& out) {
    if (!m_pending_from) return;
    out.push_back(make(Notification::Kind::Modify, {m_pending_from->path}, true));
    // The watches would follow the directory to its new place outside the tree and report changes
    // there under the old path, so they are removed.
    if (m_pending_from->is_dir) remove_subtree(m_pending_from->path);
    m_pending_from.reset();
}

void InotifyTree::handle(const ::inotify_event& ev, std::vector<Notification>& out) {
    // Must come before the map lookup, as an overflow event belongs to no watch. Events were lost,
    // so nothing is listed as created; the overflow flag stands for all of it.
    if (ev.mask & IN_Q_OVERFLOW) {
        flush_pending_move(out);
        Notification n = make(Notification::Kind::Other, {m_filters.folder});
        n.overflow = true;
        out.push_back(std::move(n));
        add_subtree(m_filters.folder, nullptr, 0);  // re-adds missing watches
        return;
    }
    auto it = m_paths.find(ev.wd);
    if (ev.mask & IN_IGNORED) {
        if (it != m_paths.end()) m_paths.erase(it);
        return;
    }
    // The event belongs to a watch that was removed while the event was still queued.
    if (it == m_paths.end()) return;
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return;  // the parent reports the change
    const bool named = ev.len > 0 && ev.name[0] != '\0';
    // An event without a name concerns the watched directory itself.
    std::string path = named ? paths::join(it->second, ev.name) : it->second;
    const bool is_dir = ev.mask & IN_ISDIR;

    if (ev.mask & IN_MOVED_TO) {
        // Equal cookies mark the two halves of one rename, which gives a single notification with
        // the old path first.
        if (m_pending_from && m_pending_from->cookie == ev.cookie) {
            std::string from = std::move(m_pending_from->path);
            const bool from_dir = m_pending_from->is_dir;
            m_pending_from.reset();
            out.push_back(make(Notification::Kind::Modify, {from, path}, true));
            if (!from_dir) return;
            bool was_watched = false;
            // Looks for the old path in the map, since a directory that had an excluded name has
            // no watches to rename.
            for (const auto& entry : m_paths) was_watched = was_watched || entry.second == from;
            // Renamed to an excluded name: the directory stays in the tree, but its contents are
            // no longer of interest.
            if (named && excluded_dir(ev.name))
                remove_subtree(from);
            else if (was_watched)
                rename_subtree(from, path);
            else
                add_subtree(path, &out, 1);  // renamed from an excluded (unwatched) name
            return;
        }
        // The pending half belongs to a different move, so it is reported first to keep the order
        // of events. This arrival came from outside the tree.
        flush_pending_move(out);
        out.push_back(make(Notification::Kind::Modify, {path}, true));
        if (is_dir && !(named && excluded_dir(ev.name))) add_subtree(path, &out, 1);
        return;
    }
    // Any event that gets this far ends the wait for a partner, and the older move goes out before
    // the newer event.
    flush_pending_move(out);
    if (ev.mask & IN_MOVED_FROM) {
        // Nothing is reported yet. The entry outlives this read, so a partner that arrives in the
        // next one still matches.
        m_pending_from = PendingMove{ev.cookie, path, is_dir};
        return;
    }
    if (ev.mask & IN_CREATE) {
        out.push_back(make(Notification::Kind::Create, {path}));
        if (is_dir && !(named && excluded_dir(ev.name))) add_subtree(path, &out, 1);
        return;
    }
    if (ev.mask & IN_DELETE) {
        // No map cleanup is needed here: a deleted directory that was watched gets its own
        // IN_IGNORED event.
        out.push_back(make(Notification::Kind::Remove, {path}));
        return;
    }
    if (ev.mask & (IN_MODIFY | IN_ATTRIB)) {
        out.push_back(make(Notification::Kind::Modify, {path}));
        return;
    }
    if (ev.mask & IN_CLOSE_WRITE) out.push_back(make(Notification::Kind::Other, {path}));
}

void InotifyTree::read_events(std::vector<Notification>& out) {
    // Aligned for inotify_event because events are read in place. The kernel returns only whole
    // events, so none is split between two reads.
    alignas(struct inotify_event) char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: drained
        }
        if (n == 0) return;
        for (ssize_t off = 0; off < n;) {
            struct inotify_event ev;
            std::memcpy(&ev, buf + off, sizeof ev);
            // The name follows the fixed part; read it in place.
            const auto* full = reinterpret_cast<const struct inotify_event*>(buf + off);
            handle(*full, out);
            // Events vary in length: with a fixed part of 16 bytes and a padded name field of 16,
            // the next one starts 32 bytes further on.
            off += static_cast<ssize_t>(sizeof(struct inotify_event) + ev.len);
        }
    }
}

}  // namespace quillet::services
