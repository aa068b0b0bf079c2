/*
 * Collects hooks and state registrations, then run() uses them in a fixed order: GTK starts, state
 * is registered, the window is built, setup runs and the event loop takes over. A failure at any
 * step before the loop returns its error text and the loop never starts.
 */
#include "shell/app_builder.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "shell/gtk_app_handle.h"
#include "shell/main_thread.h"

namespace quillet::shell {

namespace {

bool automation_requested() {
    const char* value = std::getenv("QUILLET_AUTOMATION");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Builder& Builder::on_menu_event(MenuHook hook) {
    m_menu = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHook hook) {
    m_command = std::move(hook);
    return *this;
}

Status<std::string> Builder::run(const AppContext& context) {
    mark_main_thread();
    g_set_prgname(context.identifier.empty() ? "quillet" : context.identifier.c_str());
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_err(std::string("cannot open the display"));
    }
    GtkAppHandle app(context, automation_requested(), m_menu, m_command);
    // Registered before build() and setup, so both can already find the state.
    for (auto& manage : m_managers) manage(app);
    if (auto built = app.build(); !built.ok()) return built;
    if (m_setup) {
        // A missing setup hook counts as success; a std::exception from it becomes error text
        // instead of leaving run().
        Status<std::string> setup = ok_unit;
        try {
            setup = m_setup(app);
        } catch (const std::exception& e) {
            setup = make_err(std::string("setup failed: ") + e.what());
        }
        if (!setup.ok()) return setup;
    }
    app.run();
    return ok_unit;
}

}  // namespace quillet::shell
