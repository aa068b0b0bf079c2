// A fixed pool of worker threads for task commands. Tasks run in submission order as
// workers free up. The destructor lets running tasks finish, drops queued ones and joins.
//
// Thread: post() from any thread. A task must not touch GTK (use post_to_main).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::shell {

class TaskPool {
  public:
    explicit TaskPool(unsigned threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues fn; ignored once shutdown has begun.
    void post(std::function<void()> fn);
    // Stops accepting tasks, drops queued ones, waits for running ones. Idempotent.
    void shutdown();

  private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    unsigned m_size;
    std::size_t m_idle = 0;
    std::vector<std::thread> m_threads;
};

}  // namespace quillet::shell
