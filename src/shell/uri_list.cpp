/*
 * Extracts local file paths from a URI list with one URI per line. Lines that are not usable local
 * file URIs are skipped without failing the rest, so the result may be empty.
 */
#include "shell/uri_list.h"

#include <optional>

#include "leaf/utf8.h"
#include "shell/asset_url.h"

namespace quillet::shell {

namespace {

// Only `s` is folded, so `prefix` must be given in lowercase.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The still-encoded path part of a local file URI, or nothing.
std::optional<std::string_view> local_path_part(std::string_view uri) {
    if (!starts_with_nocase(uri, "file:")) return std::nullopt;
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && starts_with_nocase(host, "localhost"))) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    // A raw '#' would start a fragment; one that belongs to a file name has to arrive as %23.
    if (rest.find('#') != std::string_view::npos) return std::nullopt;
    return rest;
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view text) {
    std::vector<std::string> paths;
    if (text.size() > kMaxUriListBytes) text = text.substr(0, kMaxUriListBytes);
    while (!text.empty() && paths.size() < kMaxDroppedPaths) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = trim(line);
        // A leading '#' marks a comment line in this format.
        if (line.empty() || line.front() == '#' || line.size() > kMaxUriBytes) continue;
        auto part = local_path_part(line);
        if (!part) continue;
        std::string path;
        // UTF-8 is checked after decoding, because percent escapes can produce arbitrary bytes.
        if (!percent_decode(*part, path) || !leaf::utf8::is_valid(path)) continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace quillet::shell
