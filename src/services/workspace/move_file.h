// move_file behind the command of the same name: renames an entry into another directory of
// the open folder. Without `overwrite` the target is never replaced (RENAME_NOREPLACE).
// Only a rename across file systems (EXDEV) falls back to a copy of a regular file, written
// to a temporary sibling and put in place exclusively (or over the target with `overwrite`),
// then the source is removed. Two names of one file are refused. The rename and the copy
// work from the open folder's descriptor with no link followed on the way, holding both
// entries' locks (workspace_entry.h). Main thread.
#pragma once

#include <optional>
#include <string>

#include "services/error.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {

inline constexpr const char* kTargetExists =
    "A file with that name already exists in the destination";
inline constexpr const char* kSameFile = "Source and destination are the same file";

SvcResult<std::string> move_file(const std::optional<std::string>& folder,
                                 const std::string& source, const std::string& destination_dir,
                                 bool overwrite);

// The EXDEV fallback: copies regular file `source` (never through a link) to `target`.
SvcStatus copy_then_remove(const Entry& source, const Entry& target, bool overwrite);
// The same by paths, for tests.
SvcStatus copy_then_remove(const std::string& source, const std::string& target, bool overwrite);

}  // namespace quillet::services
