/*
 * Finds the image links in Markdown, reads the local pictures they name and later rewrites those
 * links to where the pictures were stored. One scanner, map_image_links, serves both
 * local_pictures, which uses it just to visit targets, and relink_pictures, which replaces them.
 * The link text exactly as written, without angle brackets, is the key that ties the two steps
 * together. The remaining functions turn a link into a file name that is fit to store and can be
 * numbered when it clashes.
 */
#include "services/import/import_pictures.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <re2/re2.h>

#include "common/log.h"
#include "leaf/utf8.h"
#include "services/error.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"

namespace quillet::services {
namespace {

constexpr std::string_view kLog = "quillet::services::import_pictures";
constexpr std::size_t kMaxNameBytes = 100;

// An image link: alt text, target (bare or in angle brackets), optional title.
const RE2& image_link() {
    // Group 1 is the alt text, group 2 the target and group 3 the title with its surrounding
    // blanks, so a rewrite can put everything but the target back unchanged.
    static const RE2 re(
        R"re(!\[([^\]\n]*)\]\([ \t]*(<[^>\n]*>|[^\s)]+)((?:[ \t]+"[^"\n]*")?[ \t]*)\))re");
    return re;
}

std::string_view strip_angles(std::string_view target) {
    if (target.size() >= 2 && target.front() == '<' && target.back() == '>')
        return target.substr(1, target.size() - 2);
    return target;
}

// Calls visit(target, rewritten target or nullopt) for every image link and answers the text
// with the links that `rewrite` answered for replaced.
std::string map_image_links(
    std::string_view text,
    const std::function<std::optional<std::string>(std::string_view target)>& rewrite) {
    const RE2& re = image_link();
    re2::StringPiece input(text.data(), text.size());
    std::array<re2::StringPiece, 4> g;
    std::string out;
    // `copied` marks how much of the input is already in the output, `search` where the next match
    // may begin. They part when a link is left alone: its text is then copied along with the next
    // replaced link or the tail.
    std::size_t copied = 0, search = 0;
    while (search <= text.size() &&
           re.Match(input, search, text.size(), RE2::UNANCHORED, g.data(), 4)) {
        const auto start = static_cast<std::size_t>(g[0].data() - text.data());
        const std::size_t end = start + g[0].size();
        search = end;
        auto replaced = rewrite(strip_angles(std::string_view(g[2].data(), g[2].size())));
        if (!replaced) continue;
        out.append(text.substr(copied, start - copied));
        // The new target is written bare, without angle brackets, so it must not contain blanks or
        // a closing parenthesis.
        out.append("![").append(g[1].data(), g[1].size()).append("](").append(*replaced);
        out.append(g[3].data(), g[3].size()).append(")");
        copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A "%" without two hex digits after it stays as it is: "a%20b.png" becomes "a b.png",
        // while "100%.png" is unchanged.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_picture_name(std::string_view name) {
    static const std::unordered_set<std::string> kExtensions = {
        "png", "jpg",  "jpeg", "gif",  "webp", "svg", "bmp",
        "tif", "tiff", "ico",  "avif", "emf",  "wmf"};
    auto dot = name.rfind('.');
    return dot != std::string_view::npos && kExtensions.count(lower_ascii(name.substr(dot + 1)));
}

// Resolves symbolic links and "..", and gives nullopt when the path does not exist or cannot be
// resolved.
std::optional<std::string> real_path(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

// Cuts to at most `max` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[n] is the first byte to be dropped; while it is a continuation byte the cut would fall
    // inside a character. For 61 C3 A9 and a limit of 2, s[2] is A9, so n falls to 1 and only 61
    // remains.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

// The extension keeps its dot, so the two parts joined give the name back. A name whose only dot
// comes first has no extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string sanitize_picture_name(std::string_view raw) {
    std::string name;
    for (char c : leaf::utf8::lossy(raw)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
            name += c;
        else if (c == ' ' || c == '\t')
            name += '-';
        else
            name += '_';
    }
    // Dropping leading dots keeps the stored file from being hidden and rules out the names "."
    // and "..".
    const auto first = name.find_first_not_of('.');
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.size() > kMaxNameBytes) {
        auto [stem, ext] = split_extension(name);
        // An over-long extension is dropped so that it cannot use up the stem's room. With ".png"
        // the stem gets 100 - 4 = 96 bytes.
        if (ext.size() > 16) ext.clear();
        name = cut_utf8(stem, kMaxNameBytes - ext.size()) + ext;
    }
    return name.empty() ? "picture" : name;
}

std::vector<ImportPicture> local_pictures(const std::string& source_path, std::string_view markdown,
                                          std::uint64_t max_total_bytes) {
    std::vector<ImportPicture> out;
    auto dir = paths::parent(source_path);
    if (!dir) return out;
    // The folder is resolved too, because the pictures' real paths are compared with it below; an
    // unresolved link in its own path would make every comparison fail.
    auto real_dir = real_path(*dir);
    if (!real_dir) return out;
    std::unordered_set<std::string> seen;
    std::uint64_t used = 0;
    // Used only to visit the links: the callback answers nullopt throughout and the returned text
    // is ignored.
    map_image_links(markdown, [&](std::string_view target) -> std::optional<std::string> {
        std::string link(target);
        // A picture linked several times is read and counted against the limit once, even if the
        // first try failed.
        if (link.empty() || !seen.insert(link).second) return std::nullopt;
        // Relative file paths only: no scheme, no root, no query or fragment.
        if (link.front() == '/' || link.find(':') != std::string::npos ||
            link.find_first_of("?#") != std::string::npos)
            return std::nullopt;
        std::string relative = percent_decode(link);
        // Checked after decoding, since "%00" turns into a zero byte that would end the path early
        // in the system call.
        if (paths::has_nul(relative) || !is_picture_name(relative)) return std::nullopt;
        std::string joined = paths::lexically_normal(paths::join(*real_dir, relative));
        // Refuses "../x.png" by its text alone, before the disk is asked about a path outside the
        // folder.
        if (!paths::starts_with_components(joined, *real_dir)) return std::nullopt;
        auto real = real_path(joined);
        // The second check is on the resolved path: a link inside the folder may point outside it,
        // which the text does not show.
        if (!real || !paths::starts_with_components(*real, *real_dir)) return std::nullopt;
        // The limit is shared by all pictures: with 10 bytes allowed and 7 used, the next read is
        // given 3. A failed read skips that picture and the scan goes on.
        auto bytes = read_regular_file(*real, max_total_bytes - used);
        if (!bytes.ok()) {
            QLOG_DEBUG(kLog, "Picture not copied: {}", *real);
            return std::nullopt;
        }
        used += bytes.value().size();
        // Stores the link as written, not decoded, because relink_pictures looks it up in that
        // form.
        out.push_back(ImportPicture{link, std::move(bytes).value()});
        return std::nullopt;
    });
    return out;
}

std::optional<std::string> picture_file_name(std::string_view link) {
    // Decoding comes first, so that an encoded slash separates folders too: "img/My%20Pic.png"
    // gives "My Pic.png", stored as "My-Pic.png".
    auto name = paths::file_name(percent_decode(link));
    if (!name || !is_picture_name(*name)) return std::nullopt;
    return sanitize_picture_name(*name);
}

// Callers count n up from 0 until the name is unused: "a.png", "a-1.png", "a-2.png".
std::string numbered_name(const std::string& name, int n) {
    if (n == 0) return name;
    auto [stem, ext] = split_extension(name);
    return stem + "-" + std::to_string(n) + ext;
}

// Keys must equal the link text without angle brackets, byte for byte; links with no entry stay
// untouched. Values go in unescaped, which works for sanitised names because they hold no ASCII
// blanks or parentheses.
std::string relink_pictures(std::string_view markdown,
                            const std::unordered_map<std::string, std::string>& targets) {
    return map_image_links(markdown, [&](std::string_view target) {
        auto it = targets.find(std::string(target));
        return it == targets.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

}  // namespace quillet::services
