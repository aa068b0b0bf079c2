/*
 * Writes state files so that a reader finds either the old content or the new, and reads them back
 * whole. write_json_atomic only formats the record; write_text_atomic does the work, in the order
 * per-path mutex, parent directories, temporary file, flush, rename. Failures travel as errno
 * values until they are turned into text on return.
 */
#include "services/state/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "leaf/utf8.h"
#include "services/error.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"

namespace quillet::services {
namespace {

std::shared_ptr<std::mutex> mutex_for(const std::string& path) {
    static std::mutex registry_mutex;
    static std::unordered_map<std::string, std::shared_ptr<std::mutex>> registry;
    // The registry's own mutex is held only for the lookup, so writers of different paths do not
    // wait for each other's I/O. Entries stay for the life of the process, which lets later
    // writers of a path meet at the same mutex.
    std::lock_guard lock(registry_mutex);
    auto& slot = registry[paths::lexically_normal(path)];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

// Works from the deepest existing directory down: for "/a/b/c" with only "/a" present, the calls
// recurse to "/a", then create "/a/b" and "/a/b/c". Returns 0 or an errno value.
int make_dirs(const std::string& dir) {
    if (dir.empty()) return 0;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (auto parent = paths::parent(dir)) {
        if (int err = make_dirs(*parent)) return err;
    }
    // EEXIST counts as success because another process may create the directory after the stat.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return 0;
}

}  // namespace

std::string pretty_json(const nlohmann::ordered_json& record) {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Status<std::string> write_json_atomic(const std::string& path,
                                      const nlohmann::ordered_json& record) {
    return write_text_atomic(path, pretty_json(record), 0666);
}

Status<std::string> write_text_atomic(const std::string& path, std::string_view text,
                                      unsigned mode) {
    // A NUL byte would cut the path short at c_str() and so name another file.
    if (paths::has_nul(path)) return make_err(os_error_text(EINVAL));
    auto lock_holder = mutex_for(path);
    std::lock_guard lock(*lock_holder);
    if (auto parent = paths::parent(path)) {
        if (int err = make_dirs(*parent)) return make_err(os_error_text(err));
    }
    // A name of its own per write: another process may be writing the same file.
    const std::string dir = paths::parent(path).value_or("");
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // The temporary file sits in the target's directory because rename cannot cross file
        // systems.
        tmp = paths::join(dir.empty() ? std::string(".") : dir, temporary_sibling_name());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) return make_err(os_error_text(errno));
    }
    if (fd < 0) return make_err(os_error_text(EEXIST));
    // err keeps the first failure, and later steps are skipped except close, which must run in
    // either case.
    int err = write_all(fd, text);
    // Flushed before the rename, so that a crash cannot leave the target's name on content that
    // never reached the disk.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        return make_err(os_error_text(err));
    }
    return ok_unit;
}

Result<std::string, std::string> read_state_file(const std::string& path) {
    auto bytes = read_regular_file(path, 64ull << 20);
    if (!bytes) return make_err(std::string("unreadable"));
    if (!leaf::utf8::is_valid(*bytes)) return make_err(std::string(kInvalidUtf8));
    return std::move(bytes).value();
}

}  // namespace quillet::services
