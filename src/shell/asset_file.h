// The `asset` scheme's file access: asset://localhost/<percent-encoded absolute path>.
// Only regular files are served (symbolic links are followed); directories, FIFOs and
// devices are refused without being opened, so a request never blocks. GTK-free.
//
// Thread: any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quillet::shell {

// The absolute file path named by an asset URL, or nullopt when the URL is not one
// (another scheme or host, a malformed escape, a NUL byte).
std::optional<std::string> asset_path_from_uri(std::string_view uri);

struct AssetFile {
    int fd = -1;  // owned by the caller; open for reading
    std::uint64_t size = 0;
    std::string content_type;
};

// Opens the file for serving; the error is the HTTP status to answer (404 missing or not a
// regular file, 403 permission denied).
Result<AssetFile, int> open_asset(const std::string& path);

}  // namespace quillet::shell
