// TextCleaner: thirteen rewrites in a fixed order. Regular expressions run on RE2 (linear
// time); Perl's Unicode \s and \d are spelled out, since RE2's are ASCII only. Paragraph and
// sentence marks are raw NUL-delimited bytes in the rewrite strings ("\0" in an RE2 rewrite
// would mean the whole match).
#include "render/cleanup.h"

#include <re2/re2.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <vector>

#include "layout/layout_util.h"
#include "parser/text_codec.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

// Perl's Unicode \s (White_Space) and \d (decimal digits).
#define WS_CHARS                                                                                \
    "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}" \
    "\\x{205F}\\x{3000}"
#define WS "[" WS_CHARS "]"
#define DIGIT "\\p{Nd}"
#define CJK "[\\p{Hangul}\\p{Han}\\p{Hiragana}\\p{Katakana}]"

constexpr std::string_view kLigatures[][2] = {
    {"\uFB00", "ff"},  {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"},
    {"\uFB04", "ffl"}, {"\uFB05", "st"}, {"\uFB06", "st"}};
constexpr std::string_view kBullets[] = {"\u25CF", "\u25CB", "\u25A0", "\u25A1", "\u25AA",
                                         "\u25AB", "\u25BA", "\u25BB", "\u25C6", "\u25C7"};

// Marks; every one starts with a NUL byte, which rendered text never holds next to them.
const std::string kCjkPara("\0CJKPARA\0", 9);
const std::string kPara("\0PARA\0", 6);
const std::string kSent("\0SENT\0", 6);
const std::string kHead("\0H", 2);
const std::string kList("\0L", 2);
const std::string kTable("\0T", 2);

RE2::Options re2_options() {
    RE2::Options o;
    o.set_log_errors(false);
    o.set_max_mem(64 << 20);
    return o;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty() || text.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos;
         pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// Replaces every run of at least `min_run` bytes `c` by `to`.
void replace_runs(std::string& text, char c, std::size_t min_run, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find(c, pos);
        if (start == std::string::npos) break;
        std::size_t end = start + 1;
        while (end < text.size() && text[end] == c) ++end;
        out.append(text, pos, start - pos);
        if (end - start >= min_run) {
            out.append(to);
        } else {
            out.append(text, start, end - start);
        }
        pos = end;
    }
    if (pos == 0) return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// Puts `mark` before every line for which `starts` (given the rest of the text from the
// line's start) is true.
template <class Starts>
void mark_lines(std::string& text, std::string_view mark, Starts starts) {
    std::string out;
    out.reserve(text.size());
    std::size_t line = 0;
    while (line < text.size()) {
        const std::size_t eol = text.find('\n', line);
        const std::size_t next = eol == std::string::npos ? text.size() : eol + 1;
        if (starts(std::string_view(text).substr(line))) out.append(mark);
        out.append(text, line, next - line);
        line = next;
    }
    text = std::move(out);
}

// Whether `s` starts with a white space character (Perl's Unicode \s).
bool starts_with_space(std::string_view s) {
    if (s.empty()) return false;
    char32_t cp;
    layout::utf8_char_at(s, 0, cp);
    return text::is_unicode_white_space(cp);
}

// "#" to "######" and a space: a Markdown heading.
bool heading_start(std::string_view s) {
    const std::size_t n = std::min(s.find_first_not_of('#'), s.size());
    return n >= 1 && n <= 6 && starts_with_space(s.substr(n));
}

// "-", "*" or digits and "." and a space: a Markdown list item.
bool list_start(std::string_view s) {
    if (s.empty()) return false;
    if (s[0] == '-' || s[0] == '*') return starts_with_space(s.substr(1));
    const std::size_t n = std::min(s.find_first_not_of("0123456789"), s.size());
    return n >= 1 && n < s.size() && s[n] == '.' && starts_with_space(s.substr(n + 1));
}

// Drops the characters for which `drop` is true.
template <class Drop>
void drop_chars(std::string& text, Drop drop) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t len = layout::utf8_char_at(text, i, cp);
        if (!drop(cp)) out.append(text, i, len);
        i += len;
    }
    text = std::move(out);
}

void normalize_nfc(std::string& text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return;
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())),
                       sink, nullptr, status);
    if (U_SUCCESS(status)) text = std::move(out);
}

}  // namespace

struct TextCleaner::Patterns {
    RE2 page_number{"(?m)^" WS "*[-\u2013\u2014]?" WS "*" DIGIT "+" WS "*[-\u2013\u2014]?" WS "*$",
                    re2_options()};
    // Only across a line end: "pre- and post-war" keeps its suspended hyphen.
    RE2 hyphenated{"([a-zA-Z])-[ \\t]*\\n[ \\t]*([a-z])", re2_options()};
    // A hyphen is a bullet only where it starts its line; one that ends a paragraph is not.
    RE2 bullet_marker{
        "(?m)(^[ \\t]*-|[\u2022\u25A0\u25A1\u25AA\u25B8\u25BA\u25C6\u25C7\u27A4\u2713\u2717])" WS
        "*\\n" WS "*",
        re2_options()};
    RE2 number_marker{"(?m)^(" DIGIT "{1,3}[.)]" WS "*)\\n" WS "*", re2_options()};
    RE2 paren_marker{"(\\(" DIGIT "{1,3}\\)" WS "*)\\n" WS "*", re2_options()};
    RE2 hangul_marker{"([\uAC00-\uD7A3][.)]" WS "*)\\n" WS "*", re2_options()};
    RE2 dingbat_marker{"([\u2776-\u277F])" WS "*\\n" WS "*", re2_options()};
    RE2 cjk_join{"(" CJK ")([^.\u3002!?\uFF01\uFF1F\\n]?)\\n(" CJK ")", re2_options()};
    RE2 sentence_end{"([.\u3002!?\uFF01\uFF1F])" WS "*\\n", re2_options()};
};

TextCleaner::TextCleaner(CleanupOptions options)
    : m_options(options), m_patterns(std::make_unique<Patterns>()) {}
TextCleaner::~TextCleaner() = default;
TextCleaner::TextCleaner(TextCleaner&&) noexcept = default;
TextCleaner& TextCleaner::operator=(TextCleaner&&) noexcept = default;

std::string TextCleaner::clean(std::string text) const {
    const CleanupOptions& o = m_options;
    const Patterns& p = *m_patterns;
    if (!text::is_valid_utf8(text)) text = text::utf8_lossy(text);

    if (o.normalize_unicode) normalize_nfc(text);
    if (o.fix_ligatures) {
        for (const auto& [from, to] : kLigatures) replace_all(text, from, to);
    }
    if (o.normalize_bullets) {
        for (std::string_view from : kBullets) replace_all(text, from, "\u2022");
    }
    if (o.remove_private_use) {
        drop_chars(text, [](char32_t cp) {
            return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) ||
                   (cp >= 0x100000 && cp <= 0x10FFFD);
        });
    }
    if (o.remove_replacement_chars) replace_all(text, "\uFFFD", "");
    if (o.remove_page_numbers) RE2::GlobalReplace(&text, p.page_number, "");
    if (o.join_hyphenated_words) RE2::GlobalReplace(&text, p.hyphenated, "\\1\\2");
    if (o.join_list_markers) {
        RE2::GlobalReplace(&text, p.bullet_marker, "\\1 ");
        RE2::GlobalReplace(&text, p.number_marker, "\\1");
        RE2::GlobalReplace(&text, p.paren_marker, "\\1");
        RE2::GlobalReplace(&text, p.hangul_marker, "\\1");
        RE2::GlobalReplace(&text, p.dingbat_marker, "\\1 ");
    }
    if (o.join_cjk_lines) {
        replace_runs(text, '\n', 2, kCjkPara);
        RE2::GlobalReplace(&text, p.cjk_join, "\\1\\2\\3");
        replace_all(text, kCjkPara, "\n\n");
    }
    if (o.reflow_paragraphs) {
        mark_lines(text, kHead, heading_start);
        mark_lines(text, kList, list_start);
        mark_lines(text, kTable, [](std::string_view s) { return s.starts_with('|'); });
        replace_runs(text, '\n', 2, kPara);
        RE2::GlobalReplace(&text, p.sentence_end, "\\1" + kSent);
        replace_all(text, "\n", " ");
        replace_all(text, kSent, "\n");
        replace_all(text, kPara, "\n\n");
        replace_all(text, kHead, "\n");
        replace_all(text, kList, "\n");
        replace_all(text, kTable, "\n");
    }
    if (o.collapse_spaces) replace_runs(text, ' ', 3, "  ");
    if (o.max_newlines > 0) {
        const auto n = static_cast<std::size_t>(o.max_newlines);
        replace_runs(text, '\n', n + 1, std::string(n, '\n'));
    }
    return std::string(text::trim_white_space(text));
}

namespace {

// Cleans the text around its fenced code blocks (from a line "```" to the next such line),
// which stay as they are, with a blank line on either side. An unclosed fence is text.
std::string clean_around_code(const TextCleaner& cleaner, const std::string& text) {
    std::string out;
    std::string prose;
    const auto add = [&](std::string part) {
        if (part.empty()) return;
        if (!out.empty()) out += "\n\n";
        out += part;
    };
    std::size_t code_start = std::string::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t eol = std::min(text.find('\n', pos), text.size());
        const bool fence = std::string_view(text).substr(pos, eol - pos) == "```";
        if (code_start == std::string::npos) {
            if (fence) {
                code_start = pos;
            } else {
                prose.append(text, pos, eol + 1 - pos);
            }
        } else if (fence) {
            add(cleaner.clean(std::move(prose)));
            prose.clear();
            add(text.substr(code_start, eol - code_start));
            code_start = std::string::npos;
        }
        pos = eol + 1;
    }
    if (code_start != std::string::npos) prose.append(text, code_start);
    add(cleaner.clean(std::move(prose)));
    return out;
}

}  // namespace

std::string clean_document(const TextCleaner& cleaner, std::string text) {
    if (cleaner.options().keep_front_matter && text.starts_with("---\n")) {
        const std::size_t close = text.find("\n---\n", 4);
        if (close != std::string::npos) {
            const std::size_t head_end = close + 5;
            std::string body = text.substr(head_end);
            text.resize(head_end);
            return text + "\n" + clean_around_code(cleaner, body);
        }
    }
    return clean_around_code(cleaner, text);
}

}  // namespace leafscan
