/*
 * Runs posted functions on lazily started threads that share one queue, guarded by m_mutex
 * together with the counters and the stop flag.
 */
#include "shell/task_pool.h"

#include "common/log.h"

namespace quillet::shell {

TaskPool::TaskPool(unsigned threads) : m_size(threads == 0 ? 1 : threads) {}

TaskPool::~TaskPool() {
    shutdown();
}

void TaskPool::post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_queue.push_back(std::move(fn));
        // Workers start on first use so that an idle program runs no extra threads.
        if (m_idle < m_queue.size() && m_threads.size() < m_size) {
            m_threads.emplace_back([this] { work(); });
        }
    }
    m_cv.notify_one();
}

void TaskPool::shutdown() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
        threads.swap(m_threads);
    }
    m_cv.notify_all();
    // Joined without the lock, which workers need in order to leave their wait.
    for (auto& t : threads) t.join();
    dropped.clear();  // outside the lock: dropping a task may answer its call
}

void TaskPool::work() {
    while (true) {
        std::function<void()> fn;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_cv.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            --m_idle;
            // Must precede front(), as shutdown has emptied the queue.
            if (m_stopping) return;
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // An exception escaping a thread would terminate the program.
        try {
            fn();
        } catch (const std::exception& e) {
            QLOG_ERROR("quillet::shell", "task failed: {}", e.what());
        } catch (...) {
            QLOG_ERROR("quillet::shell", "task failed");
        }
    }
}

}  // namespace quillet::shell
