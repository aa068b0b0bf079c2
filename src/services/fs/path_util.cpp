/*
 * Splits and rebuilds path texts by their separators. components is the base for the comparisons
 * and for lexically_normal, while parent and file_name both cut at the offsets last_component
 * finds, so they agree on which part is last. The views that components returns point into the
 * caller's text; functions returning std::string hand out their own copy.
 */
#include "services/fs/path_util.h"

#include <cstring>

namespace quillet::services::paths {

bool has_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

bool is_absolute(std::string_view path) {
    return !path.empty() && path[0] == '/';
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    const std::size_t n = path.size();
    if (n > 0 && path[0] == '/') {
        // The root is a component of its own, so "/a" gives "/" and "a" and differs from the
        // relative "a".
        out.push_back(path.substr(0, 1));
        i = 1;
    }
    bool first = true;
    while (i < n) {
        while (i < n && path[i] == '/') ++i;
        if (i >= n) break;
        std::size_t j = i;
        while (j < n && path[j] != '/') ++j;
        std::string_view c = path.substr(i, j - i);
        // A leading "." of a relative path is kept; every other "." is dropped.
        if (c != "." || (first && out.empty())) out.push_back(c);
        first = false;
        i = j;
    }
    return out;
}

std::string join(std::string_view base, std::string_view name) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    std::string out(base);
    if (!out.empty() && out.back() != '/') out += '/';
    out.append(name);
    return out;
}

namespace {

// Offsets [begin, end) of the last component, after trailing separators and "." parts.
bool last_component(std::string_view path, std::size_t& begin, std::size_t& end) {
    std::size_t e = path.size();
    // Works backwards: for "a/b/./" the slash goes, the "." is stepped over, the next slash goes,
    // and [2, 3) remains for b. A lone "." has nothing before it and is returned as the component.
    for (;;) {
        while (e > 1 && path[e - 1] == '/') --e;
        if (e == 0) return false;
        if (e == 1 && path[0] == '/') return false;
        std::size_t b = e;
        while (b > 0 && path[b - 1] != '/') --b;
        std::string_view c = path.substr(b, e - b);
        if (c == "." && b > 0) {  // "a/." : step over the "." part
            e = b;
            continue;
        }
        begin = b;
        end = e;
        return true;
    }
}

}  // namespace

std::optional<std::string> parent(std::string_view path) {
    std::size_t b, e;
    if (!last_component(path, b, e)) return std::nullopt;
    // "x//y" gives "x" and "/a" keeps its "/"; a bare "y" gives an empty text, not nullopt.
    std::size_t p = b;
    while (p > 1 && path[p - 1] == '/') --p;
    if (p == 1 && path[0] == '/') return std::string("/");
    // Drop trailing "." parts of the parent as components() would.
    std::string_view rest = path.substr(0, p);
    // For "a/./b" the cut above leaves "a/.", which becomes "a" here.
    while (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.") {
        rest.remove_suffix(2);
        while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    }
    return std::string(rest);
}

std::optional<std::string> file_name(std::string_view path) {
    std::size_t b, e;
    if (!last_component(path, b, e)) return std::nullopt;
    std::string_view c = path.substr(b, e - b);
    if (c == ".." || c == ".") return std::nullopt;
    return std::string(c);
}

bool starts_with_components(std::string_view path, std::string_view root) {
    auto p = components(path);
    auto r = components(root);
    // Whole components are compared, so "/a/bc" does not start with "/a/b", while a path does
    // start with itself.
    if (r.size() > p.size()) return false;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (p[i] != r[i]) return false;
    return true;
}

bool same_components(std::string_view a, std::string_view b) {
    return components(a) == components(b);
}

std::string lexically_normal(std::string_view path) {
    std::vector<std::string_view> stack;
    for (std::string_view c : components(path)) {
        if (c == "/" || c == ".") continue;
        if (c == "..") {
            // In "/a/../../b" the first ".." removes a, the second finds nothing to remove, and
            // the result is "/b".
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.push_back(c);
    }
    std::string out;
    for (auto c : stack) {
        out += '/';
        out.append(c);
    }
    return out.empty() ? std::string("/") : out;
}

}  // namespace quillet::services::paths
