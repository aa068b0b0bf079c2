/*
 * Turns a source path into a Markdown file name and lists the alternatives to try when that name
 * is taken. The two name functions work on the text alone; unique_import_path joins each candidate
 * to the folder and asks the disk. Its answer reserves nothing, so the name can be taken before
 * the file is created.
 */
#include "services/import/import_naming.h"

#include <sys/stat.h>

#include <cerrno>

#include "leaf/utf8.h"
#include "services/fs/path_util.h"

namespace quillet::services {
namespace {

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Taken unless lstat says the name does not exist (a dangling link, or a name we may not
// look at, is taken).
bool is_free(const std::string& path) {
    struct stat st;
    // ENOTDIR also counts as free, since nothing can exist below a path component that is not a
    // folder.
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

// Only the last extension goes: "archive.tar.gz" gives "archive.tar.md". A dot in first place is
// part of the name, not the start of an extension.
std::string markdown_file_name(const std::string& path) {
    auto name = paths::file_name(path);
    if (!name) return "imported.md";
    auto dot = name->rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot);
    return leaf::utf8::lossy(stem) + ".md";
}

// "notes.txt" gives "notes.md" and "README" gives "README.md". The test for ".md" is
// case-sensitive, so "A.MD" becomes "A.md".
std::string markdown_copy_name(const std::string& path) {
    auto name = paths::file_name(path);
    if (!name) return "imported.md";
    if (ends_with(*name, ".md")) return *name;
    auto dot = name->rfind('.');
    if (dot == std::string::npos) return *name + ".md";
    return name->substr(0, dot) + ".md";
}

std::vector<std::string> import_name_candidates(const std::string& name) {
    std::string stem = name;
    std::string ext = "md";
    if (auto dot = name.rfind('.'); dot != std::string::npos) {
        stem = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    std::vector<std::string> out;
    // The name itself, 99 numbered ones and the "-import" one make 101.
    out.reserve(101);
    out.push_back(name);
    for (int n = 1; n <= 99; ++n) out.push_back(stem + "-" + std::to_string(n) + "." + ext);
    out.push_back(stem + "-import." + ext);
    return out;
}

std::string unique_import_path(const std::string& folder, const std::string& name) {
    auto candidates = import_name_candidates(name);
    for (const auto& c : candidates) {
        std::string path = paths::join(folder, c);
        if (is_free(path)) return path;
    }
    // With all 101 names taken this answers the last one although it exists, so a returned path is
    // no proof that it is free.
    return paths::join(folder, candidates.back());
}

}  // namespace quillet::services
