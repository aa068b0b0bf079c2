// A display-free AppHandle for dispatcher and service tests: dialogs answer from a script,
// events are recorded, tasks run on real threads, menus and full screen are simulated.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "shell/app_handle.h"

namespace quillet::testing {

struct RecordedEvent {
    std::string name;
    nlohmann::json payload;
};

class FakeMenu : public shell::NativeMenu {
  public:
    explicit FakeMenu(shell::MenuModel spec) : spec(std::move(spec)) {}
    shell::MenuModel spec;
};

class FakeWindow : public shell::Window {
  public:
    Status<std::string> set_fullscreen(bool on) override;
    shell::MenuRef menu() override { return m_menu; }
    Status<std::string> remove_menu() override;
    Status<std::string> set_menu(shell::MenuRef menu) override;
    void present() override {}

    bool fullscreen = false;
    int fullscreen_requests = 0;
    std::optional<std::string> fail_fullscreen;  // error text to answer with
    shell::MenuRef m_menu;
};

class FakeAppHandle : public shell::AppHandle {
  public:
    FakeAppHandle();
    ~FakeAppHandle() override;

    void spawn(std::function<void()> fn) override;
    // A thread of its own, outside max_workers; waited for like a task.
    void spawn_thread(std::function<void()> fn) override;
    std::optional<std::string> pick_folder() override;
    std::optional<std::string> pick_file(const shell::FileFilter& filter) override;
    std::optional<std::string> save_file(const shell::FileFilter& filter,
                                         const std::string& default_name) override;
    Status<std::string> set_app_menu(const shell::MenuModel& spec) override;
    shell::Window* main_window() override { return has_window ? &window : nullptr; }
    bool closing() const override { return closing_now.load(); }

    // Scripted dialog answers, taken in order; an empty queue answers "cancelled".
    std::deque<std::optional<std::string>> dialog_answers;
    // What each dialog was asked with: filter name and offered file name.
    std::vector<std::pair<std::string, std::string>> dialog_requests;
    // The file-type filters of the file dialogs, in order.
    std::vector<shell::FileFilter> filters;

    std::vector<RecordedEvent> events();  // thread-safe snapshot
    void clear_events();
    // Waits until an event with this name has been recorded (or the timeout passes).
    bool wait_for_event(const std::string& name, std::chrono::milliseconds timeout);
    // Waits until every spawned task has finished.
    void wait_for_tasks();

    FakeWindow window;
    bool has_window = true;
    // What closing() answers: set it to act as an application that is quitting.
    std::atomic<bool> closing_now{false};
    // At most this many tasks run at once, the rest queue as in a real pool (0: no limit).
    unsigned max_workers = 0;

  protected:
    Status<shell::EmitError> emit_json(std::string_view name, std::string json_text) override;

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<RecordedEvent> m_events;
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_pending;
    int m_running = 0;  // spawned and not finished, queued ones included
    unsigned m_workers = 0;
};

// A responder that stores the answer for inspection.
class RecordingResponder : public shell::Responder {
  public:
    struct Answer {
        bool answered = false;
        bool ok = false;
        nlohmann::json value;
        std::string error;
        int count = 0;
    };
    explicit RecordingResponder(std::shared_ptr<Answer> out) : m_out(std::move(out)) {}
    void resolve(const nlohmann::json& value) override;
    void reject(const std::string& message) override;

  private:
    std::shared_ptr<Answer> m_out;
};

// Calls a command through the real table and returns its answer (waiting for tasks).
struct CallResult {
    bool found = false;
    bool ok = false;
    nlohmann::json value;
    std::string error;
};
CallResult call(FakeAppHandle& app, state::AppState& state, const std::string& name,
                const nlohmann::json& args = nlohmann::json::object());

}  // namespace quillet::testing
