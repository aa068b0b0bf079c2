#include "services/import/import_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/log.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"
#include "services/fs/unique_fd.h"
#include "services/import/import_naming.h"

namespace quillet::services {
namespace {

constexpr std::string_view kLog = "quillet::services::import_writer";
constexpr std::string_view kStagingPrefix = ".quillet-import-";
constexpr std::size_t kStagingRandomLength = 8;
constexpr const char* kStagedNote = ".note.md";
constexpr const char* kStagedPictures = ".pictures";
constexpr int kMaxFolderSuffix = 99;
// Names taken by another writer between the probe and the move are probed again, this often.
constexpr int kMaxPlaceAttempts = 16;
// A staging folder holds files and one folder of files.
constexpr int kMaxRemoveDepth = 2;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_free_at(int dir_fd, const std::string& name) {
    struct stat st;
    return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Whether `name` in dir_fd is still the folder open as fd (a sweeper may have removed it).
bool still_linked(int dir_fd, const std::string& name, int fd) {
    struct stat at, held;
    return ::fstatat(dir_fd, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &held) == 0 && at.st_dev == held.st_dev && at.st_ino == held.st_ino;
}

// Empties the folder open as fd: its files, and its folders down to `depth` levels.
void remove_contents(int fd, int depth) {
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    for (const auto& n : names) {
        if (::unlinkat(fd, n.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        if (depth <= 0) continue;
        UniqueFd sub(::openat(fd, n.c_str(), kDirFlags));
        if (sub.get() < 0) continue;
        remove_contents(sub.get(), depth - 1);
        ::unlinkat(fd, n.c_str(), AT_REMOVEDIR);
    }
}

// Moves `from` to `to` unless `to` exists (EEXIST). Where the file system cannot refuse the
// replacement itself, a file is linked and unlinked, and a folder moved onto an empty folder
// made for it (a move that fails then only when that folder gained an entry meanwhile).
int rename_noreplace(int from_dir, const char* from, int to_dir, const char* to, bool is_dir) {
    if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (!is_dir) {
        if (::linkat(from_dir, from, to_dir, to, 0) != 0) return errno;
        ::unlinkat(from_dir, from, 0);
        return 0;
    }
    if (::mkdirat(to_dir, to, 0700) != 0) return errno;
    if (::renameat(from_dir, from, to_dir, to) == 0) return 0;
    const int err = errno;
    ::unlinkat(to_dir, to, AT_REMOVEDIR);
    return err == ENOTEMPTY ? EEXIST : err;
}

int sync_and_close(UniqueFd& fd) {
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    if (::close(fd.release()) != 0 && errno != EINTR) return errno;
    return 0;
}

// Writes a new file `name` in dir_fd.
int write_new_file(int dir_fd, const std::string& name, std::string_view bytes) {
    UniqueFd fd(
        ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno;
    if (int err = write_all(fd.get(), bytes)) return err;
    return sync_and_close(fd);
}

// A locked staging folder in the destination folder, removed with whatever it still holds
// when the object goes.
class Staging {
  public:
    explicit Staging(int folder_fd) : m_folder(folder_fd) {}
    ~Staging() {
        if (m_dir.get() < 0) return;
        remove_contents(m_dir.get(), kMaxRemoveDepth);
        ::unlinkat(m_folder, m_name.c_str(), AT_REMOVEDIR);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    int create() {
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            m_name = std::string(kStagingPrefix);
            for (std::size_t i = 0; i < kStagingRandomLength; ++i)
                m_name += kChars[random() % (sizeof kChars - 1)];
            if (::mkdirat(m_folder, m_name.c_str(), 0700) != 0) {
                if (errno == EEXIST) continue;
                return errno;
            }
            UniqueFd fd(::openat(m_folder, m_name.c_str(), kDirFlags));
            if (fd.get() < 0) {
                if (errno == ENOENT) continue;
                return errno;
            }
            if (::flock(fd.get(), LOCK_EX) != 0) return errno;
            // A sweep that locked it first took it for a dead import's and removed it.
            if (!still_linked(m_folder, m_name, fd.get())) continue;
            m_dir.reset(fd.release());
            return 0;
        }
        return EEXIST;
    }

    int dir() const { return m_dir.get(); }

    // The pictures subfolder, made on first use; -1 with errno set when it cannot be.
    int pictures() {
        if (m_pictures.get() >= 0) return m_pictures.get();
        if (::mkdirat(m_dir.get(), kStagedPictures, 0777) != 0) return -1;
        m_pictures.reset(::openat(m_dir.get(), kStagedPictures, kDirFlags));
        return m_pictures.get();
    }
    bool has_pictures() const { return m_pictures.get() >= 0; }

    // Writes the note (again, when names changed) through `fill`.
    int stage_note(const FillFile& fill) {
        UniqueFd fd(::openat(m_dir.get(), kStagedNote,
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() < 0) return errno;
        if (int err = fill(fd.get())) return err;
        return sync_and_close(fd);
    }

  private:
    int m_folder;
    std::string m_name;
    UniqueFd m_dir;
    UniqueFd m_pictures;
};

// The sanitised name of each picture given (link -> name in the staged pictures folder),
// each written to that folder. Links that name no picture file are left out.
SvcResult<std::unordered_map<std::string, std::string>> stage_pictures(
    Staging& staging, const std::vector<ImportPicture>& pictures, const CancelCheck& cancelled) {
    std::unordered_map<std::string, std::string> names;
    std::unordered_set<std::string> used;
    for (const ImportPicture& picture : pictures) {
        if (names.count(picture.link)) continue;
        auto file = picture_file_name(picture.link);
        if (!file) continue;
        if (cancelled && cancelled()) return svc_fail(Error::message(kImportCancelled));
        const int dir = staging.pictures();
        if (dir < 0) return svc_fail_errno(errno);
        std::string leaf;
        for (int n = 0; !used.insert(leaf = numbered_name(*file, n)).second; ++n) {
        }
        if (int err = write_new_file(dir, leaf, picture.bytes)) {
            QLOG_WARN(kLog, "Could not write the picture {}: {}", leaf, os_error_text(err));
            return svc_fail_errno(err);
        }
        names.emplace(picture.link, std::move(leaf));
    }
    if (staging.has_pictures() && ::fsync(staging.pictures()) != 0 && errno != EINVAL)
        return svc_fail_errno(errno);
    return names;
}

std::optional<std::string> free_note_name(int folder_fd, const std::string& name) {
    for (const auto& c : import_name_candidates(name))
        if (is_free_at(folder_fd, c)) return c;
    return std::nullopt;
}

// "Report.md" -> "Report", "Report-1" ... when taken.
std::optional<std::string> free_pictures_name(int folder_fd, const std::string& note) {
    const auto dot = note.rfind('.');
    const std::string base =
        sanitize_picture_name(dot == std::string::npos || dot == 0 ? note : note.substr(0, dot));
    for (int n = 0; n <= kMaxFolderSuffix; ++n) {
        std::string c = numbered_name(base, n);
        if (is_free_at(folder_fd, c)) return c;
    }
    return std::nullopt;
}

// Moves the staged pictures' folder (when there is one), then the staged note, to their
// names in the folder; never replaces an entry. 0; EEXIST when a name was taken meanwhile
// (the pictures are moved back then); or another errno value.
int put_import_in_place(int folder_fd, int staging_fd, const std::string& note,
                        const std::optional<std::string>& pictures) {
    if (pictures) {
        if (int err =
                rename_noreplace(staging_fd, kStagedPictures, folder_fd, pictures->c_str(), true))
            return err;
    }
    if (int err = rename_noreplace(staging_fd, kStagedNote, folder_fd, note.c_str(), false)) {
        if (pictures)
            rename_noreplace(folder_fd, pictures->c_str(), staging_fd, kStagedPictures, true);
        return err;
    }
    ::fsync(folder_fd);
    return 0;
}

// The note's writer, given where each picture link now points (link -> "folder/name").
using Targets = std::unordered_map<std::string, std::string>;
using NoteFor = std::function<FillFile(const Targets& targets)>;

// A note whose text does not depend on the names (`fixed_note`) is written once, before
// they are chosen; otherwise `note_for` writes it for each choice.
SvcResult<std::string> run_import(const std::string& folder, const std::string& name,
                                  const std::vector<ImportPicture>& pictures,
                                  const FillFile* fixed_note, const NoteFor& note_for,
                                  const CancelCheck& cancelled) {
    if (paths::has_nul(folder) || paths::has_nul(name)) return svc_fail_errno(EINVAL);
    UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0) return svc_fail_errno(errno);
    remove_stale_import_staging(folder);
    const auto is_cancelled = [&] { return cancelled && cancelled(); };
    const auto cancel = [] { return svc_fail(Error::message(kImportCancelled)); };

    Staging staging(folder_fd.get());
    if (int err = staging.create()) return svc_fail_errno(err);
    auto names = stage_pictures(staging, pictures, cancelled);
    if (!names.ok()) return svc_fail(std::move(names).error());
    if (fixed_note) {
        if (is_cancelled()) return cancel();
        if (int err = staging.stage_note(*fixed_note)) return svc_fail_errno(err);
    }
    for (int attempt = 0; attempt < kMaxPlaceAttempts; ++attempt) {
        auto note = free_note_name(folder_fd.get(), name);
        if (!note) return svc_fail_errno(EEXIST);
        std::optional<std::string> pictures_folder;
        if (staging.has_pictures()) {
            pictures_folder = free_pictures_name(folder_fd.get(), *note);
            if (!pictures_folder) return svc_fail_errno(EEXIST);
        }
        if (!fixed_note) {
            if (is_cancelled()) return cancel();
            Targets targets;
            if (pictures_folder)
                for (const auto& [link, leaf] : names.value())
                    targets.emplace(link, *pictures_folder + "/" + leaf);
            if (int err = staging.stage_note(note_for(targets))) return svc_fail_errno(err);
        }
        if (is_cancelled()) return cancel();
        const int err = put_import_in_place(folder_fd.get(), staging.dir(), *note, pictures_folder);
        if (err == 0) return paths::join(folder, *note);
        if (err != EEXIST) return svc_fail_errno(err);
    }
    return svc_fail_errno(EEXIST);
}

}  // namespace

SvcResult<std::string> write_import(const std::string& folder, const std::string& name,
                                    std::string_view markdown,
                                    const std::vector<ImportPicture>& pictures,
                                    const CancelCheck& cancelled) {
    const NoteFor note_for = [&](const Targets& targets) -> FillFile {
        return
            [text = targets.empty() ? std::string(markdown) : relink_pictures(markdown, targets)](
                int fd) { return write_all(fd, text); };
    };
    return run_import(folder, name, pictures, nullptr, note_for, cancelled);
}

SvcResult<std::string> write_import_stream(const std::string& folder, const std::string& name,
                                           const FillFile& fill, const CancelCheck& cancelled) {
    return run_import(folder, name, {}, &fill, {}, cancelled);
}

bool is_import_staging(std::string_view name) {
    return name.size() == kStagingPrefix.size() + kStagingRandomLength &&
           name.substr(0, kStagingPrefix.size()) == kStagingPrefix;
}

std::size_t remove_stale_import_staging(const std::string& folder) {
    if (paths::has_nul(folder)) return 0;
    UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0) return 0;
    DIR* dir = ::fdopendir(::dup(folder_fd.get()));
    if (!dir) return 0;
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(dir))
        if (is_import_staging(e->d_name)) found.emplace_back(e->d_name);
    ::closedir(dir);
    std::size_t removed = 0;
    for (const auto& name : found) {
        UniqueFd fd(::openat(folder_fd.get(), name.c_str(), kDirFlags));
        // A running import holds its staging folder locked.
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (!still_linked(folder_fd.get(), name, fd.get())) continue;
        remove_contents(fd.get(), kMaxRemoveDepth);
        if (::unlinkat(folder_fd.get(), name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    if (removed) QLOG_INFO(kLog, "Removed {} unfinished imports in {}", removed, folder);
    return removed;
}

}  // namespace quillet::services
