#include "services/watch/recent_writes.h"

#include <sys/stat.h>

#include "services/fs/safe_io.h"

namespace quillet::services {
namespace {

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::size_t hash_of(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

}  // namespace

FileFingerprint FileFingerprint::of_written(const std::string& path, std::string_view content) {
    FileFingerprint fp;
    fp.content_size = content.size();
    fp.content_hash = hash_of(content);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return fp;
    fp.dev = st.st_dev;
    fp.ino = st.st_ino;
    fp.mode = st.st_mode;
    fp.uid = st.st_uid;
    fp.gid = st.st_gid;
    fp.size = st.st_size;
    fp.mtime_ns = nanoseconds(st.st_mtim);
    fp.ctime_ns = nanoseconds(st.st_ctim);
    return fp;
}

bool FileFingerprint::matches_disk(const std::string& path) const {
    if (size < 0) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (st.st_dev != dev || st.st_ino != ino || st.st_mode != mode || st.st_uid != uid ||
        st.st_gid != gid || st.st_size != size || nanoseconds(st.st_mtim) != mtime_ns ||
        nanoseconds(st.st_ctim) != ctime_ns)
        return false;
    // The times may not tell apart two writes in one clock tick: the bytes decide.
    auto bytes = read_regular_file(path, content_size);
    return bytes.ok() && bytes->size() == content_size && hash_of(*bytes) == content_hash;
}

void RecentWrites::begin(const std::string& path) {
    std::lock_guard lock(m_mutex);
    Entry& e = m_entries[path];
    ++e.writing;
    e.generation = ++m_generation;
}

void RecentWrites::finish(const std::string& path, std::string_view content) {
    // Taken outside the lock: hashing a large text must not hold up the watcher.
    FileFingerprint fp = FileFingerprint::of_written(path, content);
    std::lock_guard lock(m_mutex);
    Entry& e = m_entries[path];
    if (e.writing > 0) --e.writing;
    e.finished = true;
    e.fp = fp;
    e.generation = ++m_generation;
}

void RecentWrites::abort(const std::string& path) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(path);
    if (it == m_entries.end()) return;
    if (it->second.writing > 0) --it->second.writing;
    it->second.generation = ++m_generation;
    if (it->second.writing == 0 && !it->second.finished) m_entries.erase(it);
}

void RecentWrites::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

bool RecentWrites::contains(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return m_entries.count(path) != 0;
}

std::size_t RecentWrites::size() {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<std::string> RecentWrites::filter_and_then(
    const std::set<std::string>& noted,
    const std::function<void(const std::vector<std::string>&)>& fn) {
    struct Check {
        std::string path;
        std::uint64_t generation;
        FileFingerprint fp;
        bool matches = false;
    };
    struct {
        std::vector<std::string> outside;   // changed by someone else: reported
        std::vector<std::string> deferred;  // a write under way: decided later
    } sorted;
    std::vector<Check> checks;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& path : noted) {
            auto it = m_entries.find(path);
            if (it == m_entries.end())
                sorted.outside.push_back(path);
            else if (it->second.writing > 0)
                sorted.deferred.push_back(path);
            else
                checks.push_back({path, it->second.generation, it->second.fp});
        }
    }
    // The files are read without the lock, so a save is never held up by it.
    for (auto& c : checks) c.matches = c.fp.matches_disk(c.path);
    std::lock_guard lock(m_mutex);
    for (auto& c : checks) {
        auto it = m_entries.find(c.path);
        if (it == m_entries.end() || it->second.generation != c.generation) {
            // Written again since it was looked at: decided at the next flush.
            sorted.deferred.push_back(std::move(c.path));
            continue;
        }
        // Either way the entry has served: a later change is someone else's.
        m_entries.erase(it);
        if (!c.matches) sorted.outside.push_back(std::move(c.path));
    }
    fn(sorted.outside);
    return std::move(sorted.deferred);
}

}  // namespace quillet::services
