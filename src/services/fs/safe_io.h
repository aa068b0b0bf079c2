// File reading and writing that cannot block on special files and never leaves a document
// half-written.
//
// read_regular_file opens with O_NONBLOCK, accepts regular files only (a directory gives
// EISDIR, a FIFO or device the "Not a regular file" text) and reads at most max_bytes
// (more gives Error FileTooLarge with an empty text; callers word it).
//
// replace_file writes a hidden temporary sibling (".quillet-save-XXXXXXXX.tmp", short
// whatever the target's name), fsyncs it and renames it over the file, keeping the old
// file's permission bits (0666 less umask for a new file). A symbolic link is replaced at
// its target, never turned into a file. When the directory refuses a new entry (EACCES)
// but the file itself is writable, the file is rewritten in place after reserving the
// space for the new text (refused when it cannot be reserved), so a full disk leaves the
// old text whole. It serves files the user chose (exports); workspace files are written
// with replace_entry (workspace_entry.h).
//
// remove_stale_save_files deletes temporary siblings left by a killed process (older than
// a minute) in a folder and its subfolders, as the folder scan walks them (no hidden or
// excluded folders, no links, 10 levels); answers how many it removed.
//
// Thread-safe; blocking I/O on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/error.h"
#include "services/workspace/file_tree.h"

namespace quillet::services {

SvcResult<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes);

// The reading step: at most max_bytes (FileTooLarge beyond) from fd, `size` as fstat gave it.
SvcResult<std::string> read_open_file(int fd, std::uint64_t size, std::uint64_t max_bytes);

// The opening step of read_regular_file: the descriptor (the caller closes it) and the size.
SvcResult<int> open_regular_file(const std::string& path, std::uint64_t& size);

SvcStatus replace_file(const std::string& path, std::string_view bytes);

// A fresh name for a temporary sibling, and whether a name is one.
std::string temporary_sibling_name();
bool is_save_temporary(std::string_view name);
std::size_t remove_stale_save_files(const std::string& root, const ExcludedDirs& excluded);

// Makes a write past the process's file-size limit (RLIMIT_FSIZE) fail with EFBIG instead of
// killing the process with SIGXFSZ. Called once at start-up.
void ignore_file_size_signal();

// Rewrites an open file with bytes: the space is reserved first, so a full disk refuses the
// write before a byte of the old text is touched; then written, truncated and fsynced.
// errno value on failure, 0 on success.
int fill_in_place(int fd, std::string_view bytes);

// Writes all bytes to fd (EINTR and short writes handled); errno value on failure, 0 on success.
int write_all(int fd, std::string_view bytes);

}  // namespace quillet::services
