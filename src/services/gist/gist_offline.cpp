/*
 * Lists, reads and edits gists in the cached copy without a network request, and holds the save
 * helpers shared with the other commands. The readers do their work within one access to the slot
 * and hand out copies, so nothing they return points into the cache. The edit changes the slot
 * first and then saves, with gist_sync_lock() held across both steps.
 */
#include "services/gist/gist_offline.h"

#include "common/log.h"

namespace quillet::services {

Status<std::string> save_cache(const GistContext& ctx) {
    if (ctx.cache_path.empty()) return make_err(ctx.cache_path_error);
    return save_gist_cache(ctx.cache, ctx.cache_path);
}

void save_cache_or_warn(const GistContext& ctx, std::string_view target) {
    auto saved = save_cache(ctx);
    if (!saved) QLOG_WARN(target, "Failed to save the gist cache: {}", saved.error());
}

namespace {

// One entry in either JSON flavour: the ordered one keeps the record's key order, the plain
// one is what an answer becomes anyway and is cheaper to build.
template <class J>
J list_entry(const CachedGist& gist) {
    J files = J::array();
    // The JSON type has no reserve() of its own, so the array inside it is reached directly. The
    // word `template` is required because the type of `files` depends on J.
    files.template get_ref<typename J::array_t&>().reserve(gist.files.size());
    for (const auto& [name, f] : gist.files) {
        J info = J::object();
        info["filename"] = f.filename;
        info["size"] = f.size;
        files.push_back(std::move(info));
    }
    J e = J::object();
    e["id"] = gist.id;
    e["description"] = gist.description;
    e["public"] = gist.is_public;
    e["fileCount"] = static_cast<std::uint64_t>(gist.files.size());
    e["files"] = std::move(files);
    e["updatedAt"] = gist.remote_updated_at;
    // gist_write_file also sets local_updated_at, so this time moves with a local edit too.
    e["syncedAt"] = gist.local_updated_at;
    return e;
}

}  // namespace

nlohmann::ordered_json list_entry_from_cached(const CachedGist& gist) {
    return list_entry<nlohmann::ordered_json>(gist);
}

nlohmann::json gist_list(const GistContext& ctx) {
    return ctx.cache.with([](const std::shared_ptr<GistCache>& c) {
        auto out = nlohmann::json::array();
        // A slot not loaded yet gives an empty list, whereas gist_read_file and gist_write_file
        // report an error for it.
        if (!c) return out;
        out.get_ref<nlohmann::json::array_t&>().reserve(c->gists.size());
        for (const auto& [id, g] : c->gists) out.push_back(list_entry<nlohmann::json>(g));
        return out;
    });
}

GistResult<std::string> gist_read_file(const GistContext& ctx, const std::string& gist_id,
                                       const std::string& filename) {
    return ctx.cache.with([&](const std::shared_ptr<GistCache>& c) -> GistResult<std::string> {
        if (!c) return gist_fail(GistError::message("No gist cache"));
        auto g = c->gists.find(gist_id);
        if (g == c->gists.end()) return gist_fail(GistError::message("Gist not found in cache"));
        auto f = g->second.files.find(filename);
        if (f == g->second.files.end())
            return gist_fail(GistError::message("File not found in gist"));
        // The content is copied into the result while the slot is still locked, so a later edit
        // cannot change it.
        return f->second.content;
    });
}

GistStatus gist_write_file(const GistContext& ctx, const std::string& gist_id,
                           const std::string& filename, const std::string& content) {
    std::lock_guard sync(gist_sync_lock());
    auto changed = ctx.cache.with([&](std::shared_ptr<GistCache>& c) -> GistStatus {
        if (!c) return gist_fail(GistError::message("No gist cache"));
        auto g = c->gists.find(gist_id);
        if (g == c->gists.end()) return gist_fail(GistError::message("Gist not found in cache"));
        auto f = g->second.files.find(filename);
        // Saving over a cut file would lose the part that was never received: with 1000 bytes of
        // content and a size of 3000 the edit is refused. A name not yet in the gist passes and
        // becomes a new file.
        if (f != g->second.files.end() && is_truncated(f->second))
            return gist_fail(GistError::message(
                "This file is too large to edit here: GitHub sent only part of it"));
        // The size is set to the new byte length, so is_truncated() is false for an edited file.
        g->second.files[filename] = CachedGistFile{filename, content, content.size()};
        g->second.dirty = true;
        g->second.local_updated_at = now_millis();
        return ok_unit;
    });
    // A refused edit has changed nothing, so it returns before the save.
    if (!changed) return changed;
    // The cache file is the only durable copy of the edit: say so when it was not written.
    auto saved = save_cache(ctx);
    // The edit stays in the slot, marked dirty, even when this error is returned; a later
    // successful save writes it as well.
    if (!saved) return gist_fail(GistError::io(saved.error()));
    return ok_unit;
}

}  // namespace quillet::services
