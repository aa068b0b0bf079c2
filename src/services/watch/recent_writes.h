// RecentWrites: the program's own writes, so the folder watcher can tell its own saves from
// outside changes. A write is recognised by what it left on disk, not by its path or time:
// the entry holds the file's identity and times as found right after the write and a hash
// of the bytes written. A change the watcher noted for the path is the program's own only
// while the file still matches all of that; any later change by another program (in place,
// through a replacement or a link, however soon after the save) no longer matches and is
// reported.
//
// write_file calls begin() before it writes and finish() or abort() after. A flush that
// meets a write still under way keeps the path for a later flush. Thread-safe (one internal
// mutex, never held while a file is read).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet::services {

// What one write left at a path.
struct FileFingerprint {
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::int64_t size = -1;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t content_size = 0;
    std::size_t content_hash = 0;

    // The fingerprint of `content` as now found at `path` (lstat); size -1 when it is gone.
    static FileFingerprint of_written(const std::string& path, std::string_view content);
    // True when the file at `path` still holds exactly what the write left.
    bool matches_disk(const std::string& path) const;
};

class RecentWrites {
  public:
    // A write of `path` is about to start.
    void begin(const std::string& path);
    // The write succeeded: records what it left (stat of the path, hash of `content`).
    void finish(const std::string& path, std::string_view content);
    // The write failed: it is forgotten (an earlier finished write of the path stays).
    void abort(const std::string& path);

    void clear();
    bool contains(const std::string& path);
    std::size_t size();

    // Sorts the noted paths: the program's own writes (the file still matches) are dropped
    // and their entries consumed; paths with a write under way are deferred; the rest are
    // outside changes. fn(outside) runs before the internal lock is released, so a write
    // that starts meanwhile waits for it. Answers the deferred paths.
    std::vector<std::string> filter_and_then(
        const std::set<std::string>& noted,
        const std::function<void(const std::vector<std::string>&)>& fn);

  private:
    struct Entry {
        int writing = 0;        // writes under way
        bool finished = false;  // `fp` holds the last finished write
        std::uint64_t generation = 0;
        FileFingerprint fp;
    };
    std::mutex m_mutex;
    std::uint64_t m_generation = 0;
    std::unordered_map<std::string, Entry> m_entries;
};

}  // namespace quillet::services
