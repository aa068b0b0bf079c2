// The GTK implementation of AppHandle: one main window with the page, the command and
// event bridge, native menus and dialogs, and the task pool.
//
// Created, used and destroyed on the main thread; spawn() and emit() from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/app_builder.h"
#include "shell/bridge.h"
#include "shell/close_flush.h"
#include "shell/file_drop.h"
#include "shell/main_window.h"
#include "shell/native_menu.h"
#include "shell/task_pool.h"
#include "shell/web_page.h"

namespace quillet::shell {

class GtkAppHandle final : public AppHandle {
  public:
    GtkAppHandle(const AppContext& context, bool automation, MenuHook menu_hook,
                 CommandHook command_hook);
    ~GtkAppHandle() override;
    GtkAppHandle(const GtkAppHandle&) = delete;
    GtkAppHandle& operator=(const GtkAppHandle&) = delete;

    // Creates the web view, the window and the bridge, and starts loading the page.
    Status<std::string> build();
    // Shows the window and runs the event loop until the window is gone.
    void run();

    void spawn(std::function<void()> fn) override;
    void spawn_thread(std::function<void()> fn) override;
    std::optional<std::string> pick_folder() override;
    std::optional<std::string> pick_file(const FileFilter& filter) override;
    std::optional<std::string> save_file(const FileFilter& filter,
                                         const std::string& default_name) override;
    Status<std::string> set_app_menu(const MenuModel& spec) override;
    Window* main_window() override { return m_window.get(); }

    bool closing() const override { return m_closing.load(); }

  protected:
    Status<EmitError> emit_json(std::string_view name, std::string json_text) override;

  private:
    void on_window_gone();
    void join_threads();
    // Lets the page write its pending saves (bounded), then closes the window.
    void request_close();
    void on_standard_item(StandardItem kind);
    void show_about();
    GtkWindow* parent() const { return m_window ? m_window->gtk_window() : nullptr; }

    AppContext m_context;
    bool m_automation;
    MenuHook m_menu_hook;
    CommandHook m_command_hook;
    TaskPool m_pool{4};
    std::mutex m_threads_mutex;
    std::vector<std::thread> m_threads;  // of spawn_thread, joined at the end
    std::shared_ptr<MenuActions> m_actions;
    std::unique_ptr<WebPage> m_page;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Bridge> m_bridge;
    std::unique_ptr<FileDrop> m_drop;
    std::unique_ptr<KeyCount> m_keys;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_close_pending = false;
    std::atomic<bool> m_closing{false};
    bool m_window_gone = false;
    bool m_loop_running = false;
};

}  // namespace quillet::shell
