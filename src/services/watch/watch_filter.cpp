/*
 * Sorts raw notifications into two answers: whether a rescan is due, and which note paths count as
 * modified. Both go through is_ignored and the name test, but relevance lets more through, since
 * directories matter to the tree and not to the modified set. The removed set is carried from one
 * call to the next, so a removal in one notification can be matched with a creation in a later
 * one.
 */
#include "services/watch/watch_filter.h"

#include <sys/stat.h>

#include "services/fs/path_util.h"
#include "services/workspace/file_kinds.h"

namespace quillet::services {
namespace {

bool passes_name(const std::string& name, const WatchFilters& f) {
    return is_markdown_file(name) || (f.show_plain_text && is_text_file(name));
}

}  // namespace

bool is_ignored(const std::string& path, const WatchFilters& f) {
    // Only the last name is tested for a leading dot; a hidden directory higher up counts only
    // when the excluded set names it.
    auto name = paths::file_name(path);
    if (name && !name->empty() && (*name)[0] == '.') return true;
    if (!f.excluded) return false;
    // Only what lies below the folder counts: the folder may itself sit under build/ or env/.
    std::string_view below(path);
    if (below.size() >= f.folder.size() && below.substr(0, f.folder.size()) == f.folder)
        below.remove_prefix(f.folder.size());
    for (auto c : paths::components(below)) {
        if (c == "/" || c == "..") continue;
        if (f.excluded->count(std::string(c))) return true;
    }
    return false;
}

bool is_relevant(const Notification& n, const std::string& path, const WatchFilters& f) {
    if (n.overflow) return true;
    if (is_ignored(path, f)) return false;
    // These pass whatever the name: after a removal, stat can no longer tell whether the path was
    // a directory.
    if (n.kind == Notification::Kind::Create || n.kind == Notification::Kind::Remove ||
        n.name_change)
        return true;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    auto name = paths::file_name(path);
    return name && passes_name(*name, f);
}

bool any_relevant(const Notification& n, const WatchFilters& f) {
    for (const auto& p : n.paths)
        if (is_relevant(n, p, f)) return true;
    // An overflow may come without paths, and then the loop never runs.
    return n.overflow;
}

void collect_modified_paths(const Notification& n, const WatchFilters& f, ModifiedSet& set,
                            RemovedPaths& removed) {
    using K = Notification::Kind;
    if (n.kind == K::Other) return;
    for (std::size_t i = 0; i < n.paths.size(); ++i) {
        const std::string& p = n.paths[i];
        auto name = paths::file_name(p);
        if (!name || is_ignored(p, f) || !passes_name(*name, f)) continue;
        if (n.kind == K::Modify) set.insert(p);
        // Of a rename pair the first path is the old name; a lone one moved in or out.
        struct stat st;
        // For the pair a.md, b.md only a.md is gone.
        const bool gone =
            n.kind == K::Remove ||
            (n.name_change && (n.paths.size() == 1 ? ::lstat(p.c_str(), &st) != 0 : i == 0));
        // A path not gone leaves the removed set whatever the kind, since the erase runs first in
        // the condition; only a Create then marks it modified.
        if (gone) {
            if (removed.paths.size() >= RemovedPaths::kLimit) removed.paths.clear();
            removed.paths.insert(p);
        } else if (removed.paths.erase(p) && n.kind == K::Create &&
                   !(::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
            set.insert(p);  // deleted and created again: another file now stands there
        }
    }
}

}  // namespace quillet::services
