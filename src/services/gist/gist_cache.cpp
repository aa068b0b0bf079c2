/*
 * Turns the gist cache into JSON text and back, and moves it between the shared slot and its file.
 * Loading reads a limited number of bytes and parses them strictly; a file that fails either step
 * is renamed out of the way, or its path is recorded as held when the rename fails. Saving copies
 * the cache out of the slot, refuses held paths and oversized text, then writes atomically. The
 * held paths live only in this process's memory, so a path must be loaded before it is first saved
 * for that protection to work.
 */
#include "services/gist/gist_cache.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "common/json_record.h"
#include "common/log.h"
#include "services/fs/safe_io.h"
#include "services/state/app_data_dir.h"
#include "services/state/json_file.h"

namespace quillet::services {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
template <class T>
using R = Result<T, std::string>;

constexpr const char* kTarget = "quillet::services::gist_cache";

// Reads the record's fields by name: each required, each at most once (the strict parser
// has already refused keys given twice); unknown keys are skipped.
template <class F>
R<Unit> read_fields(const json& v, std::string_view record_name,
                    std::initializer_list<std::string_view> names, F&& each) {
    if (!v.is_object()) return make_err(invalid_type(v, "struct " + std::string(record_name)));
    for (auto name : names) {
        auto it = v.find(std::string(name));
        if (it == v.end()) return make_err("missing field `" + std::string(name) + "`");
        // The first missing or refused field ends the walk, in the order of `names`. Earlier
        // fields may already be filled by then, so the callers drop their half-read record on an
        // error.
        auto r = each(name, *it);
        if (!r) return make_err(r.error());
    }
    return ok_unit;
}

R<CachedGistFile> read_file(const json& v) {
    CachedGistFile f;
    auto r = read_fields(v, "CachedGistFile", {"filename", "content", "size"},
                         [&](std::string_view k, const json& x) -> R<Unit> {
                             // The size is taken as stored and not compared with the length of
                             // `content`: a content shorter than its size is how is_truncated()
                             // recognises a cut file after a restart.
                             if (k == "size") {
                                 auto n = record::read_u64(x);
                                 if (!n) return make_err(n.error());
                                 f.size = *n;
                                 return ok_unit;
                             }
                             auto s = record::read_string(x);
                             if (!s) return make_err(s.error());
                             (k == "filename" ? f.filename : f.content) = std::move(s).value();
                             return ok_unit;
                         });
    if (!r) return make_err(r.error());
    return f;
}

R<CachedGist> read_gist(const json& v) {
    CachedGist g;
    auto r = read_fields(
        v, "CachedGist",
        {"id", "description", "public", "files", "remoteUpdatedAt", "localUpdatedAt", "dirty"},
        [&](std::string_view k, const json& x) -> R<Unit> {
            if (k == "id" || k == "description") {
                auto s = record::read_string(x);
                if (!s) return make_err(s.error());
                (k == "id" ? g.id : g.description) = std::move(s).value();
            } else if (k == "public" || k == "dirty") {
                auto b = record::read_bool(x);
                if (!b) return make_err(b.error());
                (k == "public" ? g.is_public : g.dirty) = *b;
            } else if (k == "files") {
                if (!x.is_object()) return make_err(invalid_type(x, "a map"));
                for (const auto& [name, fv] : x.items()) {
                    auto f = read_file(fv);
                    if (!f) return make_err(f.error());
                    // The key is the member's name, not the `filename` inside the record; nothing
                    // here requires the two to agree.
                    g.files[name] = std::move(f).value();
                }
            } else {
                // Only remoteUpdatedAt and localUpdatedAt get this far. A name added to the list
                // above needs its own branch, or it would be read as a number into
                // local_updated_at.
                auto n = record::read_number(x);
                if (!n) return make_err(n.error());
                (k == "remoteUpdatedAt" ? g.remote_updated_at : g.local_updated_at) = *n;
            }
            return ok_unit;
        });
    if (!r) return make_err(r.error());
    return g;
}

ojson file_json(const CachedGistFile& f) {
    ojson o = ojson::object();
    o["filename"] = f.filename;
    o["content"] = f.content;
    o["size"] = f.size;
    return o;
}

// ordered_json writes members in the order they were inserted, so the order of these assignments
// is the order in the file. The files themselves come sorted by name, because g.files is a
// std::map.
ojson gist_json(const CachedGist& g) {
    ojson files = ojson::object();
    for (const auto& [name, f] : g.files) files[name] = file_json(f);
    ojson o = ojson::object();
    o["id"] = g.id;
    o["description"] = g.description;
    o["public"] = g.is_public;
    o["files"] = std::move(files);
    o["remoteUpdatedAt"] = g.remote_updated_at;
    o["localUpdatedAt"] = g.local_updated_at;
    o["dirty"] = g.dirty;
    return o;
}

// Held from the snapshot to the end of the write, so that a slow save cannot put an older snapshot
// over a newer one.
std::mutex& save_lock() {
    static std::mutex m;
    return m;
}

// Cache files that could be neither read nor moved aside: nothing is saved over them.
Guarded<std::set<std::string>>& held_files() {
    static Guarded<std::set<std::string>> held;
    return held;
}

std::string too_large_text() {
    // Shifting right by 20 bits turns bytes into MiB: 256 << 20 bytes gives 256.
    return "The gist cache is larger than " + std::to_string(kMaxGistCacheBytes >> 20) + " MiB";
}

// Renames a cache file that cannot be loaded to "<path>.unreadable-<ms>", so that the next
// save cannot overwrite the edits it may hold.
void set_aside(const std::string& path, const std::string& why) {
    // The time is made an integer first, since std::to_string would give a double six decimals:
    // 1700000000000 ms yields "<path>.unreadable-1700000000000".
    std::string aside =
        path + ".unreadable-" + std::to_string(static_cast<long long>(now_millis()));
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        QLOG_WARN(kTarget, "The gist cache could not be read ({}); moved it to {}", why, aside);
        return;
    }
    // Copied at once, because the insertion below may change errno before the text is made from
    // it.
    const int err = errno;
    held_files().with([&](std::set<std::string>& held) { held.insert(path); });
    QLOG_WARN(kTarget,
              "The gist cache could not be read ({}) nor moved aside ({}); it is left as it is "
              "and nothing is saved over it",
              why, os_error_text(err));
}

}  // namespace

std::string gist_cache_text(const GistCache& cache) {
    ojson gists = ojson::object();
    for (const auto& [id, g] : cache.gists) gists[id] = gist_json(g);
    ojson root = ojson::object();
    root["gists"] = std::move(gists);
    // An absent time is written as null; the parser treats null and a missing member alike.
    root["lastSynced"] = cache.last_synced ? ojson(*cache.last_synced) : ojson(nullptr);
    return pretty_json(root);
}

Result<GistCache, std::string> parse_gist_cache(std::string_view text) {
    auto v = parse_strict(text);
    if (!v) return make_err(v.error());
    if (!v->is_object()) return make_err(invalid_type(*v, "struct GistCache"));
    GistCache cache;
    auto gists = v->find("gists");
    if (gists == v->end()) return make_err(std::string("missing field `gists`"));
    if (!gists->is_object()) return make_err(invalid_type(*gists, "a map"));
    for (const auto& [id, gv] : gists->items()) {
        auto g = read_gist(gv);
        // One unreadable gist refuses the whole text. Skipping it instead would let the next save
        // drop it from the file for good.
        if (!g) return make_err(g.error());
        cache.gists[id] = std::move(g).value();
    }
    auto last = v->find("lastSynced");
    if (last != v->end() && !last->is_null()) {
        auto n = record::read_number(*last);
        if (!n) return make_err(n.error());
        cache.last_synced = *n;
    }
    return cache;
}

Result<std::string, std::string> gist_cache_path() {
    auto dir = app_data_dir();
    if (!dir) return make_err(dir.error());
    return *dir + "/gists-cache.json";
}

Status<std::string> save_gist_cache(const CacheSlot& slot, const std::string& path) {
    std::lock_guard lock(save_lock());
    // A full copy made while the slot is locked: the slow work below then reads a cache that no
    // other thread can change, and readers of the slot do not wait for the disk.
    std::shared_ptr<const GistCache> snapshot =
        slot.with([](const std::shared_ptr<GistCache>& c) -> std::shared_ptr<const GistCache> {
            return c ? std::make_shared<const GistCache>(*c) : nullptr;
        });
    if (!snapshot) return ok_unit;
    // Nothing takes a path out of this set again, so the refusal lasts until the process ends.
    if (held_files().with([&](const std::set<std::string>& held) { return held.count(path) > 0; }))
        return make_err(
            std::string("The gist cache file could not be read at start-up and is kept as it is"));
    std::string text = gist_cache_text(*snapshot);
    // A text of exactly the limit is still written. The test comes before the write, so a refused
    // save leaves the existing file as it was.
    if (text.size() > kMaxGistCacheBytes) return make_err(too_large_text() + " and was not saved");
    return write_text_atomic(path, text, 0600);
}

GistCache load_gist_cache(const std::string& path) {
    auto bytes = read_regular_file(path, kMaxGistCacheBytes);
    // ENOENT and ENOTDIR both mean that no file exists at this path, so there is nothing to keep.
    // With other errors a file may be there, and it goes to set_aside() below.
    if (!bytes && bytes.error().kind == Error::Kind::Io &&
        (bytes.error().os_error == ENOENT || bytes.error().os_error == ENOTDIR)) {
        QLOG_DEBUG(kTarget, "No gist cache file found, using empty cache");
        return {};
    }
    std::string why;
    if (!bytes) {
        const Error& e = bytes.error();
        why = e.kind == Error::Kind::FileTooLarge ? too_large_text()
              : e.os_error != 0                   ? os_error_text(e.os_error)
                                                  : e.text;
    } else {
        auto cache = parse_gist_cache(*bytes);
        if (cache) return std::move(cache).value();
        why = cache.error();
    }
    // It may still hold edits that exist nowhere else: keep it.
    set_aside(path, why);
    return {};
}

std::mutex& gist_sync_lock() {
    static std::mutex m;
    return m;
}

// duration_cast cuts towards zero, which rounds up for times before the epoch. At -1.5 ms the cast
// gives -1, converting back does not match, and the result becomes -2; exactly -2 ms matches and
// stays -2.
double now_millis() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    if (since.count() < 0 &&
        std::chrono::duration_cast<decltype(since)>(std::chrono::milliseconds(ms)) != since)
        --ms;  // round down before the epoch too
    return static_cast<double>(ms);
}

// The caller gets its own copy, and changes to it reach the slot only through store_cache().
// gist_sync_lock() has to be held from the copy to the store, or a change made in between is
// overwritten.
GistCache copy_cache(CacheSlot& slot) {
    return slot.with([](std::shared_ptr<GistCache>& c) {
        if (!c) c = std::make_shared<GistCache>();
        return *c;
    });
}

void store_cache(CacheSlot& slot, GistCache cache) {
    auto next = std::make_shared<GistCache>(std::move(cache));
    // After the swap `next` holds the former cache, so its release happens when this function
    // returns and not while the slot is locked.
    slot.with([&](std::shared_ptr<GistCache>& c) { c.swap(next); });
}

}  // namespace quillet::services
