/*
 * Runs commands without a display and keeps their effects for a test to read back. A call goes
 * through app::invoke_handler, may start tasks on real threads, and is read only after the count
 * of unfinished tasks has dropped to zero. Tasks and events share one mutex and one condition
 * variable, which a finished task and a new event both signal.
 */
#include "support/fake_app_handle.h"

namespace quillet::testing {

// A request that is told to fail still counts, but leaves the fullscreen flag as it was.
Status<std::string> FakeWindow::set_fullscreen(bool on) {
    ++fullscreen_requests;
    if (fail_fullscreen) return make_err(*fail_fullscreen);
    fullscreen = on;
    return ok_unit;
}

Status<std::string> FakeWindow::remove_menu() {
    m_menu.reset();
    return ok_unit;
}

Status<std::string> FakeWindow::set_menu(shell::MenuRef menu) {
    m_menu = std::move(menu);
    return ok_unit;
}

FakeAppHandle::FakeAppHandle() = default;

// A task that spawns another raises the count before its own end lowers it, so zero means that no
// task is left to add to m_threads while the loop joins them.
FakeAppHandle::~FakeAppHandle() {
    wait_for_tasks();
    for (auto& t : m_threads) t.join();
}

// With max_workers at 2, a third task spawned while two run gets no thread: it is counted in
// m_running at once and waits in m_pending until a worker takes it.
void FakeAppHandle::spawn(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    ++m_running;
    if (max_workers && m_workers >= max_workers) {
        m_pending.push_back(std::move(fn));
        return;
    }
    ++m_workers;
    m_threads.emplace_back([this, fn = std::move(fn)]() mutable {
        for (;;) {
            fn();
            // One lock covers the count, the queue check and the worker's exit. Otherwise spawn
            // could queue a task behind a worker that had already found the queue empty, and
            // nobody would run it.
            std::lock_guard inner(m_mutex);
            --m_running;
            m_cv.notify_all();
            if (m_pending.empty()) {
                --m_workers;
                return;
            }
            fn = std::move(m_pending.front());
            m_pending.pop_front();
        }
    });
}

void FakeAppHandle::spawn_thread(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    ++m_running;
    m_threads.emplace_back([this, fn = std::move(fn)] {
        fn();
        std::lock_guard inner(m_mutex);
        --m_running;
        m_cv.notify_all();
    });
}

// Must not be called from inside a task, whose own count would keep the total above zero.
void FakeAppHandle::wait_for_tasks() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_running == 0; });
}

std::optional<std::string> FakeAppHandle::pick_folder() {
    dialog_requests.emplace_back("<folder>", "");
    if (dialog_answers.empty()) return std::nullopt;
    auto a = dialog_answers.front();
    dialog_answers.pop_front();
    return a;
}

std::optional<std::string> FakeAppHandle::pick_file(const shell::FileFilter& filter) {
    dialog_requests.emplace_back(filter.name, "");
    filters.push_back(filter);
    if (dialog_answers.empty()) return std::nullopt;
    auto a = dialog_answers.front();
    dialog_answers.pop_front();
    return a;
}

std::optional<std::string> FakeAppHandle::save_file(const shell::FileFilter& filter,
                                                    const std::string& default_name) {
    dialog_requests.emplace_back(filter.name, default_name);
    filters.push_back(filter);
    if (dialog_answers.empty()) return std::nullopt;
    auto a = dialog_answers.front();
    dialog_answers.pop_front();
    return a;
}

Status<std::string> FakeAppHandle::set_app_menu(const shell::MenuModel& spec) {
    window.m_menu = std::make_shared<FakeMenu>(spec);
    return ok_unit;
}

Status<shell::EmitError> FakeAppHandle::emit_json(std::string_view name, std::string json_text) {
    std::lock_guard lock(m_mutex);
    m_events.push_back({std::string(name), nlohmann::json::parse(json_text)});
    m_cv.notify_all();
    return ok_unit;
}

std::vector<RecordedEvent> FakeAppHandle::events() {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void FakeAppHandle::clear_events() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

// Events recorded before the call count too, so clear them first to wait for a fresh one.
bool FakeAppHandle::wait_for_event(const std::string& name, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] {
        for (const auto& e : m_events)
            if (e.name == name) return true;
        return false;
    });
}

// The first answer wins; later ones only raise the count, which lets a test notice them.
void RecordingResponder::resolve(const nlohmann::json& value) {
    ++m_out->count;
    if (m_out->answered) return;
    m_out->answered = true;
    m_out->ok = true;
    m_out->value = value;
}

void RecordingResponder::reject(const std::string& message) {
    ++m_out->count;
    if (m_out->answered) return;
    m_out->answered = true;
    m_out->ok = false;
    m_out->error = message;
}

CallResult call(FakeAppHandle& app, state::AppState& state, const std::string& name,
                const nlohmann::json& args) {
    auto answer = std::make_shared<RecordingResponder::Answer>();
    shell::CommandRequest req;
    req.name = name;
    req.args = args;
    req.responder = std::make_unique<RecordingResponder>(answer);
    CallResult out;
    out.found = app::invoke_handler(app::Ctx{app, state}, std::move(req));
    app.wait_for_tasks();
    out.ok = answer->ok;
    out.value = answer->value;
    out.error = answer->error;
    return out;
}

}  // namespace quillet::testing
