/*
 * Scans a page once from left to right and splices changes into a copy. rewrite_pictures jumps
 * from one opening bracket to the next, steps over comments and raw-text content, and reads each
 * img tag with read_attributes, whose spans are offsets into the page. The decoded src goes to the
 * callback, whose answer decides which stretch is replaced. Text between changes is copied
 * unaltered, and a page that ends inside a comment, raw-text element or img tag keeps its rest as
 * written.
 */
#include "services/export/html_pictures.h"

#include <array>
#include <utility>

namespace quillet::services {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool is_raw_text(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kRaw{
        "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};
    for (auto raw : kRaw)
        if (name == raw) return true;
    return false;
}

// Position of "</name" (any case) at or after `from`, or npos.
std::size_t find_end_tag(std::string_view html, std::string_view name, std::size_t from) {
    for (std::size_t at = html.find("</", from); at != npos; at = html.find("</", at + 2)) {
        // Later matches leave even less text, so the search can stop here. The name must be given
        // in lower case, as only the page's side is folded.
        if (html.size() - at - 2 < name.size()) return npos;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = lower(html[at + 2 + k]) == name[k];
        if (same) return at;
    }
    return npos;
}

struct Span {
    std::size_t begin = 0;  // the value, without quotes
    std::size_t end = 0;
    bool quoted = false;
};

struct StartTag {
    std::size_t end = 0;  // just after ">"
    std::optional<Span> src;
    std::optional<Span> alt;
};

// The attributes of a start tag whose name ends at `pos`; nullopt when the tag is unterminated.
std::optional<StartTag> read_attributes(std::string_view html, std::size_t pos) {
    StartTag tag;
    const std::size_t n = html.size();
    for (;;) {
        while (pos < n && (is_space(html[pos]) || html[pos] == '/')) ++pos;
        if (pos >= n) return std::nullopt;
        if (html[pos] == '>') {
            tag.end = pos + 1;
            return tag;
        }
        // An equals sign in first position belongs to the name, so each round consumes at least
        // one character and the loop ends.
        std::size_t name_begin = pos;
        while (pos < n && !is_space(html[pos]) && html[pos] != '/' && html[pos] != '>' &&
               !(html[pos] == '=' && pos > name_begin))
            ++pos;
        std::string name = lowered(html.substr(name_begin, pos - name_begin));
        while (pos < n && is_space(html[pos])) ++pos;
        Span value{pos, pos, false};
        if (pos < n && html[pos] == '=') {
            ++pos;
            while (pos < n && is_space(html[pos])) ++pos;
            if (pos >= n) return std::nullopt;
            char q = html[pos];
            if (q == '"' || q == '\'') {
                std::size_t close = html.find(q, pos + 1);
                if (close == npos) return std::nullopt;
                value = {pos + 1, close, true};
                pos = close + 1;
            } else {
                std::size_t begin = pos;
                while (pos < n && !is_space(html[pos]) && html[pos] != '>') ++pos;
                value = {begin, pos, false};
            }
        }
        // The first of two attributes with the same name wins, as in HTML parsing.
        if (name == "src" && !tag.src) tag.src = value;
        if (name == "alt" && !tag.alt) tag.alt = value;
    }
}

// The value with the references a serialiser writes decoded; others stay as written.
std::string decode_references(std::string_view raw) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kRefs{{
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&apos;", "'"},
        {"&nbsp;", "\xC2\xA0"},
    }};
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        bool matched = false;
        // Decoded text is not looked at again, so "&amp;lt;" becomes "&lt;" and not a bare
        // bracket.
        if (raw[i] == '&') {
            for (auto [ref, text] : kRefs) {
                if (raw.substr(i, ref.size()) == ref) {
                    out.append(text);
                    i += ref.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out.push_back(raw[i++]);
    }
    return out;
}

// With attribute true the text is decoded, so its ampersands are escaped. With false it is a raw
// alt value whose references are already written; escaping those would turn "&amp;" into
// "&amp;amp;". Brackets are escaped in both cases, because an attribute value may hold them bare
// and in text they could open a tag.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '&':
                out.append(attribute ? "&amp;" : "&");
                break;
            case '"':
                out.append(attribute ? "&quot;" : "\"");
                break;
            default:
                out.push_back(c);
        }
    }
}

}  // namespace

std::string rewrite_pictures(std::string_view html, const PictureRewrite& rewrite) {
    std::string out;
    std::size_t copied = 0;  // html[0, copied) is in out
    std::size_t i = 0;
    // Appends the untouched stretch before the given offset. The caller must then move copied past
    // what it replaces, or that text would be written again.
    auto copy_to = [&](std::size_t at) {
        if (out.empty()) out.reserve(html.size());
        out.append(html.substr(copied, at - copied));
    };
    while (i < html.size()) {
        std::size_t lt = html.find('<', i);
        if (lt == npos) break;
        if (html.substr(lt, 4) == "<!--") {
            std::size_t close = html.find("-->", lt + 4);
            if (close == npos) break;
            i = close + 3;
            continue;
        }
        std::size_t name_end = lt + 1;
        while (name_end < html.size() && is_alnum(html[name_end])) ++name_end;
        std::string name = lowered(html.substr(lt + 1, name_end - lt - 1));
        if (name.empty()) {
            i = lt + 1;
            continue;
        }
        if (is_raw_text(name)) {
            std::size_t close = find_end_tag(html, name, name_end);
            if (close == npos) break;
            i = close + 2;
            continue;
        }
        if (name != "img") {
            i = name_end;
            continue;
        }
        auto tag = read_attributes(html, name_end);
        if (!tag) break;
        // Moving past the whole tag keeps brackets inside its attribute values from being read as
        // tags.
        i = tag->end;
        if (!tag->src) continue;
        const Span src = *tag->src;
        PictureChange change =
            rewrite(decode_references(html.substr(src.begin, src.end - src.begin)));
        // Only the value is replaced. If the page starts with an img tag whose first attribute is
        // src="a", the value spans 10 to 11: html[0, 10) is copied, the new value follows and
        // copied becomes 11, so the closing quote comes with the next stretch.
        if (change.kind == PictureChange::Kind::SetSrc) {
            copy_to(src.begin);
            if (!src.quoted) out.push_back('"');
            append_escaped(out, change.value, true);
            if (!src.quoted) out.push_back('"');
            copied = src.end;
        } else if (change.kind == PictureChange::Kind::AltText) {
            // Copies up to the opening bracket, so the tag vanishes; without an alt attribute
            // nothing takes its place.
            copy_to(lt);
            if (tag->alt)
                append_escaped(out, html.substr(tag->alt->begin, tag->alt->end - tag->alt->begin),
                               false);
            copied = tag->end;
        }
    }
    // Each change leaves copied above zero, so zero means an unchanged page. Testing out instead
    // would not do, as it can be empty after a removal.
    if (copied == 0) return std::string(html);
    copy_to(html.size());
    return out;
}

}  // namespace quillet::services
