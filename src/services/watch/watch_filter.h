// The folder watcher's rules for one notification: whether it makes a rescan due
// (relevance) and which Markdown (and shown plain-text) paths it marks as modified: changed
// contents, attributes or names, and a path removed (or moved away) and then created again
// as a file or link (as when a note is replaced by a link; a folder in its place is not).
// Excluded names are tested only on the components below the watched folder, never on
// the folder's own path. Pure apart from one stat (relevance of directories).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "services/workspace/file_tree.h"

namespace quillet::services {

struct Notification {
    enum class Kind { Create, Remove, Modify, Other };
    Kind kind = Kind::Other;
    bool name_change = false;        // Modify of the name (a rename, paired or not)
    bool overflow = false;           // events were lost: a rescan is due
    std::vector<std::string> paths;  // absolute, under the watched folder's path text
};

struct WatchFilters {
    std::string folder;  // the watched folder's path text
    ExcludedDirs excluded;
    bool show_plain_text = false;
};

// Hidden last name, or an excluded name among the components below the folder.
bool is_ignored(const std::string& path, const WatchFilters& filters);

bool is_relevant(const Notification& n, const std::string& path, const WatchFilters& filters);
bool any_relevant(const Notification& n, const WatchFilters& filters);

using ModifiedSet = std::set<std::string>;

// The Markdown/plain-text paths seen removed or moved away and not created since. Held for
// the watcher's life; past kLimit paths it starts afresh (a mass deletion).
struct RemovedPaths {
    static constexpr std::size_t kLimit = 10'000;
    std::set<std::string> paths;
};

// Adds the Markdown/plain-text paths a notification marks as modified.
void collect_modified_paths(const Notification& n, const WatchFilters& filters, ModifiedSet& set,
                            RemovedPaths& removed);

}  // namespace quillet::services
