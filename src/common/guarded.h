// Guarded<T>: a value that is only touched while its own mutex is held.
#pragma once

#include <mutex>
#include <utility>

namespace quillet {

template <class T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T value) : m_value(std::move(value)) {}

    // Runs fn(value) with the lock held and returns what fn returns.
    template <class F>
    decltype(auto) with(F&& fn) {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(fn)(m_value);
    }
    template <class F>
    decltype(auto) with(F&& fn) const {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(fn)(m_value);
    }

    T get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T value) {
        [[maybe_unused]] T old;
        {
            std::lock_guard lock(m_mutex);
            old = std::exchange(m_value, std::move(value));
        }
        // `old` is destroyed after the lock is released (a watcher's destructor joins threads).
    }
    T take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_value, T{});
    }

  private:
    mutable std::mutex m_mutex;
    T m_value{};
};

}  // namespace quillet
