#include "app/setup.h"

#include <cstdio>
#include <cstdlib>

#include "app/commands/gist_adapter.h"
#include "app/menu_bar.h"
#include "app/state.h"
#include "common/log.h"
#include "services/fonts/fonts.h"
#include "services/gist/gist_cache.h"

namespace quillet::app {

Status<std::string> setup_app(shell::AppHandle& app) {
    auto menu = app.set_app_menu(build_menu_model());
    if (!menu.ok()) return menu;

    auto* state = app.try_state<state::AppState>();
    if (!state) return make_err(std::string("state not managed: quillet::state::AppState"));

    // The listing runs beside the start-up; `list_fonts` waits for it off the main thread.
    app.spawn([state] { state->font_cache.get([] { return services::query_system_fonts(); }); });

    // The stored GitHub token, then the offline gist cache.
    auto gists = commands::gist_context(app, *state);
    services::load_stored_token(gists, commands::auth_services(app));
    services::GistCache cache;
    if (!gists.cache_path.empty()) cache = services::load_gist_cache(gists.cache_path);
    if (!cache.gists.empty()) QLOG_INFO("quillet", "Loaded {} cached gists", cache.gists.size());
    services::store_cache(state->gist_cache, std::move(cache));
    return ok_unit;
}

}  // namespace quillet::app
