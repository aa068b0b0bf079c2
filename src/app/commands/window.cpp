/*
 * Switches the main window in and out of zen mode and opens web links in the user's browser. Zen
 * mode parks the window's menu in the shared state until the mode is left. Links go through a list
 * of launcher programs, tried in order until one starts.
 */
#include <fstream>
#include <sstream>

#include "app/commands/commands.h"
#include "app/window_commands.h"
#include "common/log.h"
#include "common/spawn.h"
#include "common/url.h"

namespace quillet::app {

AppResult<Unit> set_zen_mode(shell::AppHandle& app, state::AppState& state, bool enabled) {
    shell::Window* window = app.main_window();
    if (!window) return fail(AppError::message("No main window"));
    // A window manager that does not confirm full screen leaves a window that is merely not
    // full screen: the menu still follows the mode, and the call succeeds.
    auto fs = window->set_fullscreen(enabled);
    if (!fs.ok()) QLOG_WARN("quillet::commands::shell", "Zen mode: {}", fs.error());
    // A window without a menu leaves the saved one untouched, so enabling twice does not lose it.
    // Leaving takes the menu out of the state, so a second disable has nothing to restore.
    if (enabled) {
        if (shell::MenuRef menu = window->menu()) state.zen_saved_menu.set(std::move(menu));
        (void)window->remove_menu();
    } else if (shell::MenuRef saved = state.zen_saved_menu.take()) {
        (void)window->set_menu(std::move(saved));
    }
    return ok_unit;
}

bool running_under_wsl() {
    // An unreadable file gives an empty string and so the answer false.
    std::ifstream in("/proc/sys/kernel/osrelease");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string release = ss.str();
    // Lower case makes one spelling enough: "Microsoft" and "WSL2" both match. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    for (auto& c : release) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return release.find("microsoft") != std::string::npos ||
           release.find("wsl") != std::string::npos;
}

std::vector<std::vector<std::string>> opener_commands(const std::string& url, bool under_wsl) {
    std::vector<std::vector<std::string>> out;
    // The order is the preference, so under WSL the launcher for the Windows side comes first.
    if (under_wsl) out.push_back({"wslview", url});
    out.push_back({"xdg-open", url});
    out.push_back({"gio", "open", url});
    out.push_back({"gnome-open", url});
    out.push_back({"kde-open", url});
    return out;
}

AppResult<Unit> open_external(const std::string& text) {
    auto parsed = url::parse(text);
    // Text that does not parse and other schemes, such as file, are ignored silently: the call
    // succeeds and starts nothing.
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return ok_unit;
    int last_error = 0;
    for (const auto& argv : opener_commands(text, running_under_wsl())) {
        auto started = proc::spawn_detached(argv);
        // Success means the launcher started; whether it opened the page is not known here.
        if (started.ok()) return ok_unit;
        last_error = started.error();
    }
    // Only the last launcher's error is reported.
    return fail(AppError::message(AppError::io_errno(last_error).display()));
}

namespace commands {

void register_window_commands(CommandTable& table) {
    table.add<bool>("set_zen_mode", Runs::Main, {"enabled"}, [](Ctx& ctx, bool enabled) {
        return null_or_error(set_zen_mode(ctx.app, ctx.state, enabled));
    });
    table.add<std::string>("open_external", Runs::Main, {"url"},
                           [](Ctx&, std::string url) { return null_or_error(open_external(url)); });
}

}  // namespace commands
}  // namespace quillet::app
