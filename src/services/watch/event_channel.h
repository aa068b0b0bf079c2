// EventChannel<T>: an unbounded FIFO between one producer thread and one consumer thread,
// with close(). Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace quillet::services {

template <class T>
class EventChannel {
  public:
    enum class Wait { Item, Timeout, Closed };

    void push(T item) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return;
            m_items.push_back(std::move(item));
        }
        m_cv.notify_one();
    }
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_cv.notify_all();
    }
    // Waits up to `timeout` for the next item. A closed channel reports Closed at once.
    Wait wait_for(std::chrono::milliseconds timeout, T& out) {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, timeout, [this] { return m_closed || !m_items.empty(); });
        if (m_closed) return Wait::Closed;
        if (m_items.empty()) return Wait::Timeout;
        out = std::move(m_items.front());
        m_items.pop_front();
        return Wait::Item;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<T> m_items;
    bool m_closed = false;
};

}  // namespace quillet::services
