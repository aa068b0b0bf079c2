/*
 * Classifies names by their ending and supplies the package directory set. Both public tests go
 * through has_extension, which lower-cases an ASCII name by hand and passes any other name through
 * to_lower_full to ICU. Nothing here touches the disk, and the only shared data are constant
 * tables.
 */
#include "services/workspace/file_kinds.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

#include "leaf/utf8.h"

namespace quillet::services {
namespace {

constexpr std::array<std::string_view, 5> kMarkdownExts = {".md", ".markdown", ".mdown", ".mkd",
                                                           ".mdx"};
constexpr std::array<std::string_view, 2> kTextExts = {".txt", ".text"};

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

template <std::size_t N>
bool has_extension(std::string_view name, const std::array<std::string_view, N>& exts) {
    if (leaf::utf8::is_ascii(name)) {
        // ASCII lower-casing is the full Unicode lower-casing for ASCII text; only the end
        // (at most 9 bytes) matters.
        std::size_t keep = name.size() < 9 ? name.size() : 9;
        // The tail must hold the longest extension: ".markdown" is exactly 9 bytes, so a longer
        // table entry needs a larger limit above or ASCII names could not match it.
        std::string tail(name.substr(name.size() - keep));
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (auto ext : exts)
            if (ends_with(tail, ext)) return true;
        return false;
    }
    // Outside ASCII a letter can change its byte length when lower-cased: the Kelvin sign (3
    // bytes) becomes "k", so ".mKd" spelled with it matches ".mkd". Cutting a fixed tail first
    // would therefore be wrong.
    std::string lower = to_lower_full(name);
    for (auto ext : exts)
        if (ends_with(lower, ext)) return true;
    return false;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_markdown_file(std::string_view name) {
    return has_extension(name, kMarkdownExts);
}

bool is_text_file(std::string_view name) {
    return has_extension(name, kTextExts);
}

std::set<std::string> package_dir_names() {
    return {"node_modules", "bower_components", "vendor", "dist", "build",    "out",
            "__pycache__",  "target",           "venv",   "env",  "coverage", "_site",
            "pkg"};
}

}  // namespace quillet::services
