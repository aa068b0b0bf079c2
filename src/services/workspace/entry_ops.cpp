/*
 * Creates, renames and deletes workspace entries. The operations test the path text first, then
 * resolve it to an open parent directory and a last name, and make the system call relative to
 * that descriptor. The existence tests by path only give an early answer; the exclusive system
 * call decides, and its EEXIST is turned into the same message. Every use of *folder relies on
 * guard_path having refused an absent folder.
 */
#include "services/workspace/entry_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {

// Any lstat failure answers false, not just a missing entry; callers go on to a system call that
// reports its own error.
bool entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

int rename_noreplace(const std::string& from, const std::string& to) {
    // AT_FDCWD resolves relative paths against the working directory; absolute paths ignore it.
    return rename_noreplace_at(AT_FDCWD, from, AT_FDCWD, to);
}

int rename_noreplace_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    // EINVAL also comes from moving a directory into itself; the plain rename below then fails
    // with it again.
    if (err != EINVAL && err != ENOSYS) return err;
    // File systems without RENAME_NOREPLACE: check, then rename (the gap is small).
    struct stat st;
    // When this fails for a reason other than a missing target, renameat still runs and its error
    // is the one returned.
    if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0) return 0;
    return errno;
}

// The root is closed on return, so the Entry must hold its own directory descriptor and not lean
// on the root.
SvcResult<Entry> workspace_entry(const std::string& folder, const std::string& path) {
    auto root = WorkspaceRoot::open(folder);
    if (!root) return svc_fail(root.error());
    return root->entry(path);
}

SvcResult<std::string> create_file(const std::optional<std::string>& folder, const std::string& dir,
                                   const std::string& name) {
    if (auto s = reject_nul(dir); !s) return svc_fail(s.error());
    if (auto s = reject_nul(name); !s) return svc_fail(s.error());
    if (auto s = guard_path(dir, folder); !s) return svc_fail(s.error());
    bool has_ext = name.size() >= 3 && name.compare(name.size() - 3, 3, ".md") == 0;
    std::string path = paths::join(dir, has_ext ? name : name + ".md");
    // The name may contain slashes or "..", so passing the guard for dir says nothing about the
    // joined path.
    if (auto s = guard_path(path, folder); !s) return svc_fail(s.error());
    if (entry_exists(path)) return svc_fail(Error::message(kAlreadyExists));
    auto entry = workspace_entry(*folder, path);
    if (!entry) return svc_fail(entry.error());
    // O_EXCL catches an entry that appeared after the test above, even a dangling link. The umask
    // narrows 0666.
    int fd = ::openat(entry->dir.get(), entry->name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return svc_fail(Error::message(kAlreadyExists));
        return svc_fail_errno(errno);
    }
    ::close(fd);
    return path;
}

SvcResult<std::string> create_folder(const std::optional<std::string>& folder,
                                     const std::string& dir, const std::string& name) {
    if (auto s = reject_nul(dir); !s) return svc_fail(s.error());
    if (auto s = reject_nul(name); !s) return svc_fail(s.error());
    if (auto s = guard_path(dir, folder); !s) return svc_fail(s.error());
    if (name.empty()) return svc_fail(Error::message("Folder name cannot be empty"));
    // This also refuses "." and "..", which would name an existing directory.
    if (name[0] == '.') return svc_fail(Error::message("Folder name cannot start with a dot"));
    // Without a slash in the name, the new folder can only stand directly in dir.
    if (name.find_first_of("/\\:") != std::string::npos)
        return svc_fail(Error::message("Folder name contains invalid characters"));
    std::string path = paths::join(dir, name);
    if (entry_exists(path)) return svc_fail(Error::message(kAlreadyExists));
    if (auto s = guard_path(path, folder); !s) return svc_fail(s.error());
    auto entry = workspace_entry(*folder, path);
    if (!entry) return svc_fail(entry.error());
    if (::mkdirat(entry->dir.get(), entry->name.c_str(), 0777) != 0) {
        if (errno == EEXIST) return svc_fail(Error::message(kAlreadyExists));
        return svc_fail_errno(errno);
    }
    return path;
}

SvcResult<std::string> rename_file(const std::optional<std::string>& folder,
                                   const std::string& old_path, const std::string& new_name) {
    if (auto s = reject_nul(old_path); !s) return svc_fail(s.error());
    if (auto s = reject_nul(new_name); !s) return svc_fail(s.error());
    if (auto s = guard_path(old_path, folder); !s) return svc_fail(s.error());
    auto parent = paths::parent(old_path);
    if (!parent) return svc_fail(Error::message("Invalid path"));
    std::string path = paths::join(*parent, new_name);
    // new_name is not held to a plain name, so the joined path is tested again instead of trusting
    // the guard on old_path.
    if (!paths::is_absolute(path)) return svc_fail(Error::of(Error::Kind::PathNotAbsolute));
    if (!is_inside_root(path, *folder)) return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
    // Must come before the existence test, which would find the entry itself and answer that it
    // already exists.
    if (path == old_path) {
        // Same name: nothing moves; the entry must still be there.
        if (!entry_exists(old_path)) return svc_fail_errno(ENOENT);
        return path;
    }
    if (entry_exists(path)) return svc_fail(Error::message(kAlreadyExists));
    auto pair = entry_pair(*folder, old_path, path);
    if (!pair) return svc_fail(pair.error());
    const Entry* from = &pair->from;
    const Entry* to = &pair->to;
    // One lock object takes both entries and holds them until return, so the rename runs under
    // both.
    EntryLock lock(*from, *to);
    if (int err = rename_noreplace_at(from->dir.get(), from->name, to->dir.get(), to->name)) {
        if (err == EEXIST) return svc_fail(Error::message(kAlreadyExists));
        return svc_fail_errno(err);
    }
    return path;
}

SvcStatus delete_file(const std::optional<std::string>& folder, const std::string& path) {
    if (auto s = reject_nul(path); !s) return s;
    if (auto s = guard_path(path, folder); !s) return s;
    auto entry = workspace_entry(*folder, path);
    if (!entry) return svc_fail(entry.error());
    EntryLock lock(*entry);
    // With flags 0 this removes a file or the link itself; a directory makes it fail.
    if (::unlinkat(entry->dir.get(), entry->name.c_str(), 0) != 0) return svc_fail_errno(errno);
    return ok_unit;
}

}  // namespace quillet::services
