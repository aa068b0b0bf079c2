// The narrow interface through which commands, hooks and services reach the application
// framework. The GTK implementation lives in src/shell; tests use a fake (tests/support).
//
// Threads: emit() and spawn() may be called from any thread. Everything else is main
// thread only. Dialogs are modal: they return after the user answered.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/menu_model.h"

namespace quillet::shell {

struct FileFilter {
    std::string name;                     // e.g. "Markdown"
    std::vector<std::string> extensions;  // without dots, e.g. {"md", "markdown"}
};

enum class EmitError { IllegalName, Serialize, Delivery };

// True when every character is a letter or digit (Unicode ones count) or one of "-/:_".
bool is_valid_event_name(std::string_view name);

// The main window as commands see it.
class Window {
  public:
    virtual ~Window() = default;
    // Requests full screen on or off and waits for the window system's answer.
    virtual Status<std::string> set_fullscreen(bool on) = 0;
    // The menu currently shown on the window, if any.
    virtual MenuRef menu() = 0;
    // Removes the window's menu (its accelerators go with it).
    virtual Status<std::string> remove_menu() = 0;
    // Shows the given menu on the window.
    virtual Status<std::string> set_menu(MenuRef menu) = 0;
    // Brings the window to the front (restored when minimised).
    virtual void present() = 0;
};

class AppHandle {
  public:
    virtual ~AppHandle() = default;

    // Checks the name, serialises the payload once and hands the event to the page.
    // Events emitted by one thread arrive in that order. Any thread.
    Status<EmitError> emit(std::string_view name, const nlohmann::json& payload = nullptr);

    // Runs fn on a worker thread of the task runtime. Any thread.
    virtual void spawn(std::function<void()> fn) = 0;
    // Runs fn on a thread of its own, for work that spends its time waiting (it holds no
    // worker of the task runtime). fn must end soon once closing() is true: the thread is
    // joined when the application ends. Any thread.
    virtual void spawn_thread(std::function<void()> fn) = 0;

    // Modal native dialogs; nullopt when cancelled. Paths are UTF-8 (invalid bytes -> U+FFFD).
    virtual std::optional<std::string> pick_folder() = 0;
    virtual std::optional<std::string> pick_file(const FileFilter& filter) = 0;
    virtual std::optional<std::string> save_file(const FileFilter& filter,
                                                 const std::string& default_name) = 0;

    // Installs the application menu on the main window (replacing any earlier one).
    virtual Status<std::string> set_app_menu(const MenuModel& spec) = 0;

    // The window labelled "main", or nullptr.
    virtual Window* main_window() = 0;

    // True once the application has begun to shut down: long waits in tasks end early.
    // Any thread.
    virtual bool closing() const { return false; }

    // Managed state: registered once before the application runs, borrowed by hooks and
    // commands for the life of the process.
    template <class T>
    void manage(std::shared_ptr<T> value) {
        m_managed[std::type_index(typeid(T))] = std::move(value);
    }
    template <class T>
    T* try_state() const {
        auto it = m_managed.find(std::type_index(typeid(T)));
        return it == m_managed.end() ? nullptr : static_cast<T*>(it->second.get());
    }

  protected:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_managed;
    virtual Status<EmitError> emit_json(std::string_view name, std::string json_text) = 0;
};

}  // namespace quillet::shell
