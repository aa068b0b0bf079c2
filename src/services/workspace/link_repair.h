// repair_links behind the command of the same name: after a move or rename, rewrites every
// inline link "[text](target)" whose target resolves to the old path so that it points at
// the new path, relative to the linking file's folder, keeping text and fragment.
//
// Link targets and the old path are resolved physically (links followed, ".." taken out,
// lexically below the deepest existing folder) before comparing. Each file is read and
// written from the open folder's descriptor (a symbolic link at its last component is
// passed over, never written through) and replaced through a temporary sibling only while
// it is still the file that was read: a save made meanwhile is kept and the file is read
// again (up to three times). A file that fails is not counted and left intact. Runs on a
// worker; the saves of the main thread wait for it only around its rename.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/error.h"

namespace quillet::services {

SvcResult<std::uint64_t> repair_links(const std::optional<std::string>& folder,
                                      const std::string& old_path, const std::string& new_path,
                                      const std::vector<std::string>& file_paths);

// The path that leads from folder `base` to `target`, or nullopt.
std::optional<std::string> relative_path(const std::string& target, const std::string& base);

// The new text of one file (base folder B), or nullopt when no link changed.
std::optional<std::string> rewrite_links(const std::string& text, const std::string& base,
                                         const std::string& old_resolved,
                                         const std::string& new_path);

}  // namespace quillet::services
