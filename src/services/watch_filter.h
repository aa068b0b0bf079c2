// The folder watcher's rules for one notification: whether it makes a rescan due
// (relevance) and which Markdown (and shown plain-text) paths it marks as modified.
// Excluded names are tested only on the components below the watched folder, never on
// the folder's own path. Pure apart from one stat (relevance of directories).
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/file_tree.h"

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

using ModifiedSet = std::map<std::string, std::chrono::steady_clock::time_point>;

// Adds the Markdown/plain-text paths of a Modify notification, stamped `now`.
void collect_modified_paths(const Notification& n, const WatchFilters& filters, ModifiedSet& set,
                            std::chrono::steady_clock::time_point now);

}  // namespace quillet::services
