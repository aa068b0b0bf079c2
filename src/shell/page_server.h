// Serving the page table to the web view: path resolution with its fallback chain,
// decompression, and for the entry file a fresh style nonce and the Content-Security-Policy
// header. GTK-free; the scheme handler in web_page.cpp wraps it.
//
// Thread: any (pure functions over the immutable table).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/asset_url.h"
#include "shell/page_table.h"

namespace quillet::shell {

// Text in the entry file's <style> element that each serving replaces with a fresh nonce.
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUILLET_STYLE_NONCE__";
inline constexpr std::string_view kEntryPath = "/index.html";

// The file for a request path: the root gives the entry file; otherwise the path, the path
// with ".html" appended, "index.html" inside the path, and last the entry file.
// nullptr only when the table has no entry file.
const PageFile* resolve_page(const PageTable& table, std::string_view path);

// The original bytes of a table file; an error text when the stored bytes are damaged.
Result<std::string, std::string> decompress_page(const PageFile& file);

// `base` with every script hash of the table added to script-src as a hash source. Without a
// script-src directive, one is added with default-src's sources (or 'self') and the hashes.
std::string build_csp(std::string_view base, const PageTable& table);

// Replaces every style-nonce placeholder with the nonce in decimal.
std::string apply_style_nonce(std::string html, std::uint64_t nonce);

// A new random 64-bit nonce.
std::uint64_t fresh_nonce();

struct PageResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::string csp;  // the policy header; set only for the entry file
};

// The whole answer to one request of the app scheme. `csp` is build_csp()'s result.
PageResponse serve_page(const PageTable& table, std::string_view path, std::string_view csp,
                        std::uint64_t nonce);

}  // namespace quillet::shell
