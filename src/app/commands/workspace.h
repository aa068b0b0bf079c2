// Shared pieces of the workspace command handlers (file, folder, search, settings).
#pragma once

#include "app/app_error.h"
#include "app/state.h"
#include "services/error.h"
#include "shell/app_handle.h"

namespace quillet::app::commands {

// The AppError of a workspace service failure (same variant, same text).
AppError to_app_error(const services::Error& e);

template <class T>
AppResult<T> from_service(services::SvcResult<T> r) {
    if (!r.ok()) return fail(to_app_error(r.error()));
    return std::move(r).value();
}

// Starts the watcher of the open folder with the filters held in AppState and stores it
// there (dropping any earlier one). Clears the recent-writes set first. A failure is
// logged ("Failed to start watcher: {}") and leaves the folder unwatched.
void start_watcher(state::AppState& state, shell::AppHandle& app);

}  // namespace quillet::app::commands
