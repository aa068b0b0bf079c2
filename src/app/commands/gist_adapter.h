// The command layer's side of the gist services: the GistContext of a command call
// (AppState's gist fields, the cache path, the endpoints and event emission through the
// application handle), the auth services, and GistError as AppError.
#pragma once

#include "app/app_error.h"
#include "app/dispatcher.h"
#include "services/gist/gist_context.h"
#include "services/gist/gist_error.h"
#include "services/gist/github_auth.h"

namespace quillet::app::commands {

services::GistContext gist_context(shell::AppHandle& app, state::AppState& state);

// The injected auth services when the handle manages some (tests), else the real ones.
services::AuthServices auth_services(shell::AppHandle& app);

AppError to_app_error(const services::GistError& e);

}  // namespace quillet::app::commands
