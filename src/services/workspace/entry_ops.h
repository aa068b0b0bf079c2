// create_file, create_folder, rename_file and delete_file behind the commands of the same
// names. None replaces or empties an existing entry: creation is exclusive (O_EXCL, mkdir)
// and renaming uses RENAME_NOREPLACE; a dangling symbolic link counts as an existing entry.
// After the guard, every change is made from the open folder's descriptor with no link
// followed on the way (workspace_entry.h); renames and unlinks hold the entries' locks.
// Main thread. Answers are the new paths as text.
#pragma once

#include <optional>
#include <string>

#include "services/error.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {

SvcResult<std::string> create_file(const std::optional<std::string>& folder, const std::string& dir,
                                   const std::string& name);
SvcResult<std::string> create_folder(const std::optional<std::string>& folder,
                                     const std::string& dir, const std::string& name);
SvcResult<std::string> rename_file(const std::optional<std::string>& folder,
                                   const std::string& old_path, const std::string& new_name);
SvcStatus delete_file(const std::optional<std::string>& folder, const std::string& path);

// rename(2) that fails with EEXIST instead of replacing; falls back to a checked rename where
// the file system lacks RENAME_NOREPLACE. Returns 0 or an errno value.
int rename_noreplace(const std::string& from, const std::string& to);
int rename_noreplace_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

// The entry of a workspace path reached from the open folder's descriptor (workspace_entry.h).
SvcResult<Entry> workspace_entry(const std::string& folder, const std::string& path);

// True when an entry exists at path (not following a final symbolic link).
bool entry_exists(const std::string& path);

}  // namespace quillet::services
