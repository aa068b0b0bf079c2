#include "services/workspace/file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "leaf/utf8.h"
#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"
#include "services/workspace/file_kinds.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {

std::string megabytes_text(std::uint64_t bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1048576.0);
    return buf;
}

namespace {

Error too_large(std::uint64_t size) {
    return Error{
        Error::Kind::FileTooLarge, 0,
        "File is too large (" + megabytes_text(size) + " MB). Maximum supported size is 50 MB."};
}

// Notes read through a symbolic link, with the file the link led to when read. A save
// follows a link only when it is one of these and still leads to that file; a link put in
// a note's place after it was read is replaced instead, never written through.
class LinksSeenAtRead {
  public:
    void note(const std::string& path, bool is_link, const struct stat& target) {
        std::lock_guard lock(m_mutex);
        if (!is_link) {
            m_links.erase(path);
            return;
        }
        if (m_links.size() >= kMaxLinks) m_links.clear();
        m_links[path] = {target.st_dev, target.st_ino};
    }
    bool leads_to(const std::string& path, const struct stat& target) {
        std::lock_guard lock(m_mutex);
        auto it = m_links.find(path);
        return it != m_links.end() && it->second.first == target.st_dev &&
               it->second.second == target.st_ino;
    }

  private:
    static constexpr std::size_t kMaxLinks = 4096;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::pair<dev_t, ino_t>> m_links;
};

LinksSeenAtRead& links_seen_at_read() {
    static LinksSeenAtRead links;
    return links;
}

// The path a save of `path` writes: the file a link there led to when the note was read
// (when it still leads there, as a regular file), else the path itself. The target is
// named below `folder` as the folder was opened, as the watcher names it.
std::string save_target(const std::string& folder, const std::string& path) {
    struct stat link;
    struct stat target;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return path;
    if (!links_seen_at_read().leads_to(path, target)) return path;
    int err = 0;
    auto real = canonical_path(path, err);
    if (!real) return path;
    auto real_folder = canonical_path(folder, err);
    if (real_folder && *real != *real_folder && paths::starts_with_components(*real, *real_folder))
        return folder + real->substr(real_folder->size());
    return *real;
}

}  // namespace

SvcResult<ReadFileResult> read_file(const std::optional<std::string>& folder,
                                    const std::string& path, bool show_plain_text) {
    if (auto s = reject_nul(path); !s) return svc_fail(s.error());
    if (auto s = guard_path(path, folder); !s) return svc_fail(s.error());
    std::string name = leaf::utf8::lossy(paths::file_name(path).value_or(""));
    if (!is_markdown_file(name) && !(show_plain_text && is_text_file(name)))
        return svc_fail(Error::of(Error::Kind::NotMarkdown));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return svc_fail_errno(errno);
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kReadLimit) return svc_fail(too_large(size));
    auto bytes = read_regular_file(path, kReadLimit);
    if (!bytes) {
        if (bytes.error().kind == Error::Kind::FileTooLarge)
            return svc_fail(too_large(kReadLimit + 1));
        return svc_fail(bytes.error());
    }
    if (!leaf::utf8::is_valid(*bytes)) return svc_fail(Error::io_text(kInvalidUtf8));
    struct stat link;
    links_seen_at_read().note(path, ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode), st);
    ReadFileResult out;
    out.content = std::move(bytes).value();
    if (size > kWarnLimit)
        out.warning =
            "Large file (" + megabytes_text(size) + " MB) \u2014 editing may be slower than usual";
    return out;
}

SvcResult<FileStamp> write_file(const std::optional<std::string>& folder, const std::string& path,
                                const std::string& content, RecentWrites& recent_writes) {
    if (auto s = reject_nul(path); !s) return svc_fail(s.error());
    if (auto s = guard_path(path, folder); !s) return svc_fail(s.error());
    // A text read_file would refuse is never written: it could not be opened again.
    if (content.size() > kReadLimit) return svc_fail(too_large(content.size()));
    const std::string target = save_target(*folder, path);
    if (target != path)
        if (auto s = guard_path(target, folder); !s) return svc_fail(s.error());
    auto root = WorkspaceRoot::open(*folder);
    if (!root) return svc_fail(root.error());
    auto entry = root->entry(target);
    if (!entry) return svc_fail(entry.error());
    recent_writes.begin(target);
    auto written = replace_entry(*entry, content);
    if (!written) {
        recent_writes.abort(target);
        return written;
    }
    recent_writes.finish(target, content);
    return written;
}

}  // namespace quillet::services
