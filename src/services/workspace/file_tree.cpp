#include "services/workspace/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "common/json_text.h"
#include "common/log.h"
#include "leaf/utf8.h"
#include "services/workspace/file_kinds.h"

namespace quillet::services {
namespace {

constexpr const char* kLogTarget = "quillet::services::file_tree";
// Threads of one scan, the calling one included.
constexpr unsigned kScanThreads = 4;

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
            std::memcpy(&e, buf + off, offsetof(dirent64, d_name));
            const char* name = buf + off + offsetof(dirent64, d_name);
            off += e.d_reclen;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool is_dir;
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
    auto ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return static_cast<double>(ms);
}

struct Filters {
    const ExcludedDirs& excluded;
    bool show_plain_text;
};

// A subfolder left for later: its index in the result and its raw name.
using Deferred = std::vector<std::pair<std::size_t, std::string>>;

std::vector<FileEntry> scan_fd(int fd, const std::string& path_text, std::uint32_t depth,
                               const Filters& filters, Deferred* deferred);

// Fills the children of the folder `entry` named `raw_name` in the open directory `parent`.
void scan_child(int parent, const std::string& raw_name, FileEntry& entry, std::uint32_t depth,
                const Filters& filters) {
    int sub = ::openat(parent, raw_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
        int err = errno;
        QLOG_WARN(kLogTarget, "Cannot list {}: {}", entry.path, os_error_text(err));
        return;
    }
    entry.children = scan_fd(sub, entry.path, depth, filters, nullptr);
    ::close(sub);
}

// Scans the open directory `fd` (left open) whose path text is `path_text` (UTF-8) at
// `depth`. With `deferred`, subfolders are not scanned but added to it.
std::vector<FileEntry> scan_fd(int fd, const std::string& path_text, std::uint32_t depth,
                               const Filters& filters, Deferred* deferred) {
    std::vector<FileEntry> result;
    auto entries = list(fd);
    result.reserve(entries.size());
    for (auto& raw : entries) {
        if (raw.name[0] == '.') continue;
        FileEntry entry;
        entry.name = leaf::utf8::lossy(raw.name);
        entry.path.reserve(path_text.size() + 1 + entry.name.size());
        entry.path = path_text;
        if (entry.path.empty() || entry.path.back() != '/') entry.path += '/';
        entry.path += entry.name;
        if (raw.is_dir) {
            if (filters.excluded && filters.excluded->count(raw.name)) continue;
            entry.is_dir = true;
            if (depth + 1 <= kMaxScanDepth) {
                if (deferred)
                    deferred->emplace_back(result.size(), std::move(raw.name));
                else
                    scan_child(fd, raw.name, entry, depth + 1, filters);
            }
            result.push_back(std::move(entry));
            continue;
        }
        if (!(is_markdown_file(raw.name) || (filters.show_plain_text && is_text_file(raw.name))))
            continue;
        entry.modified_at = modified_ms(fd, raw.name.c_str());
        result.push_back(std::move(entry));
    }
    return result;
}

// Scans the subfolders of the scanned folder side by side: the scan is bound by the
// kernel's work per entry, which spreads over cores.
std::vector<FileEntry> scan_top(int fd, const std::string& path_text, std::uint32_t depth,
                                const Filters& filters) {
    Deferred subs;
    auto result = scan_fd(fd, path_text, depth, filters, &subs);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < subs.size();) {
            auto& [at, raw_name] = subs[i];
            scan_child(fd, raw_name, result[at], depth + 1, filters);
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>(subs.size(),
                              std::clamp(std::thread::hardware_concurrency(), 1u, kScanThreads)) -
        (subs.empty() ? 0 : 1);
    std::vector<std::future<void>> running;
    try {
        for (std::size_t i = 0; i < helpers; ++i)
            running.push_back(std::async(std::launch::async, work));
    } catch (const std::system_error&) {
        // No thread to spare: the calling one does the rest.
    }
    work();
    for (auto& f : running) f.get();
    return result;
}

// An upper bound of the text's length but for escapes, so that it is written in one buffer.
std::size_t text_size(const std::vector<FileEntry>& tree) {
    std::size_t n = 2;
    for (const auto& e : tree) {
        n += e.name.size() + e.path.size() + 80;
        if (e.is_dir) n += text_size(e.children);
    }
    return n;
}

void write_tree(std::string& out, const std::vector<FileEntry>& tree) {
    // Keys in the order dump() writes an object's keys: sorted.
    out.push_back('[');
    bool first = true;
    for (const auto& e : tree) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('{');
        if (e.is_dir) {
            out.append("\"children\":");
            write_tree(out, e.children);
            out.push_back(',');
        } else if (e.modified_at) {
            out.append("\"modifiedAt\":");
            json_text::append_double(out, *e.modified_at);
            out.push_back(',');
        }
        out.append("\"name\":");
        json_text::append_string(out, e.name);
        out.append(",\"path\":");
        json_text::append_string(out, e.path);
        out.append(e.is_dir ? ",\"type\":\"directory\"}" : ",\"type\":\"file\"}");
    }
    out.push_back(']');
}

}  // namespace

SvcResult<std::vector<FileEntry>> scan_dir(const std::string& dir, std::uint32_t depth,
                                           const ExcludedDirs& excluded, bool show_plain_text) {
    if (depth > kMaxScanDepth) return std::vector<FileEntry>{};
    if (dir.find('\0') != std::string::npos) return svc_fail_errno(EINVAL);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return svc_fail_errno(errno);
    auto tree = scan_top(fd, leaf::utf8::lossy(dir), depth, Filters{excluded, show_plain_text});
    ::close(fd);
    return tree;
}

nlohmann::json to_json(const FileEntry& entry) {
    nlohmann::json j = nlohmann::json::object();
    auto& obj = j.get_ref<nlohmann::json::object_t&>();
    obj.emplace("name", entry.name);
    obj.emplace("path", entry.path);
    obj.emplace("type", entry.is_dir ? "directory" : "file");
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

void append_tree_json(std::string& out, const std::vector<FileEntry>& tree) {
    out.reserve(out.size() + text_size(tree));
    write_tree(out, tree);
}

std::string tree_json_text(const std::vector<FileEntry>& tree) {
    std::string out;
    append_tree_json(out, tree);
    return out;
}

}  // namespace quillet::services
