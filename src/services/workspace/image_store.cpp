/*
 * Turns base64 text into a new file inside the workspace and answers its bare name, not its path.
 * save_image only adds the clock reading; save_image_at does the checks, the decoding, the opening
 * of the folder and the writing. All refusals of the input come before the file is created.
 */
#include "services/workspace/image_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/base64.h"
#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {
namespace {

constexpr int kMaxNameAttempts = 1000;

}  // namespace

SvcResult<std::string> save_image_at(const std::optional<std::string>& folder,
                                     const std::string& dir, const std::string& image_base64,
                                     std::int64_t now_ms) {
    if (!folder) return svc_fail(Error::of(Error::Kind::NoFolderOpen));
    if (auto s = reject_nul(dir); !s) return svc_fail(s.error());
    if (!paths::is_absolute(dir)) return svc_fail(Error::of(Error::Kind::PathNotAbsolute));
    if (!is_inside_root(dir, *folder)) return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
    // The limit counts encoded characters and is tested before decoding, so an oversized text
    // costs no decoding. Four characters carry three bytes: 10,485,760 of them hold at most
    // 7,864,320 bytes.
    if (image_base64.size() > kImageBase64Limit)
        return svc_fail(Error::of(Error::Kind::ImageTooLarge));
    auto bytes = base64::decode(image_base64);
    if (!bytes) return svc_fail(Error::message(bytes.error()));
    if (bytes->empty()) return svc_fail(Error::message(kEmptyImage));
    auto root = WorkspaceRoot::open(*folder);
    if (!root) return svc_fail(root.error());
    auto dir_fd = root->dir(dir);
    if (!dir_fd) return svc_fail(dir_fd.error());
    const int at = dir_fd->get();
    // O_EXCL makes the test for a free name and the creation one step. With now_ms 5000 and
    // image-5000.png taken, the next try is image-5001.png; an error other than EEXIST ends the
    // loop at once.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = "image-" + std::to_string(now_ms + attempt) + ".png";
        int fd =
            ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return svc_fail_errno(errno);
        }
        int err = write_all(fd, *bytes);
        // close can report a write error that came late, so it counts as a failure too, but an
        // earlier error from write_all is kept.
        if (::close(fd) != 0 && !err) err = errno;
        if (err) {
            ::unlinkat(at, name.c_str(), 0);
            return svc_fail_errno(err);
        }
        return name;
    }
    return svc_fail_errno(EEXIST);
}

SvcResult<std::string> save_image(const std::optional<std::string>& folder, const std::string& dir,
                                  const std::string& image_base64) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return save_image_at(folder, dir, image_base64, ms);
}

}  // namespace quillet::services
