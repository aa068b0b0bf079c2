/*
 * Reads regular files up to a byte limit, replaces files by renaming a finished temporary over
 * them, and clears away temporaries left behind. replace_file names its temporary through
 * temporary_sibling_name and remove_stale_in recognises the same pattern through
 * is_save_temporary, so the two must change together. write_in_place with fill_in_place is the
 * second way to save, for folders that refuse a new entry.
 */
#include "services/fs/safe_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>

#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/fs/unique_fd.h"

namespace quillet::services {
namespace {

constexpr std::string_view kTempPrefix = ".quillet-save-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempRandomLength = 8;
// A temporary sibling younger than this may belong to a save still running elsewhere.
constexpr std::time_t kStaleAfterSeconds = 60;

using Fd = UniqueFd;

std::string random_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(kTempRandomLength, 'x');
    // sizeof counts the closing NUL, hence the - 1: the index runs from 0 to 35.
    for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

void sync_dir(const std::string& dir) {
    // A rename is recorded in the directory, so the directory needs its own fsync. Errors are
    // dropped because the file has already been replaced by then.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Rewrites the file itself (see fill_in_place).
SvcStatus write_in_place(const std::string& target, std::string_view bytes) {
    // Opened without O_TRUNC, since the old text must remain until fill_in_place has reserved the
    // space.
    Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return svc_fail_errno(errno);
    if (int err = fill_in_place(fd.get(), bytes)) return svc_fail_errno(err);
    return ok_unit;
}

// Owns dir_fd: fdopendir takes it over and closedir closes it, or it is closed directly when
// fdopendir fails. Each level holds its descriptor open while it recurses.
void remove_stale_in(int dir_fd, std::uint32_t depth, std::time_t now,
                     const std::set<std::string>* excluded, std::size_t& removed) {
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // Only folders and save temporaries need a closer look.
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && !is_save_temporary(name)) continue;
        struct stat st;
        // The type that counts comes from here, as some file systems report only DT_UNKNOWN above.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name.front() == '.' || depth >= kMaxScanDepth) continue;
            if (excluded && excluded->count(std::string(name))) continue;
            // With O_NOFOLLOW, an entry turned into a link since fstatat makes the open fail
            // instead of leading the scan elsewhere.
            int sub = ::openat(::dirfd(dir), e->d_name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (sub >= 0) remove_stale_in(sub, depth + 1, now, excluded, removed);
        } else if (S_ISREG(st.st_mode) && is_save_temporary(name) &&
                   now - st.st_mtime >= kStaleAfterSeconds) {
            // With now at 1000, a file modified at 940 is removed and one at 941 is kept; a time
            // in the future gives a negative age and is kept too.
            if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
        }
    }
    ::closedir(dir);
}

}  // namespace

std::string temporary_sibling_name() {
    return std::string(kTempPrefix) + random_suffix() + std::string(kTempSuffix);
}

bool is_save_temporary(std::string_view name) {
    // The exact length, 14 + 8 + 4 = 26, is checked first so that the slices below cannot overlap.
    if (name.size() != kTempPrefix.size() + kTempRandomLength + kTempSuffix.size()) return false;
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
    for (char c : name.substr(kTempPrefix.size(), kTempRandomLength))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::size_t remove_stale_save_files(const std::string& root, const ExcludedDirs& excluded) {
    if (paths::has_nul(root)) return 0;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    std::size_t removed = 0;
    remove_stale_in(fd, 0, std::time(nullptr), excluded ? &*excluded : nullptr, removed);
    return removed;
}

void ignore_file_size_signal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

int fill_in_place(int fd, std::string_view bytes) {
    // FALLOC_FL_KEEP_SIZE leaves the file's length alone even when the new text is longer. Empty
    // bytes skip the call because fallocate rejects a length of 0.
    if (!bytes.empty() &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0)
        return errno;
    // Writing starts at the descriptor's current position, so the caller must pass one standing at
    // offset 0.
    if (int err = write_all(fd, bytes)) return err;
    // Cuts off the old tail: 4 new bytes over 10 old ones would otherwise leave the last 6 in
    // place.
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

int write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

SvcResult<int> open_regular_file(const std::string& path, std::uint64_t& size) {
    if (paths::has_nul(path)) return svc_fail_errno(EINVAL);
    // O_NONBLOCK lets the open of a FIFO return without waiting for a writer. The checks below use
    // the descriptor, so type and size belong to the very file that will be read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return svc_fail_errno(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return svc_fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return svc_fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return svc_fail(Error::io_text(kNotRegularFile));
    size = static_cast<std::uint64_t>(st.st_size);
    return fd.release();
}

SvcResult<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes) {
    std::uint64_t size = 0;
    auto opened = open_regular_file(path, size);
    if (!opened.ok()) return svc_fail(std::move(opened).error());
    Fd fd(opened.value());
    return read_open_file(fd.get(), size, max_bytes);
}

SvcResult<std::string> read_open_file(int fd, std::uint64_t size, std::uint64_t max_bytes) {
    if (size > max_bytes) return svc_fail(Error::of(Error::Kind::FileTooLarge));
    std::string out;
    out.resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    for (;;) {
        // A full buffer must grow before the next read, because a read of 0 bytes returns 0 and
        // would pass for the end of the file.
        if (have == out.size()) {
            // The file may have grown since fstat; keep reading within the cap.
            if (have >= max_bytes + 1) break;
            std::size_t grow = out.size() < 65536 ? 65536 : out.size();
            // The buffer may reach one byte past the limit, so that a longer file shows itself.
            // With size 5 and max_bytes 10, the growth of 65536 is cut to 6, making 11; filling
            // all 11 means FileTooLarge.
            if (out.size() + grow > max_bytes + 1) grow = max_bytes + 1 - out.size();
            out.resize(out.size() + grow);
        }
        ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return svc_fail_errno(errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    if (have > max_bytes) return svc_fail(Error::of(Error::Kind::FileTooLarge));
    return out;
}

SvcStatus replace_file(const std::string& path, std::string_view bytes) {
    if (paths::has_nul(path)) return svc_fail_errno(EINVAL);
    // The entry to replace: a link's final target, otherwise the path itself.
    std::string target = path;
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        auto resolved = resolve_path(path);
        // NUL was ruled out above, so nullopt here means too many links.
        if (!resolved) return svc_fail_errno(ELOOP);
        target = *resolved;
    }
    struct stat st;
    // A dangling link leaves exists false, and the save then creates the file the link names.
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return svc_fail_errno(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return svc_fail(Error::io_text(kNotRegularFile));
    auto name = paths::file_name(target);
    auto parent = paths::parent(target);
    if (!name || !parent) return svc_fail_errno(EISDIR);
    const std::string dir = parent->empty() ? std::string(".") : std::move(*parent);

    Fd fd;
    std::string tmp;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A name of its own: the target's name may already be NAME_MAX bytes long.
        tmp = paths::join(dir, temporary_sibling_name());
        int f = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (f >= 0) {
            fd.reset(f);
            break;
        }
        // O_EXCL refuses a name already taken; another is tried, up to 16 in all.
        if (errno == EEXIST) continue;
        int err = errno;
        if (err == EACCES && exists) return write_in_place(target, bytes);
        return svc_fail_errno(err);
    }
    if (fd.get() < 0) return svc_fail_errno(EEXIST);

    // The caller's errno is copied into err before the close and unlink, which may change it.
    auto fail = [&](int err) -> SvcStatus {
        fd.reset();
        ::unlink(tmp.c_str());
        return svc_fail_errno(err);
    };
    if (exists) {
        // The umask narrows the mode given to open, so the old bits are set explicitly.
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(errno);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            // Best effort: keep the owner when allowed to.
            [[maybe_unused]] int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);
        }
    }
    if (int err = write_all(fd.get(), bytes)) return fail(err);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd.get()) != 0) return fail(errno);
    // release keeps Fd from closing the descriptor a second time. The result matters because some
    // file systems report a write error only on close.
    if (::close(fd.release()) != 0) return fail(errno);
    // Both names are in one directory, so rename swaps the entry in one step: opening the target
    // gives either the old file or the new one.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return svc_fail_errno(err);
    }
    sync_dir(dir);
    return ok_unit;
}

}  // namespace quillet::services
