/*
 * Takes a page call from its name to its answer. invoke_handler looks the name up and either runs
 * the entry's call on the calling thread or hands it to a worker. Work bound to a lane then passes
 * through that lane's LaneQueue, and answer turns the body's value, error or exception into a
 * reply on the responder. The queues are shared by the whole process. The table is only read here,
 * but it must outlive the tasks, which hold pointers to its entries.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "common/log.h"

namespace quillet::app {
namespace {

// One queue per lane: its jobs run one at a time, in order, on the task runtime.
class LaneQueue {
  public:
    void post(shell::AppHandle& app, std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            // The flag is set from the moment a drain is scheduled until one finds the queue
            // empty, so a lane has at most one drain. If A is running when B and C are posted,
            // they are only appended, and the same drain takes them in that order.
            if (m_running) return;
            m_running = true;
        }
        // The lock is released by now because drain takes the same mutex.
        app.spawn([this] { drain(); });
    }

  private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(m_mutex);
                // The empty check and the clearing of the flag share one lock. Otherwise a job
                // posted between them would see a running drain, start none, and stay in the
                // queue.
                if (m_jobs.empty()) {
                    m_running = false;
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs unlocked so that posts are accepted meanwhile. A job must not throw, since that
            // would leave the flag set and stall the lane; answer catches what a body throws.
            job();
        }
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
};

// Gist must stay the last enumerator: its value 5 gives 6 queues, and a lane placed after it would
// make at() throw.
constexpr std::size_t kLaneCount = static_cast<std::size_t>(Lane::Gist) + 1;

LaneQueue& lane_queue(Lane lane) {
    static std::array<LaneQueue, kLaneCount> queues;
    return queues.at(static_cast<std::size_t>(lane));
}

template <class Work>
void post_on_lane(shell::AppHandle& app, Lane lane, std::unique_ptr<shell::Responder> responder,
                  Work work) {
    // std::function needs a copyable callable, and a lambda holding a unique_ptr is not one.
    auto shared = std::shared_ptr<shell::Responder>(std::move(responder));
    lane_queue(lane).post(app, [shared, work = std::move(work)] { answer(*shared, work); });
}

void resolve_with(shell::Responder& responder, const json& value) {
    responder.resolve(value);
}
void resolve_with(shell::Responder& responder, JsonText& value) {
    responder.resolve_text(std::move(value.text));
}

// Answers with what `body` gives; failures and exceptions become the rejection text.
template <class T>
void answer_with(shell::Responder& responder, const std::function<AppResult<T>()>& body) {
    try {
        auto result = body();
        if (result.ok())
            resolve_with(responder, result.value());
        else
            responder.reject(result.error().display());
    } catch (const std::exception& e) {
        QLOG_ERROR("quillet::commands", "command failed unexpectedly: {}", e.what());
        responder.reject(std::string("Internal error: ") + e.what());
    } catch (...) {
        responder.reject("Internal error");
    }
}

}  // namespace

void answer(shell::Responder& responder, const TaskWork& body) {
    answer_with(responder, body);
}
void answer(shell::Responder& responder, const TextWork& body) {
    answer_with(responder, body);
}

void run_on_lane(shell::AppHandle& app, Lane lane, std::unique_ptr<shell::Responder> responder,
                 TaskWork work) {
    post_on_lane(app, lane, std::move(responder), std::move(work));
}
void run_on_lane(shell::AppHandle& app, Lane lane, std::unique_ptr<shell::Responder> responder,
                 TextWork work) {
    post_on_lane(app, lane, std::move(responder), std::move(work));
}

// Hands the failure text back instead of rejecting, because the caller still owns the responder
// and needs it for the lane when the step succeeds.
template <class W>
Result<W, std::string> CommandTable::run_step(const Bound<AppResult<W>>& step) {
    try {
        auto work = step();
        if (!work.ok()) return make_err(work.error().display());
        return std::move(work).value();
    } catch (const std::exception& e) {
        QLOG_ERROR("quillet::commands", "command failed unexpectedly: {}", e.what());
        return make_err(std::string("Internal error: ") + e.what());
    } catch (...) {
        return make_err(std::string("Internal error"));
    }
}
// The template's body is in this source file, so an answer kind without an instantiation here
// would not link.
template Result<TaskWork, std::string> CommandTable::run_step(const Bound<AppResult<TaskWork>>&);
template Result<TextWork, std::string> CommandTable::run_step(const Bound<AppResult<TextWork>>&);

json CommandTable::describe() const {
    json out = json::array();
    for (const auto& name : names()) {
        const Entry& e = m_entries.at(name);
        out.push_back(
            {{"name", name}, {"args", e.keys}, {"runs", e.runs == Runs::Main ? "main" : "task"}});
    }
    return out;
}

std::string arg_error_text(std::string_view key, std::string_view command,
                           std::string_view reason) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return out;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : m_entries) out.push_back(name);
    // The map has no fixed order; sorting gives names and describe a stable one.
    std::sort(out.begin(), out.end());
    return out;
}

bool invoke_handler(const CommandTable& table, Ctx ctx, shell::CommandRequest&& request) {
    const CommandTable::Entry* entry = table.find(request.name);
    // The request has not been moved from yet, so the caller can still reject it.
    if (!entry) return false;
    if (entry->runs == Runs::Main || entry->lane) {  // a lane's first step is on this thread
        entry->call(ctx, std::move(request));
        return true;
    }
    // The request owns its responder and cannot be copied, so the task shares it. ctx is copied,
    // but its references still need the handle and state to outlive the task.
    auto shared = std::make_shared<shell::CommandRequest>(std::move(request));
    ctx.app.spawn([entry, ctx, shared]() mutable { entry->call(ctx, std::move(*shared)); });
    return true;
}

bool invoke_handler(Ctx ctx, shell::CommandRequest&& request) {
    return invoke_handler(command_table(), ctx, std::move(request));
}

}  // namespace quillet::app
