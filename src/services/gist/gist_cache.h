// The offline copy of the user's gists: its records, the file "gists-cache.json" (exact
// pretty form, times as floats with ".0"), the reader's rules, the save and the load, and
// the two process-wide locks.
//
// Lock order: gist_sync_lock(), then the save lock inside save_gist_cache, then the
// AppState cache mutex. The cache mutex is held only for a copy or one change, never across
// a save or a network wait. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/guarded.h"
#include "common/result.h"

namespace quillet::services {

struct CachedGistFile {
    std::string filename;
    std::string content;
    std::uint64_t size = 0;
    bool operator==(const CachedGistFile&) const = default;
};

struct CachedGist {
    std::string id;
    std::string description;
    bool is_public = false;
    std::map<std::string, CachedGistFile> files;
    double remote_updated_at = 0.0;
    double local_updated_at = 0.0;
    bool dirty = false;
    bool operator==(const CachedGist&) const = default;
};

struct GistCache {
    std::map<std::string, CachedGist> gists;
    std::optional<double> last_synced;
    bool operator==(const GistCache&) const = default;
};

// Absent (nullptr) only until start-up has loaded the cache.
using CacheSlot = Guarded<std::shared_ptr<GistCache>>;

// True when the cached file was cut by GitHub (its content shorter than its size): such a
// file is never pushed back.
inline bool is_truncated(const CachedGistFile& f) {
    return f.content.size() < f.size;
}

// The file text: two-space indentation, no trailing line break.
std::string gist_cache_text(const GistCache& cache);
// Reads the file text under the reader's rules; the error is the JSON reader's text.
Result<GistCache, std::string> parse_gist_cache(std::string_view text);

// "<data dir>/gists-cache.json", or the reason there is no data directory.
Result<std::string, std::string> gist_cache_path();

// The largest cache file written and read back: the writer refuses a larger cache, so the
// reader takes whatever the writer wrote.
inline constexpr std::uint64_t kMaxGistCacheBytes = 256ull << 20;

// Writes the cache held in `slot` at the moment of the save (mode 0600, temp file, fsync,
// rename). Saves never overlap. Nothing to do when the slot is empty. Error: the OS text,
// or why the cache is not written (larger than kMaxGistCacheBytes; a file that start-up
// could neither read nor move aside, which is never overwritten).
Status<std::string> save_gist_cache(const CacheSlot& slot, const std::string& path);

// The cache in the file, else an empty one. A file that exists but cannot be read or parsed
// is moved aside to "gists-cache.json.unreadable-{ms}" with a warning, so that its edits
// survive; when even that fails, saves to `path` are refused from then on.
GistCache load_gist_cache(const std::string& path);

// Held by every command that changes the cache around its change and save; held by the
// synchronisation and the conflict resolution from their copy until their save.
std::mutex& gist_sync_lock();

// Wall-clock milliseconds since the Unix epoch, rounded down, as a float.
double now_millis();

// Copies the cache out of the slot (an empty one when absent, which is then stored).
GistCache copy_cache(CacheSlot& slot);
// Puts a whole cache into the slot.
void store_cache(CacheSlot& slot, GistCache cache);

}  // namespace quillet::services
