// RecentWrites: paths the program itself has just written, so the folder watcher can tell
// its own saves from outside changes. Entries lapse after `ttl`. Thread-safe.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet::services {

class RecentWrites {
public:
    using Clock = std::chrono::steady_clock;
    explicit RecentWrites(Clock::duration ttl = std::chrono::seconds(5)) : m_ttl(ttl) {}

    void insert(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_entries[path] = Clock::now() + m_ttl;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }
    bool contains(const std::string& path) {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(path);
        return it != m_entries.end() && it->second > Clock::now();
    }
    // Under the lock: drops lapsed entries, removes from `paths` (and from the set) every
    // path that is a recent write, then calls fn(paths) before the lock is released.
    template <class F>
    void filter_and_then(std::vector<std::string>& paths, F&& fn) {
        std::lock_guard lock(m_mutex);
        auto now = Clock::now();
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->second <= now ? m_entries.erase(it) : std::next(it);
        std::vector<std::string> remaining;
        for (auto& p : paths) {
            if (m_entries.erase(p) == 0) remaining.push_back(std::move(p));
        }
        paths = std::move(remaining);
        fn(paths);
    }

private:
    std::mutex m_mutex;
    Clock::duration m_ttl;
    std::unordered_map<std::string, Clock::time_point> m_entries;
};

}  // namespace quillet::services
