// The offline gist commands: list, read and write the cache. No network, no sign-in.
// Thread-safe; gist_write_file takes gist_sync_lock() around its change and save.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "services/gist/gist_context.h"
#include "services/gist/gist_error.h"

namespace quillet::services {

// The GistListEntry of a cached gist (compact JSON, keys in order).
nlohmann::ordered_json list_entry_from_cached(const CachedGist& gist);

// Every cached gist's entry, in the cache's order; [] without a cache. A plain JSON value
// (what the command answers), so its objects do not keep the record's key order.
nlohmann::json gist_list(const GistContext& ctx);

// The content of one cached file.
GistResult<std::string> gist_read_file(const GistContext& ctx, const std::string& gist_id,
                                       const std::string& filename);

// Stores the file in the cached gist and marks it dirty. Refuses a file that GitHub cut
// short (Message). A failed save is reported as Io after the change is in memory.
GistStatus gist_write_file(const GistContext& ctx, const std::string& gist_id,
                           const std::string& filename, const std::string& content);

}  // namespace quillet::services
