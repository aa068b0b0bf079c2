/*
 * Deletes a folder tree once a walk has found no visible non-Markdown file in it. delete_folder
 * tests the path, refuses the root by canonical form, runs the walk, and only then passes an entry
 * reached from the opened root to remove_entry, which empties a directory through remove_contents
 * before removing it. The walk goes by path and follows links, while the removal goes by
 * descriptor and does not.
 */
#include "services/workspace/delete_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "leaf/utf8.h"
#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/workspace/file_kinds.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {
namespace {

using Visited = std::set<std::pair<dev_t, ino_t>>;

// Appends to out as it recurses, keeping one directory stream open per level. The first directory
// that cannot be opened ends the whole walk with its error.
SvcStatus collect(const std::string& dir, std::vector<std::string>& out, Visited& visited) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return svc_fail_errno(errno);
    SvcStatus status = ok_unit;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name[0] == '.') continue;  // hidden entries (and "." / "..") are never counted
        std::string path = paths::join(dir, name);
        struct stat st;
        // A link whose target is missing fails stat, so it is judged by its name like a file.
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Marked before the descent: a link back to a directory already entered would
            // otherwise recurse without end.
            if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
            status = collect(path, out, visited);
            // Leaves the loop instead of returning, so the stream is still closed.
            if (!status) break;
            continue;
        }
        if (!is_markdown_file(name)) out.push_back(leaf::utf8::lossy(path));
    }
    ::closedir(d);
    return status;
}

// Removes everything inside the open directory fd (consumed). errno value or 0.
int remove_contents(int fd) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // Saved first, as close may overwrite errno.
        int err = errno;
        ::close(fd);
        return err;
    }
    int err = 0;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Unlike the check, this skips only "." and "..": a hidden entry left behind would make
        // the directory's own removal fail as not empty.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        struct stat st;
        if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Someone else removed it after it was listed, which is the result wanted.
            if (errno == ENOENT) continue;
            err = errno;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            // If a link has taken the directory's place since the fstatat, this open fails and
            // nothing behind the link is touched.
            int sub = ::openat(::dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                err = errno;
                break;
            }
            // sub is closed by the call whether it succeeds or not. An error stops every level
            // above; what was already removed stays removed.
            if ((err = remove_contents(sub))) break;
            if (::unlinkat(::dirfd(d), n, AT_REMOVEDIR) != 0) {
                err = errno;
                break;
            }
        } else if (::unlinkat(::dirfd(d), n, 0) != 0 && errno != ENOENT) {
            err = errno;
            break;
        }
    }
    ::closedir(d);
    return err;
}

// Removes the entry without following it when it is a link.
SvcStatus remove_entry(const Entry& entry) {
    const int pfd = entry.dir.get();
    const std::string& name = entry.name;
    EntryLock lock(entry);
    int err = 0;
    struct stat st;
    // Here a missing entry is an error, unlike below the folder, because the caller asked for this
    // one.
    if (::fstatat(pfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        err = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(pfd, name.c_str(), 0) != 0) err = errno;
    } else {
        int fd = ::openat(pfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
        } else if (!(err = remove_contents(fd))) {
            if (::unlinkat(pfd, name.c_str(), AT_REMOVEDIR) != 0) err = errno;
        }
    }
    if (err) return svc_fail_errno(err);
    return ok_unit;
}

}  // namespace

SvcResult<std::vector<std::string>> non_markdown_files(const std::string& dir) {
    std::vector<std::string> out;
    Visited visited;
    struct stat st;
    // The start directory is marked too, so a link below that leads back to it is not walked
    // again. If stat fails, collect still tries to open the directory and reports any failure.
    if (::stat(dir.c_str(), &st) == 0) visited.insert({st.st_dev, st.st_ino});
    if (auto s = collect(dir, out, visited); !s) return svc_fail(s.error());
    return out;
}

std::string non_markdown_files_message(const std::vector<std::string>& files) {
    std::string names;
    std::size_t shown = files.size() < 5 ? files.size() : 5;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) names += ", ";
        names += paths::file_name(files[i]).value_or(files[i]);
    }
    std::string text = "Folder contains non-markdown files: " + names;
    // Seven files give five names and " and 2 more".
    if (files.size() > 5) text += " and " + std::to_string(files.size() - 5) + " more";
    return text;
}

SvcStatus delete_folder(const std::optional<std::string>& folder, const std::string& dir) {
    if (!folder) return svc_fail(Error::of(Error::Kind::NoFolderOpen));
    if (auto s = reject_nul(dir); !s) return s;
    if (!paths::is_absolute(dir)) return svc_fail(Error::of(Error::Kind::PathNotAbsolute));
    if (!is_inside_root(dir, *folder)) return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
    struct stat st;
    // stat follows links, so a link to a directory passes here, and remove_entry later unlinks the
    // link alone.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return svc_fail(Error::message("Path is not a directory"));
    int err = 0;
    auto dir_real = canonical_path(dir, err);
    if (!dir_real) return svc_fail_errno(err);
    auto root_real = canonical_path(*folder, err);
    if (!root_real) return svc_fail_errno(err);
    // Canonical forms catch the root under another spelling: with root /w, the path /w/notes/..
    // also resolves to /w.
    if (*dir_real == *root_real) return svc_fail(Error::message("Cannot delete the root folder"));

    // For a link to a directory this lists the target's files, so they can block removal of the
    // link.
    auto found = non_markdown_files(dir);
    if (!found) return svc_fail(found.error());
    if (!found->empty()) return svc_fail(Error::message(non_markdown_files_message(*found)));

    // The entry to remove: the last plain name as written (a link stays a link); a path
    // ending in "." or ".." names a real directory, removed by its canonical form.
    auto root = WorkspaceRoot::open(*folder);
    if (!root) return svc_fail(root.error());
    auto name = paths::file_name(dir);
    auto parent = paths::parent(dir);
    auto entry = name && parent && !parent->empty() ? root->entry(dir) : root->entry(*dir_real);
    if (!entry) return svc_fail(entry.error());
    return remove_entry(*entry);
}

}  // namespace quillet::services
