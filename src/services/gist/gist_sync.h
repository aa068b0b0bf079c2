// Synchronisation of the gist cache with GitHub, and the resolution of one conflict.
//
// Both hold gist_sync_lock() from before the listing (or the copy) until the result is
// stored and saved, and work on a copy of the cache across their network requests, so a
// write, create or delete that arrives meanwhile waits and lands on the result. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/gist/gist_context.h"
#include "services/gist/gist_error.h"
#include "services/gist/github_records.h"

namespace quillet::services {

enum class SyncAction { Unchanged, Pull, Push, Conflict, DeletedRemotely, KeptLocal, New };

struct SyncConflict {
    std::string gist_id;
    std::string filename;
    double local_updated_at = 0.0;
    double remote_updated_at = 0.0;
};

nlohmann::ordered_json conflicts_json(const std::vector<SyncConflict>& conflicts);

// The decision for one cached gist; `listed` is null when GitHub did not list it.
SyncAction classify(const CachedGist& cached, const GitHubGistSummary* listed);

// Lists every gist (at most ten pages of 100), carries out the actions, stores and saves
// the result and sends "gist:synced". A failed listing changes nothing and sends nothing.
// A failed pull or push of one gist is logged and skipped. A gist to push is read again
// just before: when GitHub changed it since the listing it is reported as a conflict.
GistResult<std::vector<SyncConflict>> run_sync(const GistContext& ctx);

// keep_local: push the cached gist over GitHub's; else replace it by GitHub's copy.
GistStatus resolve_conflict(const GistContext& ctx, const std::string& gist_id, bool keep_local);

}  // namespace quillet::services
