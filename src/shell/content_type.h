// Content types by file extension, shared by the page table generator and the schemes.
// Pure function, no allocation; unknown extensions give "application/octet-stream".
#pragma once

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace quillet::shell {

// Finds the extension as the text after the last dot of the last path component, lowercases it
// into a fixed buffer and looks it up in a table by linear search. The returned view points at a
// string literal, so it stays valid after the path is gone.
inline std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
        {"html", "text/html"},       {"htm", "text/html"},         {"css", "text/css"},
        {"js", "text/javascript"},   {"mjs", "text/javascript"},   {"json", "application/json"},
        {"map", "application/json"}, {"wasm", "application/wasm"}, {"svg", "image/svg+xml"},
        {"png", "image/png"},        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},        {"webp", "image/webp"},       {"avif", "image/avif"},
        {"bmp", "image/bmp"},        {"ico", "image/x-icon"},      {"tif", "image/tiff"},
        {"tiff", "image/tiff"},      {"woff2", "font/woff2"},      {"woff", "font/woff"},
        {"ttf", "font/ttf"},         {"otf", "font/otf"},          {"txt", "text/plain"},
        {"md", "text/markdown"},     {"xml", "application/xml"},   {"pdf", "application/pdf"},
    }};
    // Cutting at the slash first keeps a dot in a folder name from counting: "v1.2/readme" leaves
    // "readme", which has no extension.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // Turns away a missing dot, a trailing dot and extensions longer than the eight bytes of ext,
    // which the copy loop fills without a check of its own. For "a.html" the length is 6 - 1 - 1 =
    // 4.
    if (dot == std::string_view::npos || dot + 1 >= name.size() || name.size() - dot - 1 > 8) {
        return "application/octet-stream";
    }
    std::array<char, 8> ext{};
    std::size_t n = 0;
    for (char c : name.substr(dot + 1)) {
        ext[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view lower(ext.data(), n);
    auto it = std::find_if(kTypes.begin(), kTypes.end(),
                           [&](const auto& entry) { return entry.first == lower; });
    return it == kTypes.end() ? std::string_view("application/octet-stream") : it->second;
}

}  // namespace quillet::shell
