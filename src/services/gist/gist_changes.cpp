/*
 * Makes cache records from GitHub's answers and carries out the creation and deletion of gists.
 * Both commands copy the token, send the request, and only after GitHub has accepted it take
 * gist_sync_lock(), change the slot and save. A failed request therefore leaves the cache
 * untouched, while a failed save is only logged and the command still succeeds.
 */
#include "services/gist/gist_changes.h"

#include "services/gist/gist_client.h"
#include "services/gist/gist_offline.h"

namespace quillet::services {
namespace {
constexpr const char* kTarget = "quillet::services::gist_cache";
}

CachedGist cached_from_full(const std::string& id, const GitHubGistFull& full) {
    CachedGist g;
    g.id = id;
    g.description = full.description.value_or("");
    g.is_public = full.is_public;
    // A file that came without content is stored empty but keeps its size, so is_truncated() holds
    // for it when the size is above 0 and gist_write_file refuses to edit it.
    for (const auto& [key, f] : full.files)
        g.files[key] = CachedGistFile{f.filename, f.content.value_or(""), f.size};
    g.remote_updated_at = g.local_updated_at = rfc3339_millis(full.updated_at);
    g.dirty = false;
    return g;
}

std::string initial_gist_content(const std::string& filename, const std::string& content) {
    if (!content.empty()) return content;
    std::string title = filename;
    auto dot = title.rfind('.');
    // Only the last extension goes, and a leading dot is part of the name: "notes.tar.gz" gives "#
    // notes.tar", ".bashrc" gives "# .bashrc".
    if (dot != std::string::npos && dot > 0) title.resize(dot);
    if (title.empty()) title = "Untitled";
    return "# " + title + "\n";
}

GistResult<nlohmann::ordered_json> gist_create(const GistContext& ctx,
                                               const std::string& description, bool is_public,
                                               const std::string& filename,
                                               const std::string& content) {
    auto token = require_token(ctx.token);
    if (!token) return gist_fail(token.error());
    GistClient client(ctx.endpoints, *token);
    const std::string body = initial_gist_content(filename, content);
    auto made = client.create_gist(description, is_public, filename, body);
    if (!made) return gist_fail(made.error());

    CachedGist g;
    g.id = made->id;
    g.description = made->description.value_or("");
    g.is_public = made->is_public;
    // One file was sent, so the first file of the answer is taken for its size. An answer without
    // files gives 0, which never counts as truncated.
    std::uint64_t size = made->files.empty() ? 0 : made->files.begin()->second.size;
    g.files[filename] = CachedGistFile{filename, body, size};
    // GitHub's own time, so that the first synchronisation finds the gist unchanged.
    g.remote_updated_at = g.local_updated_at = rfc3339_millis(made->updated_at);
    auto entry = list_entry_from_cached(g);

    std::lock_guard sync(gist_sync_lock());
    ctx.cache.with([&](std::shared_ptr<GistCache>& c) {
        if (!c) c = std::make_shared<GistCache>();
        c->gists[g.id] = g;
    });
    save_cache_or_warn(ctx, kTarget);
    return entry;
}

GistStatus gist_delete(const GistContext& ctx, const std::string& gist_id) {
    auto token = require_token(ctx.token);
    if (!token) return gist_fail(token.error());
    GistClient client(ctx.endpoints, *token);
    if (auto gone = client.delete_gist(gist_id); !gone) return gone;
    std::lock_guard sync(gist_sync_lock());
    ctx.cache.with([&](std::shared_ptr<GistCache>& c) {
        // An empty slot stays empty here, unlike in gist_create, and erasing an id that is not
        // cached does nothing.
        if (c) c->gists.erase(gist_id);
    });
    save_cache_or_warn(ctx, kTarget);
    return ok_unit;
}

}  // namespace quillet::services
