/*
 * Runs two threads that turn file-system events into calls on the sink. The reader polls the
 * inotify descriptor and a wake descriptor and pushes notifications into the channel; the handler
 * takes them out, waits for quiet, rescans the folder and emits. The tree belongs to the reader
 * once it runs, and the batch state is local to the handler, so the two share little beyond the
 * channel. Sink calls are made under emit_mutex together with a check of stopping, which is how
 * shutdown cuts them off.
 */
#include "services/watch/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "common/log.h"
#include "leaf/utf8.h"
#include "services/error.h"
#include "services/watch/event_channel.h"
#include "services/watch/inotify_tree.h"
#include "services/workspace/file_tree.h"

namespace quillet::services {
namespace {

constexpr const char* kLogTarget = "quillet::services::folder_watcher";
// How long a moved-from event waits for its moved-to partner.
constexpr int kMovePairingMs = 10;

}  // namespace

struct FolderWatcher::Impl {
    std::shared_ptr<WatchSink> sink;
    WatchFilters filters;
    std::shared_ptr<RecentWrites> recent;
    Timing timing;
    std::unique_ptr<InotifyTree> tree;
    EventChannel<Notification> channel;
    int wake_fd = -1;
    std::mutex emit_mutex;
    bool stopping = false;  // under emit_mutex
    std::thread reader;
    std::thread handler;

    Impl(std::shared_ptr<WatchSink> s, WatchFilters f, std::shared_ptr<RecentWrites> r, Timing t)
        : sink(std::move(s)), filters(std::move(f)), recent(std::move(r)), timing(t) {}

    // Ends on a wake-up or a poll error, and closes the channel on the way out so that the handler
    // ends as well.
    void read_loop() {
        std::vector<Notification> batch;
        for (;;) {
            pollfd fds[2] = {{tree->fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
            // A half-finished move must be reported even if no other event follows, so poll then
            // waits 10 ms at most; otherwise it sleeps until something happens.
            int timeout = tree->has_pending_move() ? kMovePairingMs : -1;
            int r = ::poll(fds, 2, timeout);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Checked before the inotify descriptor, so stopping wins over events still queued.
            // The wake counter is never read back, so the descriptor stays readable once written.
            if (fds[1].revents) break;
            if (r == 0)
                tree->flush_pending_move(batch);
            else if (fds[0].revents & POLLIN)
                tree->read_events(batch);
            else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                break;
            for (auto& n : batch) channel.push(std::move(n));
            batch.clear();
        }
        channel.close();
    }

    // Emits unless the watcher is being dropped; returns false once it is.
    template <class F>
    bool emit_guarded(F&& fn) {
        std::lock_guard lock(emit_mutex);
        if (stopping) return false;
        fn();
        return true;
    }

    // A rescan taken after the last notification: what a scan at the end of the quiet
    // period would see, since any later change arrives as a notification and discards it.
    struct Prescan {
        bool ok = false;
        nlohmann::json tree;
    };

    Prescan rescan() {
        Prescan out;
        auto scanned = scan_dir(filters.folder, 0, filters.excluded, filters.show_plain_text);
        if (scanned) {
            out.ok = true;
            out.tree = to_json(*scanned);
        }
        return out;
    }

    // Answers the paths whose own write is still under way: they are decided later.
    ModifiedSet flush(ModifiedSet& modified, Prescan scan) {
        ModifiedSet later;
        if (scan.ok && !emit_guarded([&] { sink->tree_changed(scan.tree); })) return later;
        if (modified.empty()) return later;
        auto deferred =
            recent->filter_and_then(modified, [&](const std::vector<std::string>& outside) {
                if (outside.empty()) return;
                std::vector<std::string> list;
                list.reserve(outside.size());
                // Paths are raw file-system bytes and may not be valid UTF-8, so they are
                // converted for the sink only after the filtering has used the exact bytes.
                for (const auto& p : outside) list.push_back(leaf::utf8::lossy(p));
                emit_guarded([&] { sink->files_modified(list); });
            });
        modified.clear();
        later.insert(deferred.begin(), deferred.end());
        return later;
    }

    void handle_loop() {
        using Clock = std::chrono::steady_clock;
        using std::chrono::milliseconds;
        bool pending = false;
        Clock::time_point quiet_end{};
        std::optional<Prescan> prescan;
        // How long before the end of the quiet period the rescan starts: a little more
        // than the last rescan took, at most two thirds of the period.
        Clock::duration lead = milliseconds(20);
        ModifiedSet modified;
        RemovedPaths removed;
        bool recheck_only = false;  // a batch held back for a write under way: no rescan
        for (;;) {
            auto now = Clock::now();
            // The rescan runs ahead of the deadline so that its result is ready when the quiet
            // period ends. With a quiet period of 300 ms and the first lead of 20 ms, it starts
            // about 280 ms after the last notification.
            if (pending && !prescan && now >= quiet_end - lead) {
                if (recheck_only) {
                    // An empty Prescan has ok false, so flush reports no tree change, yet the
                    // held-back paths go through the same timing as a normal batch.
                    prescan = Prescan{};
                    continue;
                }
                auto started = Clock::now();
                prescan = rescan();
                auto took = Clock::now() - started;
                // A rescan of 40 ms gives a lead of 40 + 20 + 5 = 65 ms for the next one. clamp
                // needs its upper bound to be no lower than 5 ms, so timing.quiet must be at least
                // 8 ms.
                lead = std::clamp<Clock::duration>(took + took / 2 + milliseconds(5),
                                                   milliseconds(5), timing.quiet * 2 / 3);
                continue;  // look at the channel before using it
            }
            Clock::duration wait = timing.idle;
            if (pending) {
                auto until = prescan ? quiet_end : quiet_end - lead;
                // If the rescan overran the deadline the wait is zero, but the channel is still
                // looked at once, so a change made during the scan can discard it.
                wait = until > now ? until - now : Clock::duration::zero();
            }
            Notification n;
            // Rounded up, because a remainder below one millisecond would otherwise become a zero
            // wait and the loop would spin until the deadline.
            auto w = channel.wait_for(std::chrono::ceil<milliseconds>(wait), n);
            if (w == EventChannel<Notification>::Wait::Closed) break;
            if (w == EventChannel<Notification>::Wait::Timeout) {
                // The quiet period is over once the rescan is taken and its end has passed.
                if (pending && prescan && Clock::now() >= quiet_end) {
                    // What flush returns becomes the next batch. If it is not empty, another quiet
                    // period starts with recheck_only set, and this repeats until no path is held
                    // back.
                    modified = flush(modified, std::move(*prescan));
                    prescan.reset();
                    pending = !modified.empty();
                    recheck_only = pending;
                    quiet_end = Clock::now() + timing.quiet;
                }
                continue;
            }
            // A relevant change during a recheck means the tree may differ again, so the next pass
            // must do a real rescan.
            if (recheck_only && any_relevant(n, filters)) recheck_only = false;
            // Runs for every notification, even one that starts no batch. Both sets live outside
            // the loop, so what one notification leaves in them is there for the next.
            collect_modified_paths(n, filters, modified, removed);
            if (pending) {
                // Even an irrelevant notification extends a running period and drops the finished
                // rescan, but it cannot start a period by itself.
                quiet_end = Clock::now() + timing.quiet;  // every notification restarts the wait
                prescan.reset();
            } else if (any_relevant(n, filters)) {
                pending = true;
                quiet_end = Clock::now() + timing.quiet;
            }
        }
    }
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Result<std::unique_ptr<FolderWatcher>, std::string> FolderWatcher::start(
    std::shared_ptr<WatchSink> sink, WatchFilters filters, std::shared_ptr<RecentWrites> recent,
    Timing timing) {
    auto tree = InotifyTree::open(filters);
    if (!tree) return make_err(tree.error());
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return make_err(os_error_text(errno));
    auto impl =
        std::make_unique<Impl>(std::move(sink), std::move(filters), std::move(recent), timing);
    impl->tree = std::move(tree).value();
    impl->wake_fd = wake;
    // Read before the reader thread starts adding watches.
    const std::size_t watched = impl->tree->watch_count();
    try {
        // The threads hold a plain pointer to Impl. It stays valid when the unique_ptr is moved
        // into the FolderWatcher, as the object itself does not move.
        impl->reader = std::thread([p = impl.get()] { p->read_loop(); });
        impl->handler = std::thread([p = impl.get()] { p->handle_loop(); });
    } catch (const std::system_error& e) {
        // Reached when the handler could not be started while the reader already runs. The reader
        // must be woken and joined here, since destroying a joinable std::thread terminates the
        // program.
        if (impl->reader.joinable()) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
            impl->reader.join();
        }
        ::close(wake);
        return make_err(std::string(e.what()));
    }
    QLOG_DEBUG(kLogTarget, "Watching {} ({} directories)", impl->filters.folder, watched);
    return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(impl)));
}

FolderWatcher::~FolderWatcher() {
    {
        // Taking the mutex waits for a sink call in progress; once stopping is set, no new one can
        // begin.
        std::lock_guard lock(m_impl->emit_mutex);
        m_impl->stopping = true;
    }
    // The wake-up ends the reader's poll. Both threads are joined before the descriptor is closed
    // and Impl is freed, because they use its members until they return.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_impl->wake_fd, &one, sizeof one);
    if (m_impl->reader.joinable()) m_impl->reader.join();
    m_impl->channel.close();
    if (m_impl->handler.joinable()) m_impl->handler.join();
    ::close(m_impl->wake_fd);
}

const std::string& FolderWatcher::folder() const {
    return m_impl->filters.folder;
}

}  // namespace quillet::services
