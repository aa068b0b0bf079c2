/*
 * Builds a sorted tree of a folder's Markdown files, and plain text files on request, and turns it
 * into JSON. scan_dir opens the top folder and passes the descriptor to scan_fd, which reads the
 * names with list, filters them and calls itself for subfolders. Each scan_fd call owns the
 * descriptor it gets and closes it after its loop, because subfolders and file times are looked up
 * relative to it. A subfolder that cannot be opened is logged and kept without children; errors
 * reach the caller only from scan_dir itself.
 */
#include "services/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "common/log.h"
#include "leaf/utf8.h"
#include "services/file_kinds.h"

namespace quillet::services {
namespace {

constexpr const char* kLogTarget = "quillet::services::file_tree";

struct RawEntry {
    std::string name;  // raw bytes
    bool is_dir;
};

// Lists the open directory fd (raw getdents64: one descriptor, no extra status calls) and
// sorts directories first, then by the names' bytes. Unreadable entries are skipped.
std::vector<RawEntry> list(int fd) {
    std::vector<RawEntry> out;
    alignas(8) char buf[32768];
    for (;;) {
        ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n <= 0) break;  // end of the listing, or an error: keep what was read
        for (ssize_t off = 0; off < n;) {
            dirent64 e;
            // Records vary in length and can be shorter than a full dirent64, so only the fixed
            // header is copied; the name is read in place behind it.
            std::memcpy(&e, buf + off, offsetof(dirent64, d_name));
            const char* name = buf + off + offsetof(dirent64, d_name);
            off += e.d_reclen;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool is_dir;
            // Some file systems do not report a type, and then a status call decides. Either way a
            // symbolic link counts as no directory, so the scan does not descend through links.
            if (e.d_type != DT_UNKNOWN) {
                is_dir = e.d_type == DT_DIR;
            } else {
                struct stat st;
                is_dir = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            out.push_back({name, is_dir});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const RawEntry& a, const RawEntry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return a.name < b.name;  // char_traits<char> compares as unsigned bytes
    });
    return out;
}

std::optional<double> modified_ms(int dirfd, const char* name) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, 0) != 0) return std::nullopt;  // follows links
    if (st.st_mtim.tv_sec < 0) return std::nullopt;
    // 1700000000 s and 123456789 ns give 1700000000123; the fraction below a millisecond is cut
    // off.
    auto ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return static_cast<double>(ms);
}

// Scans the open directory `fd` whose path text is `path_text` (UTF-8) at `depth`.
std::vector<FileEntry> scan_fd(int fd, const std::string& path_text, std::uint32_t depth,
                               const ExcludedDirs& excluded, bool show_plain_text) {
    std::vector<FileEntry> result;
    const int keep_fd = fd;
    auto entries = list(fd);
    for (auto& raw : entries) {
        if (raw.name[0] == '.') continue;
        FileEntry entry;
        // The entry carries UTF-8 text, while the system calls below use raw.name, since a name
        // with replaced bytes would not find the file.
        entry.name = leaf::utf8::lossy(raw.name);
        entry.path = path_text;
        // A scan of "/" gives "/a" and not "//a".
        if (entry.path.empty() || entry.path.back() != '/') entry.path += '/';
        entry.path += entry.name;
        if (raw.is_dir) {
            if (excluded && excluded->count(raw.name)) continue;
            entry.is_dir = true;
            // A folder at the depth limit is still listed, with empty children.
            if (depth + 1 <= kMaxScanDepth) {
                int sub = ::openat(keep_fd, raw.name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    // errno is saved first because building the log text may change it.
                    int err = errno;
                    QLOG_WARN(kLogTarget, "Cannot list {}: {}", entry.path, os_error_text(err));
                } else {
                    entry.children = scan_fd(sub, entry.path, depth + 1, excluded, show_plain_text);
                }
            }
            result.push_back(std::move(entry));
            continue;
        }
        if (!(is_markdown_file(raw.name) || (show_plain_text && is_text_file(raw.name)))) continue;
        entry.modified_at = modified_ms(keep_fd, raw.name.c_str());
        result.push_back(std::move(entry));
    }
    ::close(keep_fd);
    return result;
}

}  // namespace

SvcResult<std::vector<FileEntry>> scan_dir(const std::string& dir, std::uint32_t depth,
                                           const ExcludedDirs& excluded, bool show_plain_text) {
    if (depth > kMaxScanDepth) return std::vector<FileEntry>{};
    // c_str() would cut the path at a NUL and open a different folder.
    if (dir.find('\0') != std::string::npos) return svc_fail_errno(EINVAL);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return svc_fail_errno(errno);
    return scan_fd(fd, leaf::utf8::lossy(dir), depth, excluded, show_plain_text);
}

nlohmann::json to_json(const FileEntry& entry) {
    nlohmann::json j = nlohmann::json::object();
    auto& obj = j.get_ref<nlohmann::json::object_t&>();
    obj.emplace("name", entry.name);
    obj.emplace("path", entry.path);
    obj.emplace("type", entry.is_dir ? "directory" : "file");
    // An empty folder still gets "children" as an empty array, while a file has no such key.
    if (entry.is_dir) obj.emplace("children", to_json(entry.children));
    if (!entry.is_dir && entry.modified_at) obj.emplace("modifiedAt", *entry.modified_at);
    return j;
}

nlohmann::json to_json(const std::vector<FileEntry>& tree) {
    nlohmann::json arr = nlohmann::json::array();
    auto& items = arr.get_ref<nlohmann::json::array_t&>();
    items.reserve(tree.size());
    for (const auto& e : tree) items.push_back(to_json(e));
    return arr;
}

}  // namespace quillet::services
