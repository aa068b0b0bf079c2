/*
 * Finds the inline links of the listed files that lead to a moved path and points them at its new
 * place. repair_links checks the paths, resolves the old one once and hands each usable file to
 * repair_one, which reads the file, has rewrite_links build the new text and replaces the file if
 * it is unchanged since the read. rewrite_links takes the new target from relative_path, which
 * works on path text alone.
 */
#include "services/workspace/link_repair.h"

#include <re2/re2.h>

#include <algorithm>
#include <cerrno>

#include "common/log.h"
#include "leaf/utf8.h"
#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/workspace/file_io.h"
#include "services/workspace/workspace_entry.h"

namespace quillet::services {
namespace {

// Tries of one file that a save keeps changing under the repair.
constexpr int kRepairAttempts = 3;

// Group 1 is the link text and may be empty; group 2 is the target and needs at least one
// character. The pattern is compiled on the first call and shared afterwards.
const RE2& link_pattern() {
    static const RE2 re(R"(\[([^\]]*)\]\(([^)]+)\))");
    return re;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Rewrites one file; true when it was written. The file is read, rewritten and written
// without its lock; the new text goes in place only while the file is still the one read
// (a save in between makes it read again), so no save is ever undone.
bool repair_one(const Entry& entry, const std::string& base, const std::string& old_resolved,
                const std::string& new_path) {
    for (int attempt = 0; attempt < kRepairAttempts; ++attempt) {
        auto text = read_entry(entry, kReadLimit);
        if (!text || !leaf::utf8::is_valid(text->bytes)) return false;
        auto rewritten = rewrite_links(text->bytes, base, old_resolved, new_path);
        // A text read_file would refuse is not written.
        if (!rewritten || rewritten->size() > kReadLimit) return false;
        auto written = replace_entry(entry, *rewritten, text->stamp);
        if (written) return true;
        // ESTALE is the one error worth another round, which starts again from a fresh read; any
        // other failure would not be cured by reading again.
        if (written.error() != Error::io(ESTALE)) return false;
    }
    QLOG_WARN("quillet::services::link_repair", "Links in {} not repaired: the file kept changing",
              entry.name);
    return false;
}

}  // namespace

// Skips the front both paths share, climbs out of what is left of base, then goes down into what
// is left of target. From base /w/a to target /w/b/n.md that gives "../b/n.md"; equal paths give
// an empty text.
std::optional<std::string> relative_path(const std::string& target, const std::string& base) {
    bool ta = paths::is_absolute(target), ba = paths::is_absolute(base);
    if (ta != ba) {
        if (ta) return target;
        return std::nullopt;
    }
    auto t = paths::components(target);
    auto b = paths::components(base);
    std::vector<std::string_view> out;
    std::size_t i = 0, j = 0;
    for (;;) {
        bool has_a = i < t.size(), has_b = j < b.size();
        if (!has_a && !has_b) break;
        if (has_a && !has_b) {
            out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(i), t.end());
            break;
        }
        // The target is used up while base goes on, so each remaining level is climbed: /w seen
        // from /w/a/b is "../..".
        if (!has_a) {
            out.push_back("..");
            ++j;
            continue;
        }
        std::string_view a = t[i], bc = b[j];
        // Equal components may be dropped only while nothing has been put out; after that they no
        // longer belong to a common front.
        if (out.empty() && a == bc) {
            ++i;
            ++j;
            continue;
        }
        if (bc == ".") {
            out.push_back(a);
            ++i;
            ++j;
            continue;
        }
        // Which folder a ".." in base leads back into cannot be told from the text, so there is no
        // answer.
        if (bc == "..") return std::nullopt;
        out.push_back("..");
        // The first ".." was for component j itself; these are for the components below it. Base
        // /w/a/x and target /w/b.md give "../../b.md".
        for (std::size_t k = j + 1; k < b.size(); ++k) out.push_back("..");
        out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(i), t.end());
        break;
    }
    std::string joined;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (k) joined += '/';
        joined.append(out[k]);
    }
    return joined;
}

std::optional<std::string> rewrite_links(const std::string& text, const std::string& base,
                                         const std::string& old_resolved,
                                         const std::string& new_path) {
    const RE2& re = link_pattern();
    re2::StringPiece input(text);
    re2::StringPiece groups[3];
    std::string out;
    // pos marks the end of the text already copied to out, search the place where the next match
    // may begin. A link that is passed over moves only search, so it is copied unchanged along
    // with the text before the next rewritten link, or with the rest at the end.
    std::size_t pos = 0, search = 0;
    bool changed = false;
    // An empty outer value means not computed yet; an empty inner one means that no relative path
    // exists, and then matching links stay as they are.
    std::optional<std::optional<std::string>> relative;  // computed once, on first use
    while (search <= text.size() &&
           re.Match(input, search, text.size(), RE2::UNANCHORED, groups, 3)) {
        // The groups point into text itself, so the difference of the pointers is a byte offset.
        std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
        std::size_t end = start + groups[0].size();
        search = end;
        std::string_view target(groups[2].data(), groups[2].size());
        // "a.md#top" splits into "a.md" and "#top", and the fragment is put back behind the new
        // path. A bare "#top" leaves an empty part and is passed over.
        std::size_t hash = target.find('#');
        std::string_view part = target.substr(0, hash);
        std::string_view fragment =
            hash == std::string_view::npos ? std::string_view() : target.substr(hash);
        if (part.empty() || starts_with(part, "http://") || starts_with(part, "https://")) continue;
        std::string location = paths::join(base, part);
        auto resolved = resolve_path(location);
        if (!resolved || !paths::same_components(*resolved, old_resolved)) continue;
        if (!relative) {
            relative = relative_path(new_path, base);
            if (*relative) std::replace((*relative)->begin(), (*relative)->end(), '\\', '/');
        }
        if (!*relative) continue;
        out.append(text, pos, start - pos);
        out += '[';
        out.append(groups[1].data(), groups[1].size());
        out += "](";
        out += **relative;
        out.append(fragment);
        out += ')';
        pos = end;
        changed = true;
    }
    // Answering nullopt rather than an equal copy lets repair_one skip the write.
    if (!changed) return std::nullopt;
    out.append(text, pos, std::string::npos);
    return out;
}

SvcResult<std::uint64_t> repair_links(const std::optional<std::string>& folder,
                                      const std::string& old_path, const std::string& new_path,
                                      const std::vector<std::string>& file_paths) {
    if (auto s = reject_nul(old_path); !s) return svc_fail(s.error());
    if (auto s = guard_path(old_path, folder); !s) return svc_fail(s.error());
    if (auto s = reject_nul(new_path); !s) return svc_fail(s.error());
    if (auto s = guard_path(new_path, folder); !s) return svc_fail(s.error());
    // Resolved once for all files; when that fails, the path is compared as it was given.
    const std::string old_resolved = resolve_path(old_path).value_or(old_path);
    auto root = WorkspaceRoot::open(*folder);
    // A folder that cannot be opened counts as nothing repaired, not as an error.
    if (!root) return std::uint64_t{0};
    std::uint64_t count = 0;
    // An unusable path is skipped, so that it does not keep the other files from being repaired.
    for (const auto& path : file_paths) {
        if (!paths::is_absolute(path) || paths::has_nul(path)) continue;
        if (!is_inside_root(path, *folder)) continue;
        auto base = paths::parent(path);
        if (!base) continue;
        auto entry = root->entry(path);
        if (!entry) continue;
        if (repair_one(*entry, *base, old_resolved, new_path)) ++count;
    }
    return count;
}

}  // namespace quillet::services
