/*
 * Moves an entry into another folder of the workspace under its own name. move_file checks the
 * paths, settles what happens when the target exists, then renames under a lock on both entries.
 * Only when the rename reports different file systems does copy_then_remove take over, copying to
 * a temporary sibling of the target, renaming that into place and removing the source last.
 */
#include "services/workspace/move_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"
#include "services/workspace/entry_ops.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {
namespace {

SvcStatus check_path(const std::string& path, const std::string& folder) {
    if (!paths::is_absolute(path)) return svc_fail(Error::of(Error::Kind::PathNotAbsolute));
    if (!is_inside_root(path, folder)) return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
    return ok_unit;
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// stat follows links, so a link and the file it leads to count as one. The lstat round compares
// the entries themselves and still works for dangling links, where stat fails.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && same_inode(sa, sb))
        return true;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && same_inode(sa, sb);
}

// Answers 0 at the end of the input, otherwise the errno of the failed read or write. A read
// broken off by a signal took nothing and is repeated.
int copy_fd(int in, int out) {
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (int err = write_all(out, std::string_view(buf, static_cast<std::size_t>(n))))
            return err;
    }
}

}  // namespace

// Until the rename the target's name keeps what it had, and the source is removed only once the
// copy is in place. A failure before that leaves the source whole; if only the removal fails, the
// error is returned with both files present.
SvcStatus copy_then_remove(const Entry& source, const Entry& target, bool overwrite) {
    // O_NONBLOCK keeps the open from hanging on a FIFO before the file type is tested below;
    // O_NOFOLLOW makes a symbolic link fail here instead of copying what it leads to.
    UniqueFd in(::openat(source.dir.get(), source.name.c_str(),
                         O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!in) return svc_fail_errno(errno);
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return svc_fail_errno(errno);
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return svc_fail_errno(EISDIR);
        return svc_fail(Error::io_text(kNotRegularFile));
    }
    const int dir = target.dir.get();
    std::string tmp;
    UniqueFd out;
    // Only a taken name is worth another try. Mode 0600 keeps the unfinished copy private to its
    // owner until the source's mode is set.
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        tmp = temporary_sibling_name();
        out.reset(
            ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!out && errno != EEXIST) break;
    }
    if (!out) return svc_fail_errno(errno);
    int err = copy_fd(in.get(), out.get());
    in.reset();
    // fchmod is not subject to the umask, unlike the mode given to openat. The mask drops the file
    // type bits: 0100644 becomes 0644.
    if (!err && ::fchmod(out.get(), st.st_mode & 07777) != 0) err = errno;
    // The data is flushed before the rename, so that after a crash the target's name does not
    // stand for content that was not yet stored.
    if (!err && ::fsync(out.get()) != 0) err = errno;
    // release hands the descriptor over, so that close runs once and its error can be seen.
    if (::close(out.release()) != 0 && !err) err = errno;
    // Without overwrite the rename itself refuses an existing target, which also covers one that
    // appeared during the copying.
    if (!err)
        err = overwrite ? (::renameat(dir, tmp.c_str(), dir, target.name.c_str()) == 0 ? 0 : errno)
                        : rename_noreplace_at(dir, tmp, dir, target.name);
    if (err) {
        ::unlinkat(dir, tmp.c_str(), 0);
        if (err == EEXIST && !overwrite) return svc_fail(Error::message(kTargetExists));
        return svc_fail_errno(err);
    }
    if (::unlinkat(source.dir.get(), source.name.c_str(), 0) != 0) return svc_fail_errno(errno);
    return ok_unit;
}

SvcStatus copy_then_remove(const std::string& source, const std::string& target, bool overwrite) {
    auto entry_at = [](const std::string& path) -> SvcResult<Entry> {
        auto name = paths::file_name(path);
        auto parent = paths::parent(path);
        if (!name || !parent) return svc_fail_errno(EINVAL);
        // O_PATH is enough here, since the folder descriptor serves only as the base of the calls
        // ending in "at".
        UniqueFd dir(::open(parent->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir) return svc_fail_errno(errno);
        return Entry{std::move(dir), std::move(*name)};
    };
    auto from = entry_at(source);
    if (!from) return svc_fail(from.error());
    auto to = entry_at(target);
    if (!to) return svc_fail(to.error());
    return copy_then_remove(*from, *to, overwrite);
}

SvcResult<std::string> move_file(const std::optional<std::string>& folder,
                                 const std::string& source, const std::string& destination_dir,
                                 bool overwrite) {
    if (!folder) return svc_fail(Error::of(Error::Kind::NoFolderOpen));
    if (auto s = reject_nul(source); !s) return svc_fail(s.error());
    if (auto s = reject_nul(destination_dir); !s) return svc_fail(s.error());
    if (auto s = check_path(source, *folder); !s) return svc_fail(s.error());
    if (auto s = check_path(destination_dir, *folder); !s) return svc_fail(s.error());
    // stat follows links, so a dangling link as source is answered as not existing.
    struct stat st;
    if (::stat(source.c_str(), &st) != 0)
        return svc_fail(Error::message("Source file does not exist"));
    if (::stat(destination_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return svc_fail(Error::message("Destination is not a directory"));
    auto name = paths::file_name(source);
    if (!name) return svc_fail(Error::message("Invalid source path"));
    std::string target = paths::join(destination_dir, *name);
    if (auto s = check_path(target, *folder); !s) return svc_fail(s.error());
    // This early look gives the clear answer and leads to the same-file test; the rename below
    // must still refuse an existing target, because one can appear in between.
    bool target_exists = entry_exists(target);
    if (target_exists && !overwrite) return svc_fail(Error::message(kTargetExists));
    // This has to come before the rename: renaming one hard link onto another of the same file
    // reports success and does nothing, so the source would stay.
    if (target_exists && same_file(source, target)) {
        // Moving a file onto its own place is a no-op; two names of one file are refused.
        if (paths::lexically_normal(source) == paths::lexically_normal(target)) return target;
        return svc_fail(Error::message(kSameFile));
    }
    auto pair = entry_pair(*folder, source, target);
    if (!pair) return svc_fail(pair.error());
    const Entry* from = &pair->from;
    const Entry* to = &pair->to;
    // Held until the return, so the copying fallback runs under it as well.
    EntryLock lock(*from, *to);
    int err = 0;
    if (overwrite) {
        if (::renameat(from->dir.get(), from->name.c_str(), to->dir.get(), to->name.c_str()) != 0)
            err = errno;
    } else {
        err = rename_noreplace_at(from->dir.get(), from->name, to->dir.get(), to->name);
    }
    if (err == EEXIST && !overwrite) return svc_fail(Error::message(kTargetExists));
    // A rename cannot cross file systems, so the move is finished by copying the same two entries.
    if (err == EXDEV) {
        if (auto s = copy_then_remove(*from, *to, overwrite); !s) return svc_fail(s.error());
        return target;
    }
    if (err) return svc_fail_errno(err);
    return target;
}

}  // namespace quillet::services
