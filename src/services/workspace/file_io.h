// read_file and write_file behind the commands of the same names.
//
// read_file: guard, name test (Markdown, or plain text when shown), the 50 MiB limit and
// the 5 MiB warning on the file's metadata, UTF-8 decoding. write_file: guard, the content
// written through replace_entry (never truncated in place) and what it left recorded in
// RecentWrites; a failed write is forgotten there. A note read through a symbolic link is
// saved through it while the link still leads to the file it led to when read; any other
// link at the note's name is replaced by the note, never written through. Main thread; one
// short internal lock for the links seen at read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/error.h"
#include "services/watch/recent_writes.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {

inline constexpr std::uint64_t kReadLimit = 52'428'800;  // 50 MiB
inline constexpr std::uint64_t kWarnLimit = 5'242'880;   // 5 MiB

struct ReadFileResult {
    std::string content;
    std::optional<std::string> warning;
};

SvcResult<ReadFileResult> read_file(const std::optional<std::string>& folder,
                                    const std::string& path, bool show_plain_text);

// Answers the written file's final status.
SvcResult<FileStamp> write_file(const std::optional<std::string>& folder, const std::string& path,
                                const std::string& content, RecentWrites& recent_writes);

// "{:.1}" of bytes / 1 MiB.
std::string megabytes_text(std::uint64_t bytes);

}  // namespace quillet::services
