/*
 * Reads and writes one text file under path checks. read_file and write_file both refuse a path
 * with a NUL byte first, then consult guard_path before going on. They share one size limit, and
 * failures come back as Error values.
 */
#include "services/file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "leaf/utf8.h"
#include "services/file_kinds.h"
#include "services/path_guard.h"
#include "services/path_util.h"
#include "services/safe_io.h"
#include "services/workspace_entry.h"

namespace quillet::services {

// One MB is 1048576 bytes here, so 1572864 gives "1.5".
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

}  // namespace

SvcResult<ReadFileResult> read_file(const std::optional<std::string>& folder,
                                    const std::string& path, bool show_plain_text) {
    // c_str() ends at the first NUL, so without this check the path opened could differ from the
    // path given.
    if (auto s = reject_nul(path); !s) return svc_fail(s.error());
    if (auto s = guard_path(path, folder); !s) return svc_fail(s.error());
    // The lossy name serves the file kind check only; the file is opened by its raw path.
    std::string name = leaf::utf8::lossy(paths::file_name(path).value_or(""));
    if (!is_markdown_file(name) && !(show_plain_text && is_text_file(name)))
        return svc_fail(Error::of(Error::Kind::NotMarkdown));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return svc_fail_errno(errno);
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kReadLimit) return svc_fail(too_large(size));
    auto bytes = read_regular_file(path, kReadLimit);
    if (!bytes) {
        // The size from stat can be out of date by now: a file that has since grown past the limit
        // is reported with the smallest size above it.
        if (bytes.error().kind == Error::Kind::FileTooLarge)
            return svc_fail(too_large(kReadLimit + 1));
        return svc_fail(bytes.error());
    }
    if (!leaf::utf8::is_valid(*bytes)) return svc_fail(Error::io_text(kInvalidUtf8));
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
    auto root = WorkspaceRoot::open(*folder);
    if (!root) return svc_fail(root.error());
    auto entry = root->entry(path);
    if (!entry) return svc_fail(entry.error());
    // Called before the file changes, and followed by exactly one of abort or finish with the same
    // path on the returns below.
    recent_writes.begin(path);
    auto written = replace_entry(*entry, content);
    if (!written) {
        recent_writes.abort(path);
        return written;
    }
    recent_writes.finish(path, content);
    return written;
}

}  // namespace quillet::services
