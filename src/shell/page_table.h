// The page's files, compressed into the binary at build time (generated page_table.cpp).
#pragma once

#include <cstddef>
#include <string_view>

namespace quillet::shell {

struct PageFile {
    std::string_view path;          // with a leading "/", e.g. "/index.html"
    std::string_view content_type;  // e.g. "text/html"
    const unsigned char* data;      // brotli-compressed bytes
    std::size_t size;               // compressed size
    std::size_t original_size;
};

// Files are sorted by path (bytewise); find() bisects.
struct PageTable {
    const PageFile* files;
    std::size_t count;
    // "sha256-<base64>" of every script file and of the entry file's inline script.
    const std::string_view* script_hashes;
    std::size_t script_hash_count;

    const PageFile* find(std::string_view path) const;
};

// The generated table of this build.
const PageTable& page_table();

}  // namespace quillet::shell
