#include "app/setup.h"

#include "app/fonts.h"
#include "app/menu.h"
#include "app/state.h"

namespace quillet::app {

Status<std::string> setup_app(shell::AppHandle& app) {
    auto menu = app.set_app_menu(build_menu_spec());
    if (!menu.ok()) return menu;

    auto* state = app.try_state<state::AppState>();
    if (!state) return make_err(std::string("state not managed: quillet::state::AppState"));

    auto fonts = query_system_fonts();
    state->font_cache.set(std::move(fonts));
    return ok_unit;
}

}  // namespace quillet::app
