/*
 * Reconciles the cached gists with GitHub's, using timestamps and the dirty flag to choose who
 * wins. run_sync lists the remote gists, lets classify choose one action per gist, then carries
 * the actions out on a private copy that replaces the shared cache at the end. Gists changed on
 * both sides are left as they are and returned as conflicts; resolve_conflict settles one of them
 * later by a push or a fetch. Both entry points need a token and hold gist_sync_lock() across
 * their network requests.
 */
#include "services/gist/gist_sync.h"

#include <cmath>
#include <map>
#include <utility>

#include "common/log.h"
#include "services/gist/gist_changes.h"
#include "services/gist/gist_client.h"

namespace quillet::services {
namespace {

constexpr const char* kTarget = "quillet::services::gist_sync";
constexpr std::uint32_t kPageSize = 100;
constexpr std::uint32_t kMaxPages = 10;

// The PATCH files of a cached gist: every file but those GitHub cut short, which PATCH
// then leaves alone.
std::map<std::string, std::optional<std::string>> push_files(const CachedGist& g) {
    std::map<std::string, std::optional<std::string>> files;
    for (const auto& [key, f] : g.files)
        if (!is_truncated(f)) files[key] = f.content;
    return files;
}

// On success both times take the one GitHub answered, so a listing with that same time makes
// classify answer Unchanged. A failure returns before g is changed: it stays dirty and a later
// sync can try again.
GistStatus push(const GistClient& client, const std::string& id, CachedGist& g) {
    auto answer = client.update_gist(id, g.description, push_files(g));
    if (!answer) return gist_fail(answer.error());
    g.remote_updated_at = g.local_updated_at = rfc3339_millis(answer->updated_at);
    g.dirty = false;
    return ok_unit;
}

// GitHub's time and the cached one agree within a millisecond.
bool times_agree(const std::string& updated_at, const CachedGist& cached) {
    // The values are milliseconds, so 1000 and 1001 agree while 1000 and 1002 do not. The
    // difference is absolute: a GitHub time older than the cached one also counts as changed.
    return std::fabs(rfc3339_millis(updated_at) - cached.remote_updated_at) <= 1.0;
}

// Conflicts are decided per gist but reported per file: a gist with three files adds three
// entries, all with the same two times.
void add_conflicts(const std::string& id, const CachedGist& g, std::vector<SyncConflict>& out) {
    for (const auto& [name, f] : g.files)
        out.push_back({id, name, g.local_updated_at, g.remote_updated_at});
}

// Pushes a gist decided from the listing, unless GitHub changed it since: the gist is read
// again first, and one that moved on is reported as a conflict instead.
enum class PushOutcome { Pushed, Conflict };
// On Conflict or an error g keeps its content and its dirty flag, so the next sync decides on it
// afresh.
GistResult<PushOutcome> push_if_unchanged(const GistClient& client, const std::string& id,
                                          CachedGist& g) {
    auto now = client.get_gist(id);
    if (!now) return gist_fail(now.error());
    if (!times_agree(now->updated_at, g)) return PushOutcome::Conflict;
    if (auto pushed = push(client, id, g); !pushed) return gist_fail(pushed.error());
    return PushOutcome::Pushed;
}

}  // namespace

nlohmann::ordered_json conflicts_json(const std::vector<SyncConflict>& conflicts) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& c : conflicts) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["gistId"] = c.gist_id;
        o["filename"] = c.filename;
        o["localUpdatedAt"] = c.local_updated_at;
        o["remoteUpdatedAt"] = c.remote_updated_at;
        out.push_back(std::move(o));
    }
    return out;
}

// Example with a cached remote time of 5000: listed at 5000, a dirty gist is pushed and a clean
// one left alone; listed at 9000, the dirty one is a conflict and the clean one is pulled. An
// unlisted gist is dropped only when it has no unpushed edits.
SyncAction classify(const CachedGist& cached, const GitHubGistSummary* listed) {
    if (!listed) return cached.dirty ? SyncAction::KeptLocal : SyncAction::DeletedRemotely;
    const bool agree = times_agree(listed->updated_at, cached);
    if (cached.dirty) return agree ? SyncAction::Push : SyncAction::Conflict;
    return agree ? SyncAction::Unchanged : SyncAction::Pull;
}

GistResult<std::vector<SyncConflict>> run_sync(const GistContext& ctx) {
    auto token = require_token(ctx.token);
    if (!token) return gist_fail(token.error());
    GistClient client(ctx.endpoints, *token);

    // Taken before the listing: a gist created meanwhile must not look deleted.
    std::lock_guard sync(gist_sync_lock());

    std::vector<GitHubGistSummary> listed;
    for (std::uint32_t page = 1; page <= kMaxPages; ++page) {
        auto got = client.list_gists_page(page);
        if (!got) return gist_fail(got.error());
        const std::size_t n = got->size();
        for (auto& g : *got) listed.push_back(std::move(g));
        // A short page is the last one: 250 gists take three requests (100, 100, 50), and exactly
        // 200 take a third, empty one.
        if (n < kPageSize) break;
    }

    GistCache work = copy_cache(ctx.cache);
    // The map points into `listed`, which must not grow from here on, or the pointers would
    // dangle.
    std::map<std::string, const GitHubGistSummary*> remote;
    for (const auto& g : listed) remote[g.id] = &g;

    // Decided in full before anything is carried out, because the actions insert into and erase
    // from work.gists, which the loop below is still walking.
    std::vector<std::pair<SyncAction, std::string>> actions;
    for (const auto& [id, cached] : work.gists) {
        auto it = remote.find(id);
        actions.emplace_back(classify(cached, it == remote.end() ? nullptr : it->second), id);
    }
    for (const auto& g : listed)
        if (!work.gists.count(g.id)) actions.emplace_back(SyncAction::New, g.id);

    std::vector<SyncConflict> conflicts;
    for (const auto& [action, id] : actions) {
        switch (action) {
            case SyncAction::Unchanged:
                break;
            case SyncAction::KeptLocal:
                QLOG_WARN(kTarget, "Gist {} is gone from GitHub; keeping its unpushed edits", id);
                break;
            case SyncAction::Pull:
            case SyncAction::New: {
                // When the read fails, a cached gist keeps its old copy and remote time, so it
                // still counts as outdated at the next sync; a new one stays out of the cache and
                // is met as New again.
                auto full = client.get_gist(id);
                if (full)
                    work.gists[id] = cached_from_full(id, *full);
                else
                    QLOG_WARN(kTarget,
                              action == SyncAction::Pull ? "Failed to pull gist {}: {}"
                                                         : "Failed to fetch new gist {}: {}",
                              id, full.error().display());
                break;
            }
            case SyncAction::Push: {
                CachedGist& g = work.gists[id];
                auto pushed = push_if_unchanged(client, id, g);
                if (!pushed)
                    QLOG_WARN(kTarget, "Failed to push gist {}: {}", id, pushed.error().display());
                else if (*pushed == PushOutcome::Conflict)
                    add_conflicts(id, g, conflicts);
                break;
            }
            case SyncAction::Conflict:
                add_conflicts(id, work.gists[id], conflicts);
                break;
            case SyncAction::DeletedRemotely:
                work.gists.erase(id);
                break;
        }
    }

    // Set even when single gists failed above; their failures are only logged.
    work.last_synced = now_millis();
    store_cache(ctx.cache, std::move(work));
    save_cache_or_warn(ctx, kTarget);
    ctx.emit("gist:synced", nullptr);
    return conflicts;
}

// keep_local calls push directly, without the time check of push_if_unchanged, because overwriting
// GitHub's version is what was chosen. Any failure returns before store_cache, so the shared cache
// stays as it was.
GistStatus resolve_conflict(const GistContext& ctx, const std::string& gist_id, bool keep_local) {
    auto token = require_token(ctx.token);
    if (!token) return gist_fail(token.error());
    GistClient client(ctx.endpoints, *token);

    std::lock_guard sync(gist_sync_lock());
    GistCache work = copy_cache(ctx.cache);
    if (keep_local) {
        auto it = work.gists.find(gist_id);
        if (it == work.gists.end()) return gist_fail(GistError::message("Gist not found in cache"));
        if (auto pushed = push(client, gist_id, it->second); !pushed) return pushed;
    } else {
        auto full = client.get_gist(gist_id);
        if (!full) return gist_fail(full.error());
        work.gists[gist_id] = cached_from_full(gist_id, *full);
    }
    store_cache(ctx.cache, std::move(work));
    save_cache_or_warn(ctx, kTarget);
    return ok_unit;
}

}  // namespace quillet::services
