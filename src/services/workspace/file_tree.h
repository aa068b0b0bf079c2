// The folder tree: scan_dir turns a directory into FileEntry records (subfolders and the
// Markdown files, plus plain-text files when asked), sorted directories first, then by the
// names' bytes. Hidden entries (".name") are never listed; excluded names are skipped;
// recursion stops 10 levels below the scanned folder. A subfolder that cannot be listed is
// kept with empty children (logged as a warning); only the scanned folder itself failing
// fails the scan. Symbolic links are never descended into.
//
// Takes no lock; safe to run concurrently. The scanned folder's subfolders are scanned on up
// to four threads (the calling one included). Names and paths are UTF-8 (invalid bytes -> U+FFFD).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/error.h"

namespace quillet::services {

struct FileEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    std::vector<FileEntry> children;    // directories only
    std::optional<double> modified_at;  // files only: ms since the Unix epoch

    bool operator==(const FileEntry&) const = default;
};

using ExcludedDirs = std::optional<std::set<std::string>>;

inline constexpr std::uint32_t kMaxScanDepth = 10;

SvcResult<std::vector<FileEntry>> scan_dir(const std::string& dir, std::uint32_t depth,
                                           const ExcludedDirs& excluded, bool show_plain_text);

nlohmann::json to_json(const FileEntry& entry);
nlohmann::json to_json(const std::vector<FileEntry>& tree);

// The JSON text of to_json(tree).dump(), written straight from the records.
std::string tree_json_text(const std::vector<FileEntry>& tree);
// The same, appended to `out` (reserved for the whole tree first).
void append_tree_json(std::string& out, const std::vector<FileEntry>& tree);

}  // namespace quillet::services
