// Lines: spans with nearly the same baseline, and the text of lines with spaces put back
// where spans stand apart.
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "layout/layout.h"
#include "layout/layout_util.h"
#include "layout/word_list.h"
#include "parser/unicode_space.h"

namespace leafscan {

TextLine build_line(std::vector<TextSpan> spans) {
    layout::stable_sort_by(spans, [](const TextSpan& a, const TextSpan& b) { return a.x < b.x; });
    TextLine line;
    if (!spans.empty()) {
        line.y = spans.front().y;
        line.x = spans.front().x;
        double weighted = 0.0;
        double length = 0.0;
        for (const TextSpan& s : spans) {
            weighted += static_cast<double>(s.text.size()) * static_cast<double>(s.size);
            length += static_cast<double>(s.text.size());
        }
        line.size = length > 0.0 ? static_cast<float>(weighted / length) : spans.front().size;
    }
    line.spans = std::move(spans);
    return line;
}

std::vector<TextLine> group_spans_into_lines(std::vector<TextSpan> spans) {
    std::vector<TextLine> lines;
    if (spans.empty()) return lines;
    layout::stable_sort_by(spans, [](const TextSpan& a, const TextSpan& b) {
        if (a.y > b.y) return true;
        if (a.y < b.y) return false;
        return a.x < b.x;
    });
    std::vector<TextSpan> current;
    float reference = spans.front().y;
    for (TextSpan& span : spans) {
        if (!current.empty() && !(span.size * 0.3f >= std::fabs(span.y - reference))) {
            lines.push_back(build_line(std::move(current)));
            current.clear();
            reference = span.y;
        }
        if (current.empty()) reference = span.y;
        current.push_back(std::move(span));
    }
    lines.push_back(build_line(std::move(current)));
    return lines;
}

std::string line_text(const std::vector<TextSpan>& spans) {
    std::string out;
    if (spans.empty()) return out;
    out = spans.front().text;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const TextSpan& prev = spans[i - 1];
        const TextSpan& cur = spans[i];
        const float gap = cur.x - (prev.x + prev.width);
        const char32_t before = layout::last_char(prev.text);
        const char32_t after = layout::first_char(cur.text);
        const bool cjk_pair = is_cjk(before) && is_cjk(after);
        const bool spaced = before == U' ' || before == 0xA0 || after == U' ' || after == 0xA0;
        float threshold;
        if (prev.space_width > 0.0f || cur.space_width > 0.0f) {
            threshold = 0.4f * std::max(prev.space_width, cur.space_width);
        } else {
            const std::size_t chars = layout::char_count(cur.text);
            const float char_width = (chars > 0 && cur.width > 0.0f)
                                         ? cur.width / static_cast<float>(chars)
                                         : 0.5f * cur.size;
            threshold = 0.2f * char_width;
        }
        if (gap > threshold && !cjk_pair && !spaced) out += ' ';
        out += cur.text;
    }
    return out;
}

namespace {

// Bytes of the hyphen (U+002D, U+00AD, U+2010) that ends `out` right after a letter; 0 when
// there is none.
std::size_t line_end_hyphen(std::string_view out) {
    const char32_t hyphen = layout::last_char(out);
    const std::size_t len = hyphen == U'-' ? 1 : hyphen == 0xAD ? 2 : hyphen == 0x2010 ? 3 : 0;
    if (len == 0 || out.size() <= len) return 0;
    const char32_t before = layout::last_char(out.substr(0, out.size() - len));
    return u_isalpha(static_cast<UChar32>(before)) ? len : 0;
}

// A compound broken at its own hyphen before a capital ("PDF-" / "Datei"): the hyphen stays
// and no space comes between; a soft hyphen there goes.
bool join_compound(std::string& out, std::string_view next) {
    next = text::trim_white_space(next);
    const std::size_t len = line_end_hyphen(out);
    if (len == 0 || !u_isupper(static_cast<UChar32>(layout::first_char(next)))) return false;
    if (layout::last_char(out) == 0xAD) out.erase(out.size() - len);
    out.append(next.data(), next.size());
    return true;
}

}  // namespace

Setting paragraph_setting(const std::vector<TextLine>& lines) {
    constexpr std::size_t kMinLines = 3;
    if (lines.size() < kMinLines) return Setting::Unknown;
    std::vector<float> rights;
    float size = 0.0f;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        float right = -std::numeric_limits<float>::infinity();
        for (const TextSpan& s : lines[i].spans) {
            if (!(s.width > 0.0f)) return Setting::Unknown;
            right = std::max(right, s.x + s.width);
        }
        if (!std::isfinite(right)) return Setting::Unknown;
        rights.push_back(right);
        size = std::max(size, lines[i].size);
    }
    if (!(size > 0.0f) || !std::isfinite(size)) return Setting::Unknown;
    const auto [lo, hi] = std::minmax_element(rights.begin(), rights.end());
    const auto flush = static_cast<std::size_t>(std::count_if(
        rights.begin(), rights.end(), [&, hi = *hi](float r) { return hi - r <= 0.25f * size; }));
    if (rights.size() - flush <= rights.size() / 4) return Setting::Justified;
    // Ragged lines differ by whole words: at least an em even in a short paragraph.
    if (*hi - *lo >= size) return Setting::Ragged;
    return Setting::Unknown;
}

namespace {

bool join_hyphenated_as(std::string& out, std::string_view next, char marker) {
    next = text::trim_white_space(next);
    const std::size_t len = line_end_hyphen(out);
    if (len == 0 || !u_islower(static_cast<UChar32>(layout::first_char(next)))) return false;
    const bool soft = layout::last_char(out) == 0xAD;
    out.erase(out.size() - len);
    if (!soft) out.push_back(marker);
    out.append(next.data(), next.size());
    return true;
}

}  // namespace

bool join_hyphenated(std::string& out, std::string_view next) {
    return join_hyphenated_as(out, next, kHyphenJoin);
}

Setting column_setting(const std::vector<Setting>& paragraphs) {
    const auto has = [&](Setting s) {
        return std::find(paragraphs.begin(), paragraphs.end(), s) != paragraphs.end();
    };
    const bool justified = has(Setting::Justified);
    const bool ragged = has(Setting::Ragged);
    if (justified == ragged) return Setting::Unknown;
    return ragged ? Setting::Ragged : Setting::Justified;
}

std::string lines_text(const std::vector<TextLine>& lines, Setting fallback) {
    std::string out;
    Setting setting = paragraph_setting(lines);
    if (setting == Setting::Unknown) setting = fallback;
    const char marker = setting == Setting::Ragged      ? kHyphenKept
                        : setting == Setting::Justified ? kHyphenJoin
                                                        : kHyphenUnsure;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = line_text(lines[i].spans);
        if (i > 0) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            if (!join_hyphenated_as(out, text, marker) && !join_compound(out, text)) {
                out += ' ';
                out += text;
            }
        } else {
            out += text;
        }
    }
    return out;
}

namespace {

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::size_t utf8_length(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// True when at least half of the document's words of three letters or more, counted as often
// as they occur, are in the word list: a document in another language leaves the list out.
bool reads_as_english(const std::unordered_map<std::string, std::uint32_t>& words) {
    std::uint64_t letters = 0, listed = 0;
    for (const auto& [w, count] : words) {
        const bool all_letters = std::all_of(w.begin(), w.end(), [](char c) {
            return std::islower(static_cast<unsigned char>(c)) ||
                   static_cast<unsigned char>(c) >= 0x80;
        });
        if (w.size() < 3 || !all_letters) continue;
        letters += count;
        if (word_list::contains(w)) listed += count;
    }
    return letters > 0 && 2 * listed >= letters;
}

// The letters at the end of `s` (`last`) or at its start: "long" of "‘long".
std::string_view letter_run(std::string_view s, bool last) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t n = layout::utf8_char_at(s, i, cp);
        if (!u_isalpha(static_cast<UChar32>(cp))) {
            if (!last) return s.substr(0, i);
            run = i + n;
        }
        i += n;
    }
    return s.substr(run);
}

enum class ListVerdict { Unknown, Compound, Hyphenation };

// What the word list says of the pieces `a` and `b` that meet at a line-end hyphen: a
// compound when it holds "a-b", hyphenation when it holds "ab", and a compound when it holds
// neither but both pieces as words. Pieces under three letters are no words here: a first
// syllable ("re", "co") is often one too.
ListVerdict list_verdict(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return ListVerdict::Unknown;
    std::string word(a);
    word.push_back('-');
    word.append(b);
    if (word_list::contains(word)) return ListVerdict::Compound;
    word.erase(a.size(), 1);
    if (word_list::contains(word)) return ListVerdict::Hyphenation;
    if (utf8_length(a) >= 3 && utf8_length(b) >= 3 && word_list::contains(a) &&
        word_list::contains(b)) {
        return ListVerdict::Compound;
    }
    return ListVerdict::Unknown;
}

}  // namespace

void resolve_hyphen_joins(std::vector<std::string*>& texts, Setting document) {
    // Lower-case words of the document, as written, to tell hyphenation from compounds, and
    // the pieces of its hyphenated words that stand before a hyphen and after one.
    std::unordered_map<std::string, std::uint32_t> words;  // with how often each occurs
    std::unordered_set<std::string> starts, ends;
    const auto is_word_char = [](char c) {
        return c == '-' || static_cast<unsigned char>(c) >= 0x80 ||
               std::isalnum(static_cast<unsigned char>(c));
    };
    bool any = false;
    for (const std::string* t : texts) {
        if (t->find_first_of(kHyphenMarks) != std::string::npos) any = true;
        std::size_t i = 0;
        while (i < t->size()) {
            while (i < t->size() && !is_word_char((*t)[i])) ++i;
            std::size_t j = i;
            while (j < t->size() && is_word_char((*t)[j])) ++j;
            if (j > i) {
                std::string w = lower_ascii(t->substr(i, j - i));
                // Each piece of a compound: before a hyphen (a start), after one (an end). A
                // word with a hyphen at either end or two together is no compound.
                const bool compound = w.find('-') != std::string::npos && w.front() != '-' &&
                                      w.back() != '-' && w.find("--") == std::string::npos;
                for (std::size_t from = 0; compound && from < w.size();) {
                    const std::size_t to = std::min(w.find('-', from), w.size());
                    if (to < w.size()) starts.insert(w.substr(from, to - from));
                    if (from > 0) ends.insert(w.substr(from, to - from));
                    from = to + 1;
                }
                ++words[std::move(w)];
            }
            i = j;
        }
    }
    if (!any) return;
    // Short pieces prove little: two letters are a common first syllable ("re-", "co-"), and
    // three after the hyphen a common ending ("-ing", "-est").
    const auto compound_piece = [](const std::unordered_set<std::string>& pieces,
                                   std::string_view piece, std::size_t min_letters) {
        return utf8_length(piece) >= min_letters && pieces.count(std::string(piece)) > 0;
    };
    std::optional<bool> english;  // found out at the first word that needs the list
    for (std::string* t : texts) {
        std::size_t at;
        while ((at = t->find_first_of(kHyphenMarks)) != std::string::npos) {
            const bool kept = (*t)[at] == kHyphenKept ||
                              ((*t)[at] == kHyphenUnsure && document == Setting::Ragged);
            std::size_t a = at, b = at + 1;
            while (a > 0 && is_word_char((*t)[a - 1])) --a;
            while (b < t->size() && is_word_char((*t)[b])) ++b;
            const std::string left = lower_ascii(t->substr(a, at - a));
            const std::string right = lower_ascii(t->substr(at + 1, b - at - 1));
            // Appended piece by piece: operator+ trips a false -Wrestrict of GCC 12.
            std::string hyphenated = left;
            hyphenated.push_back('-');
            hyphenated.append(right);
            std::string closed = left;
            closed.append(right);
            const bool has_hyphenated = words.count(hyphenated) > 0;
            const bool has_closed = words.count(closed) > 0;
            bool compound;
            if (kept) {
                // A kept hyphen goes only for a word the document spells closed and never
                // hyphenated.
                compound = !(has_closed && !has_hyphenated);
            } else if (has_hyphenated || has_closed) {
                // A joined one comes back for the reverse.
                compound = !has_closed;
            } else {
                // Neither spelling: the word list for an English document, else a piece that
                // forms other compounds of the document.
                const std::string_view l(left), r(right);
                const std::size_t l_dash = l.rfind('-');
                const std::string_view a =
                    l_dash == std::string_view::npos ? l : l.substr(l_dash + 1);
                const std::string_view b = r.substr(0, r.find('-'));
                if (!english) english = reads_as_english(words);
                ListVerdict verdict = ListVerdict::Unknown;
                if (*english) {
                    // A compound of more pieces is looked up whole first ("up-to-date").
                    verdict = (a.size() < l.size() || b.size() < r.size()) &&
                                      word_list::contains(hyphenated)
                                  ? ListVerdict::Compound
                                  : list_verdict(letter_run(a, true), letter_run(b, false));
                }
                compound = verdict == ListVerdict::Compound ||
                           (verdict == ListVerdict::Unknown &&
                            (compound_piece(starts, a, 3) || compound_piece(ends, b, 4)));
            }
            if (compound) {
                (*t)[at] = '-';
            } else {
                t->erase(at, 1);
            }
        }
    }
}

}  // namespace leafscan
