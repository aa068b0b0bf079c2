// The `asset` scheme's file access (its URLs: shell/asset_url.h).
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
#include "shell/asset_url.h"

namespace quillet::shell {

struct AssetFile {
    int fd = -1;  // owned by the caller; open for reading
    std::uint64_t size = 0;
    std::string content_type;
};

// Opens the file for serving; the error is the HTTP status to answer (404 missing or not a
// regular file, 403 permission denied).
Result<AssetFile, int> open_asset(const std::string& path);

}  // namespace quillet::shell
