// pagegen: turns a page directory into a C++ page table (see src/shell/page_table.h).
//
//   pagegen <page-dir> <output.cpp>
//
// Every regular file is stored brotli-compressed under its path with a leading "/", sorted
// by path (bytewise) so that lookups can bisect. The table also carries the CSP hash
// sources ("sha256-<base64>") of every script file and of each inline <script> element of
// /index.html.
#include <brotli/encode.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "shell/content_type.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string path;
    std::string content_type;
    std::string compressed;
    std::size_t original_size = 0;
};

bool read_all(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    out = std::move(buf).str();
    return !in.bad();
}

std::string hash_source(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return "sha256-" + quillet::base64::encode(
                           std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool compress(std::string_view in, bool text, std::string& out) {
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
    if (size == 0) size = in.size() + 1024;
    out.resize(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                               text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        return false;
    }
    out.resize(size);
    return true;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ci(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i]) return false;
    }
    return true;
}

// The bodies of <script> elements without a src attribute, in document order.
std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (true) {
        pos = html.find('<', pos);
        if (pos == std::string_view::npos) break;
        if (starts_with_ci(html, pos, "<!--")) {
            auto end = html.find("-->", pos + 4);
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        if (!starts_with_ci(html, pos, "<script") || pos + 7 >= html.size() ||
            !(html[pos + 7] == '>' || html[pos + 7] == ' ' || html[pos + 7] == '\t' ||
              html[pos + 7] == '\n' || html[pos + 7] == '\r' || html[pos + 7] == '/')) {
            ++pos;
            continue;
        }
        // Scan the start tag, honouring quoted attribute values.
        std::size_t i = pos + 7;
        char quote = 0;
        bool has_src = false;
        for (; i < html.size(); ++i) {
            char c = html[i];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (starts_with_ci(html, i, "src") && i > 0 &&
                       (html[i - 1] == ' ' || html[i - 1] == '\t' || html[i - 1] == '\n' ||
                        html[i - 1] == '\r')) {
                std::size_t j = i + 3;
                while (j < html.size() && (html[j] == ' ' || html[j] == '\t')) ++j;
                if (j < html.size() && (html[j] == '=' || html[j] == '>' || html[j] == ' ')) {
                    has_src = true;
                }
            }
        }
        if (i >= html.size()) break;
        std::size_t body = i + 1;
        std::size_t end = body;
        while (true) {
            end = html.find('<', end);
            if (end == std::string_view::npos || starts_with_ci(html, end, "</script")) break;
            ++end;
        }
        if (end == std::string_view::npos) break;
        if (!has_src) out.push_back(html.substr(body, end - body));
        pos = end + 8;
    }
    return out;
}

// A C++ string literal of raw bytes: printable ASCII as is, the rest as 3-digit octal.
void write_literal(std::ostream& out, std::string_view bytes) {
    static const char* const kDigits = "01234567";
    std::size_t column = 0;
    out << '"';
    for (unsigned char c : bytes) {
        if (column >= 96) {
            out << "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out << static_cast<char>(c);
            column += 1;
        } else {
            out << '\\' << kDigits[(c >> 6) & 7] << kDigits[(c >> 3) & 7] << kDigits[c & 7];
            column += 4;
        }
    }
    out << '"';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pagegen <page-dir> <output.cpp>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path output = argv[2];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::cerr << "pagegen: not a directory: " << root << "\n";
        return 1;
    }

    std::vector<Entry> entries;
    std::vector<std::string> hashes;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        Entry e;
        e.path = "/" + fs::relative(it->path(), root).generic_string();
        std::string bytes;
        if (!read_all(it->path(), bytes)) {
            std::cerr << "pagegen: cannot read " << it->path() << "\n";
            return 1;
        }
        e.content_type = std::string(quillet::shell::content_type_for(e.path));
        e.original_size = bytes.size();
        bool text = e.content_type.rfind("text/", 0) == 0 || e.content_type == "image/svg+xml" ||
                    e.content_type == "application/json";
        if (!compress(bytes, text, e.compressed)) {
            std::cerr << "pagegen: cannot compress " << it->path() << "\n";
            return 1;
        }
        if (e.content_type == "text/javascript") hashes.push_back(hash_source(bytes));
        if (e.path == "/index.html") {
            for (auto script : inline_scripts(bytes)) hashes.push_back(hash_source(script));
        }
        entries.push_back(std::move(e));
    }
    if (ec) {
        std::cerr << "pagegen: cannot walk " << root << ": " << ec.message() << "\n";
        return 1;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());

    std::ostringstream out;
    std::size_t stored = 0;
    std::size_t original = 0;
    for (const auto& e : entries) {
        stored += e.compressed.size();
        original += e.original_size;
    }
    out << "// Generated by pagegen. Do not edit.\n"
        << "// " << entries.size() << " files, " << stored << " bytes stored for " << original
        << " bytes of content.\n"
        << "#include \"shell/page_table.h\"\n\n"
        << "namespace quillet::shell {\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out << "// " << entries[i].path << "\nconst unsigned char kData" << i << "[] =\n    ";
        write_literal(out, entries[i].compressed);
        out << ";\n\n";
    }
    if (!entries.empty()) {
        out << "const PageFile kFiles[] = {\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            out << "    {";
            write_literal(out, e.path);
            out << ", \"" << e.content_type << "\", kData" << i << ", " << e.compressed.size()
                << ", " << e.original_size << "},\n";
        }
        out << "};\n";
    }
    if (!hashes.empty()) {
        out << "const std::string_view kHashes[] = {\n";
        for (const auto& h : hashes) out << "    \"" << h << "\",\n";
        out << "};\n";
    }
    out << "\n}  // namespace\n\nconst PageTable& page_table() {\n"
        << "    static const PageTable table{" << (entries.empty() ? "nullptr" : "kFiles") << ", "
        << entries.size() << ", " << (hashes.empty() ? "nullptr" : "kHashes") << ", "
        << hashes.size() << "};\n    return table;\n}\n\n}  // namespace quillet::shell\n";

    std::string text = std::move(out).str();
    fs::path tmp = output;
    tmp += ".tmp";
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file) {
            std::cerr << "pagegen: cannot write " << tmp << "\n";
            return 1;
        }
    }
    fs::rename(tmp, output, ec);
    if (ec) {
        std::cerr << "pagegen: cannot write " << output << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}
