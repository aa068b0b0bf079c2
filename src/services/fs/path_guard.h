// The path guard: no workspace command touches a path outside the open folder.
//
// resolve_path gives a path's physical form: every symbolic link followed (a dangling link
// at the end is followed to its target too), "." and ".." taken out; below the deepest
// existing prefix the rest is normalised lexically. A symbolic-link loop gives nullopt.
// is_inside_root compares resolve_path(path) with the resolved root component by component.
// guard_path adds the open-folder and absolute-path checks. Paths holding a NUL byte are
// never inside. Thread-safe; reads the file system only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/error.h"

namespace quillet::services {

std::optional<std::string> resolve_path(const std::string& path);

// realpath(3): the canonical form of an existing path; nullopt with err set otherwise.
std::optional<std::string> canonical_path(const std::string& path, int& err);

bool is_inside_root(const std::string& path, const std::string& root);

// NoFolderOpen, PathNotAbsolute or OutsideWorkspace; success otherwise.
SvcStatus guard_path(const std::string& path, const std::optional<std::string>& folder);

// Io(EINVAL) when the path holds a NUL byte: checked before any guard or system call.
SvcStatus reject_nul(std::string_view path);

// The inside test for many paths against one root: resolves the root once and caches the
// resolved parents of the paths it sees. Single-threaded use.
class InsideTest {
  public:
    explicit InsideTest(const std::string& root);
    bool inside(const std::string& path);
    // The resolved form of the root.
    const std::string& root() const { return m_root; }

  private:
    std::optional<std::string> resolve(const std::string& path);
    std::string m_root;
    std::unordered_map<std::string, std::optional<std::string>> m_parents;
};

}  // namespace quillet::services
