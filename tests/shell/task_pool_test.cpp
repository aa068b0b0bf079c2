// The task pool: bounded workers, failures contained, queued tasks dropped (and so their
// captured responders answered by destruction) at shutdown.
#include "shell/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(TaskPool, RunsTasksOnAtMostItsWorkersAndSurvivesThrowingTasks) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> done{0};
    {
        quillet::shell::TaskPool pool(3);
        // An exception that left a worker's thread function would end the whole process, so the
        // pool has to catch it and go on to the next tasks.
        pool.post([] { throw std::runtime_error("task failure"); });
        for (int i = 0; i < 50; ++i) {
            pool.post([&] {
                // The short sleep keeps a worker busy so that the others take tasks too; otherwise
                // one thread might run them all and the upper bound would prove little.
                std::this_thread::sleep_for(1ms);
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                ++done;
            });
        }
        // Waiting inside the block matters because shutdown drops tasks still queued. The deadline
        // turns a lost task into a failed check instead of an endless loop.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (done < 50 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_EQ(done, 50);
    EXPECT_LE(threads.size(), 3u);
    // Tasks must not run on the thread that posts them.
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
}

TEST(TaskPool, ShutdownFinishesRunningTasksAndDropsQueuedOnes) {
    std::promise<void> started;
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<bool> running_finished{false};
    std::atomic<int> ran_after{0};
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;

    // With one worker, a single blocked task is enough to keep all later ones in the queue.
    quillet::shell::TaskPool pool(1);
    pool.post([&] {
        started.set_value();
        gate.wait();
        running_finished = true;
    });
    // Waiting for the first task to start ensures that it counts as running, not queued, when
    // shutdown comes.
    started.get_future().wait();
    for (int i = 0; i < 5; ++i) pool.post([&ran_after, witness] { ++ran_after; });
    // From here only the queued tasks own the object, so the weak pointer expires exactly when the
    // last of them is destroyed.
    witness.reset();
    EXPECT_FALSE(watch.expired());  // held by the queued tasks

    // shutdown() waits for the running task, so the gate must be opened from another thread. The
    // delay gives shutdown time to begin while the worker is still blocked; an earlier release
    // could let it take a queued task.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release.set_value();
    });
    pool.shutdown();
    releaser.join();
    EXPECT_TRUE(running_finished);
    EXPECT_EQ(ran_after, 0);
    EXPECT_TRUE(watch.expired());              // the dropped tasks were destroyed
    pool.post([&ran_after] { ++ran_after; });  // ignored after shutdown
    EXPECT_EQ(ran_after, 0);
}

}  // namespace
