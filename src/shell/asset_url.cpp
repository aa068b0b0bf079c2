/*
 * Maps an asset URL to a file path: it matches the scheme without regard to case, accepts an empty
 * or localhost host, cuts off query and fragment, and then decodes what is left.
 */
#include "shell/asset_url.h"

namespace quillet::shell {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool percent_decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Both digits must be there: for "%4", i + 2 equals the size of 2 and the escape is
            // refused.
            if (i + 2 >= in.size()) return false;
            int hi = hex_value(in[i + 1]);
            int lo = hex_value(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0') return false;
        out.push_back(c);
    }
    return true;
}

std::optional<std::string> asset_path_from_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "asset://";
    if (uri.size() < kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return std::nullopt;
    }
    uri.remove_prefix(kScheme.size());
    auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    auto rest = uri.substr(slash + 1);
    // Cut before decoding, so an encoded %3F or %23 stays part of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    if (!percent_decode(rest, path) || path.empty()) return std::nullopt;
    if (path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

}  // namespace quillet::shell
