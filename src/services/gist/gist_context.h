// What the gist services reach of the application: the three AppState fields they use,
// the cache file's path, the GitHub endpoints and event emission. Built by the command
// layer for each call; the references outlive it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/guarded.h"
#include "services/gist/gist_cache.h"
#include "services/gist/github_config.h"

namespace quillet::services {

struct GistContext {
    Guarded<std::optional<std::string>>& token;
    Guarded<std::optional<std::string>>& username;
    CacheSlot& cache;
    // Empty when there is no data directory (then every save fails with that text).
    std::string cache_path;
    std::string cache_path_error;
    GitHubEndpoints endpoints;
    // Sends an event to every window; failures are ignored.
    std::function<void(std::string_view name, const nlohmann::json& payload)> emit;
};

// Saves the cache; the error is the operating system's text.
Status<std::string> save_cache(const GistContext& ctx);
// Saves the cache and logs a warning (target `target`) when that fails.
void save_cache_or_warn(const GistContext& ctx, std::string_view target);

}  // namespace quillet::services
