/*
 * Builds the path from the environment, taking an absolute XDG_DATA_HOME as the base and otherwise
 * asking home_dir for the home to build on. An empty string from home_dir means that none was
 * found, which app_data_dir turns into its error.
 */
#include "services/state/app_data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "services/fs/path_util.h"

namespace quillet::services {
namespace {

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    // A user without an entry gives return value 0 with a null result, so both are tested.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir && *result->pw_dir)
        return result->pw_dir;
    return {};
}

}  // namespace

Result<std::string, std::string> app_data_dir() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        std::string home = home_dir();
        if (home.empty())
            return make_err(std::string("No home directory found for the application data"));
        base = paths::join(home, ".local/share");
    }
    return paths::join(base, kAppIdentifier);
}

}  // namespace quillet::services
