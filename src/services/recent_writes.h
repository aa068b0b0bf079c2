// RecentWrites: paths the program itself has just written, so the folder watcher can tell
// its own saves from outside changes. An entry matches a change the watcher noted within
// `ttl` of the write; unmatched entries lapse after `ttl`, so a save made while no watcher
// ran cannot hide a later outside change. Thread-safe (one internal mutex).
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet::services {

class RecentWrites {
  public:
    using Clock = std::chrono::steady_clock;
    explicit RecentWrites(Clock::duration ttl = std::chrono::seconds(5)) : m_ttl(ttl) {}

    // Enters (or refreshes) a path about to be written.
    void insert(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_entries[path] = Clock::now();
    }
    void erase(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_entries.erase(path);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }
    // True when the path was entered less than `ttl` ago.
    bool contains(const std::string& path) {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(path);
        return it != m_entries.end() && Clock::now() - it->second < m_ttl;
    }
    std::size_t size() {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

    // Under the lock: removes from `noted` (path -> when the watcher last saw it change) and
    // from the set every path written within `ttl` of that change, drops lapsed entries,
    // then calls fn(remaining paths) before the lock is released.
    template <class F>
    void filter_and_then(const std::map<std::string, Clock::time_point>& noted, F&& fn) {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> remaining;
        for (const auto& [path, seen] : noted) {
            auto it = m_entries.find(path);
            if (it != m_entries.end() && seen - it->second < m_ttl) {
                m_entries.erase(it);
                continue;
            }
            remaining.push_back(path);
        }
        const auto now = Clock::now();
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = now - it->second >= m_ttl ? m_entries.erase(it) : std::next(it);
        fn(remaining);
    }

  private:
    std::mutex m_mutex;
    Clock::duration m_ttl;
    std::unordered_map<std::string, Clock::time_point> m_entries;
};

}  // namespace quillet::services
