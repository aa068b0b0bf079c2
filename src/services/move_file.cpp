/*
 * Moves a file into another directory inside the open folder. The request is vetted first, then
 * tried as a rename; when source and target lie on different file systems, the content is copied
 * to a temporary file beside the target, renamed into place, and the source deleted. Without
 * overwrite, both ways end in a rename that refuses an existing target, so a file appearing after
 * the early check is not replaced.
 */
#include "services/move_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/entry_ops.h"
#include "services/path_guard.h"
#include "services/path_util.h"
#include "services/safe_io.h"

namespace quillet::services {
namespace {

SvcStatus check_path(const std::string& path, const std::string& folder) {
    if (!paths::is_absolute(path)) return svc_fail(Error::of(Error::Kind::PathNotAbsolute));
    if (!is_inside_root(path, folder)) return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
    return ok_unit;
}

// Inode numbers are unique only within one device, so both must match.
bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// stat follows links, so a link and the file it points to count as the same. The lstat comparison
// still recognises one entry when stat fails, as for a dangling link.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && same_inode(sa, sb))
        return true;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && same_inode(sa, sb);
}

// Returns 0 at end of file, else an errno value; a read interrupted by a signal is retried.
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

SvcStatus copy_then_remove(const std::string& source, const std::string& target, bool overwrite) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The type is then checked
    // on the descriptor, so it is the opened file that is judged.
    int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return svc_fail_errno(errno);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        // Saved first because close may change errno.
        int err = errno;
        ::close(in);
        return svc_fail_errno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        if (S_ISDIR(st.st_mode)) return svc_fail_errno(EISDIR);
        return svc_fail(Error::io_text(kNotRegularFile));
    }
    auto dir = paths::parent(target).value_or("/");
    std::string tmp;
    int out = -1;
    // The temporary file lies in the target's directory so that the last rename stays within one
    // file system. Only a name already taken is retried, for at most 16 attempts; another error
    // ends the loop.
    for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
        tmp = paths::join(dir, temporary_sibling_name());
        out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        int err = errno;
        ::close(in);
        return svc_fail_errno(err);
    }
    int err = copy_fd(in, out);
    ::close(in);
    // The copy stays at 0600 until its content is complete. Setting the mode after writing also
    // matters because writes can clear the set-user-ID bit.
    if (!err && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
    if (!err && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && !err) err = errno;
    if (!err)
        err = overwrite ? (::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno)
                        : rename_noreplace(tmp, target);
    if (err) {
        ::unlink(tmp.c_str());
        if (err == EEXIST && !overwrite) return svc_fail(Error::message(kTargetExists));
        return svc_fail_errno(err);
    }
    // Removed last, so a failure before this leaves the source intact; if the removal itself
    // fails, the finished target stays and the error is returned.
    if (::unlink(source.c_str()) != 0) return svc_fail_errno(errno);
    return ok_unit;
}

SvcResult<std::string> move_file(const std::optional<std::string>& folder,
                                 const std::string& source, const std::string& destination_dir,
                                 bool overwrite) {
    if (!folder) return svc_fail(Error::of(Error::Kind::NoFolderOpen));
    if (auto s = reject_nul(source); !s) return svc_fail(s.error());
    if (auto s = reject_nul(destination_dir); !s) return svc_fail(s.error());
    if (auto s = check_path(source, *folder); !s) return svc_fail(s.error());
    if (auto s = check_path(destination_dir, *folder); !s) return svc_fail(s.error());
    struct stat st;
    if (::stat(source.c_str(), &st) != 0)
        return svc_fail(Error::message("Source file does not exist"));
    if (::stat(destination_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return svc_fail(Error::message("Destination is not a directory"));
    auto name = paths::file_name(source);
    if (!name) return svc_fail(Error::message("Invalid source path"));
    std::string target = paths::join(destination_dir, *name);
    if (auto s = check_path(target, *folder); !s) return svc_fail(s.error());
    bool target_exists = entry_exists(target);
    if (target_exists && !overwrite) return svc_fail(Error::message(kTargetExists));
    // Checked before renaming because rename does nothing, yet reports success, when both names
    // are hard links to one file. Reached only with overwrite: otherwise an existing target has
    // already ended the move.
    if (target_exists && same_file(source, target)) {
        // Moving a file onto its own place is a no-op; two names of one file are refused.
        if (paths::lexically_normal(source) == paths::lexically_normal(target)) return target;
        return svc_fail(Error::message(kSameFile));
    }
    int err = 0;
    if (overwrite) {
        if (::rename(source.c_str(), target.c_str()) != 0) err = errno;
    } else {
        err = rename_noreplace(source, target);
    }
    // The target may have appeared since entry_exists, so the early check's message is given here
    // too.
    if (err == EEXIST && !overwrite) return svc_fail(Error::message(kTargetExists));
    if (err == EXDEV) {
        if (auto s = copy_then_remove(source, target, overwrite); !s) return svc_fail(s.error());
        return target;
    }
    if (err) return svc_fail_errno(err);
    return target;
}

}  // namespace quillet::services
