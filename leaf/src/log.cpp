/*
 * Forwards log records to one process-wide sink, with an atomic level so that filtered records
 * return without taking the mutex.
 */
#include "leaf/log.h"

#include <atomic>
#include <mutex>

namespace leaf::log {
namespace {

struct SinkState {
    std::mutex mutex;
    Sink sink = nullptr;
    void* user = nullptr;
};

SinkState& state() {
    static SinkState s;
    return s;
}

std::atomic<int> g_max_level{0};

}  // namespace

void set_sink(Sink sink, void* user, Level max_level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = sink;
    s.user = user;
    g_max_level.store(sink ? static_cast<int>(max_level) : 0, std::memory_order_release);
}

bool enabled(Level level) {
    return static_cast<int>(level) <= g_max_level.load(std::memory_order_acquire);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Checked again because set_sink may clear the sink after enabled() passed; it runs under the
    // mutex, so it must not log itself.
    if (s.sink) s.sink(level, target, message, s.user);
}

}  // namespace leaf::log
