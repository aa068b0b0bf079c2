// Creating and deleting gists on GitHub, then in the cache. The request runs without a
// lock; the cache step holds gist_sync_lock() so that a running synchronisation cannot
// write an older copy over it. Thread-safe.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "services/gist/gist_context.h"
#include "services/gist/gist_error.h"
#include "services/gist/github_records.h"

namespace quillet::services {

// The cached form of GitHub's full answer (clean, both times from `updated_at`).
CachedGist cached_from_full(const std::string& id, const GitHubGistFull& full);

// The content a new gist is created with: GitHub refuses an empty file, so an empty text
// becomes a heading made from the file name.
std::string initial_gist_content(const std::string& filename, const std::string& content);

// Creates the gist and caches it; answers its GistListEntry.
GistResult<nlohmann::ordered_json> gist_create(const GistContext& ctx,
                                               const std::string& description, bool is_public,
                                               const std::string& filename,
                                               const std::string& content);

// Deletes the gist on GitHub, then drops it from the cache.
GistStatus gist_delete(const GistContext& ctx, const std::string& gist_id);

}  // namespace quillet::services
