/*
 * Decides whether a path lies under a folder by comparing resolved forms rather than the texts as
 * given. resolve_path asks realpath first and falls back to walk for an absolute path that
 * realpath refuses, such as one naming a file still to be created. guard_path tests a single path
 * through is_inside_root, while InsideTest keeps the resolved root and parents between calls; both
 * end in starts_with_components.
 */
#include "services/fs/path_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

#include "services/fs/path_util.h"

namespace quillet::services {
namespace {

// The 41st link in one walk ends it with nullopt, which also stops links that point at each other.
constexpr int kMaxLinkHops = 40;

std::optional<std::string> read_link(const std::string& path) {
    std::string buf(256, '\0');
    for (;;) {
        // readlink does not report truncation, so a result that fills the buffer may be cut short
        // and is read again at twice the size: a 300-byte target fills the first 256 bytes and
        // fits in 512.
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        if (buf.size() >= PATH_MAX * 4) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

void push_components_front(std::deque<std::string>& pending, std::string_view path) {
    auto comps = paths::components(path);
    // Runs backwards because each component goes to the front: for "b/c", c is put in first, then
    // b, and b is taken out first.
    for (auto it = comps.rbegin(); it != comps.rend(); ++it)
        if (*it != "/") pending.emplace_front(*it);
}

// Walks an absolute path component by component, following links, until a component is
// missing; the rest is applied lexically.
std::optional<std::string> walk(const std::string& path) {
    std::deque<std::string> pending;
    push_components_front(pending, path);
    std::vector<std::string> resolved;  // components of a real directory chain
    bool missing = false;
    int hops = 0;
    auto current = [&resolved] {
        std::string s;
        for (const auto& c : resolved) s += "/" + c;
        return s.empty() ? std::string("/") : s;
    };
    while (!pending.empty()) {
        std::string c = std::move(pending.front());
        pending.pop_front();
        if (c == ".") continue;
        if (c == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        if (missing) {
            resolved.push_back(std::move(c));
            continue;
        }
        std::string next = current();
        if (next.size() > 1) next += '/';
        next += c;
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) {
            missing = true;
            resolved.push_back(std::move(c));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > kMaxLinkHops) return std::nullopt;
            auto target = read_link(next);
            if (!target) {
                missing = true;
                resolved.push_back(std::move(c));
                continue;
            }
            // The link's own name was not pushed, so a relative target continues from the folder
            // holding the link: with /a/l pointing to ../b, ".." removes a and the result is /b.
            // An absolute target starts again from the root.
            if (paths::is_absolute(*target)) resolved.clear();
            push_components_front(pending, *target);
            continue;
        }
        resolved.push_back(std::move(c));
        // Nothing can be below a non-directory: what follows is lexical.
        if (!S_ISDIR(st.st_mode)) missing = true;
    }
    return current();
}

std::optional<std::string> real_path(const std::string& path) {
    int err = 0;
    return canonical_path(path, err);
}

}  // namespace

std::optional<std::string> canonical_path(const std::string& path, int& err) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) {
        err = errno;
        return std::nullopt;
    }
    std::string out(r);
    std::free(r);
    return out;
}

std::optional<std::string> resolve_path(const std::string& path) {
    if (paths::has_nul(path)) return std::nullopt;
    if (auto r = real_path(path)) return r;
    // Returned as given, such a path has no leading "/" component and cannot match an absolute
    // root.
    if (!paths::is_absolute(path)) return path;
    return walk(path);
}

bool is_inside_root(const std::string& path, const std::string& root) {
    if (paths::has_nul(path) || paths::has_nul(root)) return false;
    auto candidate = resolve_path(path);
    if (!candidate) return false;
    auto root_resolved = real_path(root).value_or(root);
    return paths::starts_with_components(*candidate, root_resolved);
}

SvcStatus reject_nul(std::string_view path) {
    if (paths::has_nul(path)) return svc_fail_errno(EINVAL);
    return ok_unit;
}

SvcStatus guard_path(const std::string& path, const std::optional<std::string>& folder) {
    if (!folder) return svc_fail(Error::of(Error::Kind::NoFolderOpen));
    // Checked before the inside test, because realpath would resolve a relative path against the
    // process's current directory.
    if (!paths::is_absolute(path)) return svc_fail(Error::of(Error::Kind::PathNotAbsolute));
    if (!is_inside_root(path, *folder)) return svc_fail(Error::of(Error::Kind::OutsideWorkspace));
    return ok_unit;
}

InsideTest::InsideTest(const std::string& root) {
    m_root = paths::has_nul(root) ? std::string() : real_path(root).value_or(root);
}

std::optional<std::string> InsideTest::resolve(const std::string& path) {
    if (paths::has_nul(path)) return std::nullopt;
    if (!paths::is_absolute(path)) return resolve_path(path);
    auto name = paths::file_name(path);
    auto parent = paths::parent(path);
    struct stat st;
    // A plain last name that is not a link: the resolved parent joined with the name.
    if (name && parent && ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        auto it = m_parents.find(*parent);
        if (it == m_parents.end()) it = m_parents.emplace(*parent, real_path(*parent)).first;
        if (it->second) return paths::join(*it->second, *name);
    }
    return resolve_path(path);
}

bool InsideTest::inside(const std::string& path) {
    // An empty root has no components and would count as a prefix of any path, so it is refused
    // here.
    if (m_root.empty()) return false;
    auto candidate = resolve(path);
    return candidate && paths::starts_with_components(*candidate, m_root);
}

}  // namespace quillet::services
