// The application framework: a builder with managed state and three hooks, one window
// with a web view that shows the page from the in-binary page table.
//
// Main thread only. run() returns when the event loop ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app_handle.h"
#include "shell/command.h"
#include "shell/page_table.h"

namespace quillet::shell {

struct WindowConfig {
    std::string label = "main";
    std::string title;
    int width = 1200;
    int height = 800;
    int min_width = 800;
    int min_height = 600;
    bool file_drops = true;
};

// The built-in application context, built once before the application runs.
struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;  // also the data directory name
    WindowConfig window;
    // Base content-security policy; the shell adds the script hashes to script-src and
    // fills the entry file's style nonce when serving it.
    std::string csp;
    const PageTable* pages = nullptr;
};

using SetupHook = std::function<Status<std::string>(AppHandle&)>;
using MenuHook = std::function<void(AppHandle&, const std::string& id)>;
using CommandHook = std::function<bool(AppHandle&, CommandRequest&&)>;

class Builder {
  public:
    Builder();
    ~Builder();

    template <class T>
    Builder& manage(std::shared_ptr<T> state) {
        m_managers.push_back([state](AppHandle& app) { app.manage(state); });
        return *this;
    }
    Builder& setup(SetupHook hook);
    Builder& on_menu_event(MenuHook hook);
    Builder& invoke_handler(CommandHook hook);

    // Builds the window and page, calls the setup hook once, runs the event loop.
    // An error text when the application could not be built or the setup hook failed.
    Status<std::string> run(const AppContext& context);

  private:
    std::vector<std::function<void(AppHandle&)>> m_managers;
    SetupHook m_setup;
    MenuHook m_menu;
    CommandHook m_command;
};

}  // namespace quillet::shell
