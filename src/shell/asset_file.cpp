#include "shell/asset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/content_type.h"
#include "shell/page_server.h"

namespace quillet::shell {

std::optional<std::string> asset_path_from_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "asset://";
    if (uri.size() < kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return std::nullopt;
    }
    uri.remove_prefix(kScheme.size());
    auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    auto rest = uri.substr(slash + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    if (!percent_decode(rest, path) || path.empty()) return std::nullopt;
    if (path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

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
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    AssetFile file;
    file.fd = fd;
    file.size = static_cast<std::uint64_t>(after.st_size);
    file.content_type = std::string(content_type_for(path));
    return file;
}

}  // namespace quillet::shell
