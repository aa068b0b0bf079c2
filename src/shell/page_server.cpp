/*
 * Answers page requests from the compiled-in table. serve_page resolves the path, decompresses the
 * file and, for the entry file, fills in the nonce and attaches the policy. That policy comes in
 * ready-made from build_csp, while the nonce is passed in per call, so serve_page itself makes no
 * random choice.
 */
#include "shell/page_server.h"

#include <brotli/decode.h>

#include <random>
#include <vector>

namespace quillet::shell {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The returned views point into `policy`, which must outlive them. Blank parts are dropped, so "a;
// ;b" gives "a" and "b".
std::vector<std::string_view> split_directives(std::string_view policy) {
    std::vector<std::string_view> out;
    while (!policy.empty()) {
        auto semi = policy.find(';');
        auto part = trim(policy.substr(0, semi));
        if (!part.empty()) out.push_back(part);
        if (semi == std::string_view::npos) break;
        policy.remove_prefix(semi + 1);
    }
    return out;
}

std::string_view directive_name(std::string_view directive) {
    auto sp = directive.find_first_of(" \t");
    return directive.substr(0, sp);
}

}  // namespace

const PageFile* resolve_page(const PageTable& table, std::string_view path) {
    if (path.empty() || path == "/") return table.find(kEntryPath);
    std::string p(path);
    if (p.front() != '/') p.insert(p.begin(), '/');
    if (const auto* f = table.find(p)) return f;
    // "/docs" tries "/docs.html" and then "/docs/index.html"; "/docs/" goes straight to the index
    // file.
    if (p.back() != '/') {
        if (const auto* f = table.find(p + ".html")) return f;
        p += '/';
    }
    if (const auto* f = table.find(p + "index.html")) return f;
    return table.find(kEntryPath);
}

Result<std::string, std::string> decompress_page(const PageFile& file) {
    std::string out(file.original_size, '\0');
    std::size_t size = out.size();
    auto rc = BrotliDecoderDecompress(file.size, file.data, &size,
                                      reinterpret_cast<uint8_t*>(out.data()));
    // The decoder sets `size` to the bytes it wrote, so output shorter than the recorded size is
    // refused too, not returned with trailing zeros.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != file.original_size) {
        return make_err(std::string("damaged page file ") + std::string(file.path));
    }
    return out;
}

std::string build_csp(std::string_view base, const PageTable& table) {
    std::string hashes;
    for (std::size_t i = 0; i < table.script_hash_count; ++i) {
        hashes += " '";
        hashes += table.script_hashes[i];
        hashes += '\'';
    }
    // With a hash H, "default-src 'self'; img-src data:" becomes "default-src 'self'; img-src
    // data:; script-src 'self' 'H'". The default sources are collected in a pass of their own
    // because the added directive must repeat them: once script-src exists, browsers no longer
    // consult default-src for scripts.
    auto directives = split_directives(base);
    std::string out;
    bool seen_script = false;
    std::string_view default_sources;
    for (auto d : directives) {
        if (directive_name(d) == "default-src") default_sources = trim(d.substr(11));
    }
    for (auto d : directives) {
        if (!out.empty()) out += "; ";
        out += d;
        if (directive_name(d) == "script-src") {
            seen_script = true;
            out += hashes;
        }
    }
    if (!seen_script && !hashes.empty()) {
        if (!out.empty()) out += "; ";
        out += "script-src ";
        out += default_sources.empty() ? std::string_view("'self'") : default_sources;
        out += hashes;
    }
    return out;
}

std::string apply_style_nonce(std::string html, std::uint64_t nonce) {
    const std::string value = std::to_string(nonce);
    std::size_t pos = 0;
    while ((pos = html.find(kStyleNoncePlaceholder, pos)) != std::string::npos) {
        html.replace(pos, kStyleNoncePlaceholder.size(), value);
        // Continues after the inserted digits, so replaced text is not scanned again.
        pos += value.size();
    }
    return html;
}

std::uint64_t fresh_nonce() {
    // One device per thread, so concurrent callers share no generator state. Two 32-bit draws form
    // the upper and lower halves.
    static thread_local std::random_device device;
    std::uint64_t hi = device();
    std::uint64_t lo = device();
    return (hi << 32) ^ lo;
}

PageResponse serve_page(const PageTable& table, std::string_view path, std::string_view csp,
                        std::uint64_t nonce) {
    PageResponse response;
    const PageFile* file = resolve_page(table, path);
    if (!file) {
        response.status = 404;
        response.content_type = "text/plain";
        response.body = "not found";
        return response;
    }
    auto bytes = decompress_page(*file);
    if (!bytes.ok()) {
        response.status = 500;
        response.content_type = "text/plain";
        response.body = bytes.error();
        return response;
    }
    response.content_type = std::string(file->content_type);
    response.body = std::move(bytes).value();
    // Compares the resolved file, not the requested path, so an unknown path that fell back to the
    // entry file gets the nonce and policy as well.
    if (file->path == kEntryPath) {
        response.body = apply_style_nonce(std::move(response.body), nonce);
        response.csp = std::string(csp);
    }
    return response;
}

}  // namespace quillet::shell
