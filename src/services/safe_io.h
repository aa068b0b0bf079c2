// File reading and writing that cannot block on special files and never leaves a document
// half-written.
//
// read_regular_file opens with O_NONBLOCK, accepts regular files only (a directory gives
// EISDIR, a FIFO or device the "Not a regular file" text) and reads at most max_bytes
// (more gives Error FileTooLarge with an empty text; callers word it).
//
// replace_file writes a hidden temporary sibling, fsyncs it and renames it over the file,
// keeping the old file's permission bits (0666 less umask for a new file). A symbolic link
// is replaced at its target, never turned into a file. When the directory refuses a new
// entry (EACCES) but the file itself is writable, the file is rewritten in place.
//
// Thread-safe; blocking I/O on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/error.h"

namespace quillet::services {

SvcResult<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes);

SvcStatus replace_file(const std::string& path, std::string_view bytes);

// Writes all bytes to fd (EINTR and short writes handled); errno value on failure, 0 on success.
int write_all(int fd, std::string_view bytes);

}  // namespace quillet::services
