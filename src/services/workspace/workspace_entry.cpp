/*
 * Turns paths into an open directory plus a plain name, then reads or replaces the file of that
 * name through the directory descriptor. WorkspaceRoot walks to the directory, Entry carries the
 * result, and read_entry pairs the bytes with a FileStamp that replace_entry can later demand as
 * proof that nothing changed in between. Writers share a table of mutexes that exists only within
 * this process. replace_entry takes the entry's lock itself, so its caller must not already hold
 * it.
 */
#include "services/workspace/workspace_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"

namespace quillet::services {
namespace {

constexpr int kTempAttempts = 16;
// Unrelated entries can hash to one stripe, so a thread holding an EntryLock must not take a
// second one, even for a different entry.
constexpr std::size_t kLockStripes = 64;

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::mutex& stripe(std::size_t i) {
    static std::array<std::mutex, kLockStripes> locks;
    return locks[i];
}

std::size_t stripe_of(const Entry& e) {
    // Device and inode identify the directory however it was reached, so two descriptors of one
    // folder give the same stripe for the same name.
    struct stat st {};
    ::fstat(e.dir.get(), &st);
    std::size_t h = std::hash<std::string>{}(e.name);
    h ^= std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(st.st_ino)) + 0x9e3779b97f4a7c15ULL +
         (h << 6) + (h >> 2);
    h ^= std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(st.st_dev)) + (h << 6) + (h >> 2);
    return h % kLockStripes;
}

// The entry's current status without following it; nullopt when it is missing.
SvcResult<std::optional<struct stat>> status_of(const Entry& e) {
    struct stat st;
    if (::fstatat(e.dir.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return std::optional<struct stat>(st);
    // Only ENOENT counts as missing, a success with an empty value; any other error is a failure.
    if (errno == ENOENT) return std::optional<struct stat>();
    return svc_fail_errno(errno);
}

// Without a stamp everything passes, even a missing entry; with one, a missing or unreadable entry
// counts as changed. The answer holds against other writers only while the entry's lock is held.
bool still_expected(const Entry& e, const std::optional<FileStamp>& expected) {
    if (!expected) return true;
    struct stat st;
    return ::fstatat(e.dir.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           stamp_of(st) == *expected;
}

// The file rewritten in place, for a folder that refuses new entries.
SvcResult<FileStamp> replace_in_place(const Entry& e, std::string_view bytes,
                                      const std::optional<FileStamp>& expected) {
    // Held through the whole write, unlike in replace_entry, because no rename makes the new
    // content appear in one step.
    EntryLock lock(e);
    if (!still_expected(e, expected)) return svc_fail_errno(ESTALE);
    UniqueFd fd(::openat(e.dir.get(), e.name.c_str(),
                         O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (!fd) return svc_fail_errno(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return svc_fail_errno(errno);
    if (!S_ISREG(st.st_mode)) return svc_fail(Error::io_text(kNotRegularFile));
    if (int err = fill_in_place(fd.get(), bytes)) return svc_fail_errno(err);
    // Taken again because the write changed the size and times read above.
    if (::fstat(fd.get(), &st) != 0) return svc_fail_errno(errno);
    return stamp_of(st);
}

}  // namespace

FileStamp stamp_of(const struct stat& st) {
    // ctime is part of the stamp because a program can set mtime back after a write, but not
    // ctime.
    return FileStamp{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size),
                     nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

SvcResult<WorkspaceRoot> WorkspaceRoot::open(const std::string& folder) {
    if (paths::has_nul(folder)) return svc_fail_errno(EINVAL);
    int err = 0;
    auto real = canonical_path(folder, err);
    if (!real) return svc_fail_errno(err);
    // O_PATH needs no read permission on the folder; the descriptor serves only as a base for the
    // *at calls and fstat.
    UniqueFd fd(::open(real->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return svc_fail_errno(errno);
    return WorkspaceRoot(std::move(fd), std::move(*real));
}

SvcResult<UniqueFd> WorkspaceRoot::dir(const std::string& path) const {
    if (paths::has_nul(path)) return svc_fail_errno(EINVAL);
    int err = 0;
    auto real = canonical_path(path, err);
    if (!real) return svc_fail_errno(err);
    if (!paths::starts_with_components(*real, m_real))
        return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
    auto parts = paths::components(*real);
    // With root /w and path /w/a/b, the components of /w are skipped and the loop opens a, then b.
    // For the root itself the loop opens nothing.
    const std::size_t skip = paths::components(m_real).size();
    // A separate descriptor of the root, so the walk can replace and close it while m_fd stays
    // open.
    UniqueFd cur(::openat(m_fd.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur) return svc_fail_errno(errno);
    for (std::size_t i = skip; i < parts.size(); ++i) {
        const std::string name(parts[i]);
        if (name == "." || name == "..") return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
        UniqueFd next(
            ::openat(cur.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // Saved first, since the fstatat below may overwrite errno.
            int e = errno;
            struct stat st;
            // A folder turned into a link since it was resolved: never followed.
            if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
            return svc_fail_errno(e);
        }
        cur = std::move(next);
    }
    return cur;
}

SvcResult<Entry> WorkspaceRoot::entry(const std::string& path) const {
    auto name = paths::file_name(path);
    auto parent = paths::parent(path);
    if (!name || !parent || parent->empty()) return svc_fail_errno(EISDIR);
    auto d = dir(*parent);
    if (!d) {
        // The folder itself, named by its own path: a directory, like any other.
        int err = 0;
        // With root /w/p, the path /w/p has the parent /w, which dir() refuses as outside; only
        // that case becomes EISDIR, and other outside paths keep their error.
        if (d.error().kind == Error::Kind::OutsideWorkspace && canonical_path(path, err) == m_real)
            return svc_fail_errno(EISDIR);
        return svc_fail(d.error());
    }
    return Entry{std::move(d).value(), std::move(*name)};
}

SvcResult<EntryPair> entry_pair(const std::string& folder, const std::string& from,
                                const std::string& to) {
    // One root serves both entries, so they stay in the same folder even if its path is renamed
    // between the two lookups.
    auto root = WorkspaceRoot::open(folder);
    if (!root) return svc_fail(root.error());
    auto a = root->entry(from);
    if (!a) return svc_fail(a.error());
    auto b = root->entry(to);
    if (!b) return svc_fail(b.error());
    return EntryPair{std::move(a).value(), std::move(b).value()};
}

EntryLock::EntryLock(const Entry& e) : m_first(stripe(stripe_of(e))) {}

EntryLock::EntryLock(const Entry& a, const Entry& b) {
    std::size_t i = stripe_of(a), j = stripe_of(b);
    // Ascending order prevents deadlock: for stripes 40 and 7, a move in either direction locks 7
    // first, then 40.
    if (i > j) std::swap(i, j);
    m_first = std::unique_lock(stripe(i));
    // Locking one std::mutex twice from the same thread is undefined, so a shared stripe leaves
    // m_second empty.
    if (j != i) m_second = std::unique_lock(stripe(j));
}

SvcResult<EntryText> read_entry(const Entry& e, std::uint64_t max_bytes) {
    // O_NONBLOCK keeps a FIFO from blocking the open; the type check below then refuses it.
    UniqueFd fd(::openat(e.dir.get(), e.name.c_str(),
                         O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd) return svc_fail_errno(errno);
    struct stat st;
    // The stamp comes from before the read, so a write during the read leaves it outdated and a
    // later replace_entry with it answers ESTALE.
    if (::fstat(fd.get(), &st) != 0) return svc_fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return svc_fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return svc_fail(Error::io_text(kNotRegularFile));
    auto bytes = read_open_file(fd.get(), static_cast<std::uint64_t>(st.st_size), max_bytes);
    if (!bytes) return svc_fail(bytes.error());
    return EntryText{std::move(bytes).value(), stamp_of(st)};
}

void sync_dir_fd(int dir_fd) {
    // fsync fails on an O_PATH descriptor, so the directory is reopened for reading.
    UniqueFd fd(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

SvcResult<FileStamp> replace_entry(const Entry& e, std::string_view bytes,
                                   const std::optional<FileStamp>& expected) {
    auto current = status_of(e);
    if (!current) return svc_fail(current.error());
    bool keep_mode = false;
    if (const auto& st = current.value()) {
        if (S_ISDIR(st->st_mode)) return svc_fail_errno(EISDIR);
        // A link is replaced by the file, like a missing entry (a link to a folder stays a
        // folder's name); other kinds are refused.
        struct stat target;
        // Flags of 0 follow the link here; a dangling link fails the call and is treated as
        // replaceable.
        if (S_ISLNK(st->st_mode) && ::fstatat(e.dir.get(), e.name.c_str(), &target, 0) == 0 &&
            S_ISDIR(target.st_mode))
            return svc_fail_errno(EISDIR);
        if (!S_ISREG(st->st_mode) && !S_ISLNK(st->st_mode))
            return svc_fail(Error::io_text(kNotRegularFile));
        keep_mode = S_ISREG(st->st_mode);
    }

    UniqueFd fd;
    std::string tmp;
    for (int attempt = 0; attempt < kTempAttempts && !fd; ++attempt) {
        // A name of its own: the entry's name may already be NAME_MAX bytes long.
        tmp = temporary_sibling_name();
        fd.reset(::openat(e.dir.get(), tmp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd) break;
        if (errno == EEXIST) continue;
        int err = errno;
        // Only an existing regular file is rewritten in place; a link or a missing entry gets the
        // error.
        if (err == EACCES && keep_mode) return replace_in_place(e, bytes, expected);
        return svc_fail_errno(err);
    }
    if (!fd) return svc_fail_errno(EEXIST);

    // The error arrives by value, so closing and unlinking cannot change what is reported.
    auto fail = [&](int err) -> SvcResult<FileStamp> {
        fd.reset();
        ::unlinkat(e.dir.get(), tmp.c_str(), 0);
        return svc_fail_errno(err);
    };
    if (keep_mode) {
        const auto& st = *current.value();
        // The umask limited the mode at creation, so it is set explicitly; the mask drops the file
        // type, turning 0100644 into 0644.
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(errno);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            // Best effort: keep the owner when allowed to.
            [[maybe_unused]] int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);
        }
    }
    if (int err = write_all(fd.get(), bytes)) return fail(err);
    if (::fsync(fd.get()) != 0) return fail(errno);
    {
        EntryLock lock(e);
        if (!still_expected(e, expected)) return fail(ESTALE);
        if (::renameat(e.dir.get(), tmp.c_str(), e.dir.get(), e.name.c_str()) != 0)
            return fail(errno);
    }
    // The content is in place (fsynced before the rename): what follows cannot undo it.
    struct stat written;
    // Read after the rename, which can change ctime, and through the descriptor, so a later
    // writer's file under the same name is not mistaken for this one.
    if (::fstat(fd.get(), &written) != 0) written = {};
    fd.reset();
    sync_dir_fd(e.dir.get());
    return stamp_of(written);
}

}  // namespace quillet::services
