/*
 * Turns a path into an open descriptor with its size and content type, testing the file type
 * before the open and again on the descriptor, so that the file served is the same inode that was
 * judged regular.
 */
#include "shell/asset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/content_type.h"

namespace quillet::shell {

Result<AssetFile, int> open_asset(const std::string& path) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return make_err(errno == EACCES ? 403 : 404);
    if (!S_ISREG(before.st_mode)) return make_err(404);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return make_err(errno == EACCES ? 403 : 404);
    struct stat after {};
    // The path may have been swapped between stat and open.
    if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_ino != before.st_ino ||
        after.st_dev != before.st_dev) {
        ::close(fd);
        return make_err(404);
    }
    // Non-blocking mode was needed for the open alone; readers get a blocking descriptor, unless
    // fcntl fails and the flag stays set.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    AssetFile file;
    file.fd = fd;
    file.size = static_cast<std::uint64_t>(after.st_size);
    file.content_type = std::string(content_type_for(path));
    return file;
}

}  // namespace quillet::shell
