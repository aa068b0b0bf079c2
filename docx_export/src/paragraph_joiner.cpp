/*
 * Folds soft line breaks so that bracket-heavy Markdown parses quickly. join_long_paragraphs
 * estimates the cost with bracket_work and, above the budget, gives BreakFinder the original plus
 * a copy of equal length with "[" replaced. md4c parses the copy, BreakFinder turns its text
 * pointers into offsets, and the lines at those offsets are judged in the original. The ranges it
 * returns are then cut out in one forward pass. All of this relies on both texts having the same
 * byte positions.
 */
#include "paragraph_joiner.h"

#include <md4c.h>

#include <limits>
#include <vector>

namespace quillet::docx_export {
namespace {

// Leading lines of a paragraph that may be link reference definitions are never folded;
// past this many the rest of the paragraph is folded anyway, which bounds the work.
constexpr std::size_t kMaxDefinitionLines = 1024;

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Adds up lines times "[" for each run of non-blank lines. "a [b]\n[c]\n\n[d]" gives 2 x 2 for the
// first run and 1 x 1 for the second, 5 in all. The loop goes one step past the end and sees a
// made-up "\n" there, so a last line without an ending still counts.
std::uint64_t bracket_work(std::string_view text) {
    std::uint64_t total = 0, lines = 0, brackets = 0;
    bool line_blank = true;
    auto end_run = [&] {
        total += lines * brackets;
        lines = brackets = 0;
    };
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\n';
        if (is_line_end(c)) {
            // Takes "\r\n" as one ending; otherwise the "\n" would look like a blank line and
            // close the run after each line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (line_blank)
                end_run();
            else
                ++lines;
            line_blank = true;
            continue;
        }
        if (!is_blank(c)) line_blank = false;
        if (c == '[') ++brackets;
    }
    end_run();
    return total;
}

// [begin, end) of the line holding position `pos` (end excludes the line ending).
std::pair<std::size_t, std::size_t> line_around(std::string_view text, std::size_t pos) {
    std::size_t begin = pos;
    while (begin > 0 && !is_line_end(text[begin - 1])) --begin;
    std::size_t end = pos;
    while (end < text.size() && !is_line_end(text[end])) ++end;
    return {begin, end};
}

// Steps over "\n", "\r" or "\r\n". At the end of the text the position comes back unchanged, so it
// remains valid for substr.
std::size_t next_line_start(std::string_view text, std::size_t line_end) {
    if (line_end < text.size() && text[line_end] == '\r') ++line_end;
    if (line_end < text.size() && text[line_end] == '\n') ++line_end;
    return line_end;
}

// Drops indentation and block quote markers, so quoted lines are judged by their content.
std::string_view strip_prefix(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (is_blank(line[i]) || line[i] == '>')) ++i;
    return line.substr(i);
}

// "[label]: ..." as a reference definition line begins.
bool looks_like_definition(std::string_view line) {
    line = strip_prefix(line);
    return !line.empty() && line.front() == '[' && line.find("]:") != std::string_view::npos;
}

// A table delimiter row or a setext underline: only "|", ":", "-", "=" and blanks.
bool looks_like_delimiter(std::string_view line) {
    line = strip_prefix(line);
    // At least one "-" or "=" is required, so a blank line or "| |" is no delimiter.
    bool dash = false;
    for (char c : line) {
        if (c == '-' || c == '=') {
            dash = true;
        } else if (c != '|' && c != ':' && !is_blank(c)) {
            return false;
        }
    }
    return dash;
}

// Half-open byte range, valid in the original and the copy alike. It covers at least one line
// ending.
struct Fold {
    std::size_t begin;  // first byte replaced by one space
    std::size_t end;    // one past the last
};

// Receives md4c's callbacks, with itself as the user pointer, and collects the folds. Both views
// must outlive run(), which moves the result out and so serves for one call.
class BreakFinder {
  public:
    BreakFinder(std::string_view original, std::string_view neutral)
        : m_text(original),
          m_neutral(neutral),
          m_cdata(original.find("<![CDATA[") != std::string_view::npos) {}

    std::vector<Fold> run() {
        MD_PARSER parser{};
        parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
        parser.enter_block = [](MD_BLOCKTYPE, void*, void* u) {
            static_cast<BreakFinder*>(u)->new_block();
            return 0;
        };
        parser.leave_block = [](MD_BLOCKTYPE, void*, void* u) {
            static_cast<BreakFinder*>(u)->new_block();
            return 0;
        };
        parser.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
        parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
        parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
            static_cast<BreakFinder*>(u)->text(t, s, n);
            return 0;
        };
        // After a failed parse the folds are incomplete and are dropped; the caller then finds
        // none and leaves the text unchanged.
        if (md_parse(m_neutral.data(), static_cast<MD_SIZE>(m_neutral.size()), &parser, this) != 0)
            m_folds.clear();
        return std::move(m_folds);
    }

  private:
    // Runs on entering and on leaving a block, so text of two different blocks is never paired
    // across a break.
    void new_block() {
        m_last_end = kNone;
        m_soft_break = false;
        m_definition_lines = 0;
        m_in_definitions = true;
    }

    void text(MD_TEXTTYPE type, const MD_CHAR* s, MD_SIZE n) {
        if (type == MD_TEXT_SOFTBR) {
            // A break counts only when the end of the text before it is known.
            m_soft_break = m_last_end != kNone;
            return;
        }
        const char* base = m_neutral.data();
        // A piece that doesn't point into the copy has no offset. Like a hard break, it clears the
        // remembered end, so pairing starts afresh with the next piece.
        if (type == MD_TEXT_BR || s < base || s + n > base + m_neutral.size()) {
            m_last_end = kNone;
            m_soft_break = false;
            return;
        }
        auto start = static_cast<std::size_t>(s - base);
        if (m_soft_break) consider(m_last_end, start);
        m_soft_break = false;
        m_last_end = start + n;
    }

    // A soft break between text ending at `from` and text starting at `to`.
    void consider(std::size_t from, std::size_t to) {
        // The gap may also hold markup such as a closing "**", so the line ending has to be
        // searched for.
        std::size_t k = from;
        while (k < to && !is_line_end(m_text[k])) ++k;
        if (k >= to) return;
        std::size_t next = next_line_start(m_text, k);
        for (std::size_t i = next; i < to; ++i)
            if (is_line_end(m_text[i])) return;  // more than one line ending: leave it

        auto [a_begin, a_end] = line_around(m_text, k == 0 ? 0 : k - 1);
        std::string_view line_a = m_text.substr(a_begin, k - a_begin);
        auto [b_begin, b_end] = line_around(m_text, next);
        std::string_view line_b = m_text.substr(b_begin, b_end - b_begin);
        std::string_view line_c = m_text.substr(next_line_start(m_text, b_end));
        line_c = line_c.substr(0, line_around(line_c, 0).second);

        // A definition needs its own line: "[a]: /u" joined with following text would no longer
        // define anything. The first line of another kind ends this state until the next block.
        if (m_in_definitions) {
            if (looks_like_definition(line_a) && m_definition_lines < kMaxDefinitionLines) {
                ++m_definition_lines;
                return;
            }
            m_in_definitions = false;
        }
        // Folding near a delimiter row can change the block. In "a\nb\n|---|" the row is the third
        // line and plain text; with a and b joined it would be second and could start a table.
        if (looks_like_delimiter(line_b) || looks_like_delimiter(line_c)) return;
        // The copy has lost the "[" of "<![CDATA[", so md4c can't see such a section there. Breaks
        // beside its end are kept, because that line closes the section in the original.
        if (m_cdata && (line_a.find("]]>") != std::string_view::npos ||
                        line_b.find("]]>") != std::string_view::npos))
            return;

        // Widens the fold over blanks before the break, and over blanks and ">" after it, never
        // past from or to. In "> foo \n> bar" with from 5 and to 9, k is 6 and the fold is [5, 9),
        // giving "> foo bar".
        std::size_t begin = k;
        while (begin > from && is_blank(m_text[begin - 1])) --begin;
        std::size_t end = next;
        while (end < to && (is_blank(m_text[end]) || m_text[end] == '>')) ++end;
        m_folds.push_back(Fold{begin, end});
    }

    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::string_view m_text;
    std::string_view m_neutral;
    bool m_cdata;
    // End offset of the latest text piece in this block, or kNone if there is none to pair with.
    std::size_t m_last_end = kNone;
    bool m_soft_break = false;
    std::size_t m_definition_lines = 0;
    bool m_in_definitions = true;
    std::vector<Fold> m_folds;
};

}  // namespace

std::optional<std::string> join_long_paragraphs(std::string_view markdown, std::uint64_t budget) {
    // md4c takes sizes as MD_SIZE; a longer text would be cut by the cast in run().
    if (markdown.size() > std::numeric_limits<MD_SIZE>::max()) return std::nullopt;
    if (bracket_work(markdown) <= budget) return std::nullopt;

    // One byte replaces one byte, which keeps the offsets equal.
    std::string neutral(markdown);
    for (char& c : neutral)
        if (c == '[') c = 'x';
    std::vector<Fold> folds = BreakFinder(markdown, neutral).run();
    if (folds.empty()) return std::nullopt;

    std::string out;
    // A fold puts one space in place of one or more bytes, so the result never outgrows the input.
    out.reserve(markdown.size());
    std::size_t at = 0;
    for (const Fold& f : folds) {
        if (f.begin < at) continue;  // folds arrive in document order; never overlap
        out.append(markdown.substr(at, f.begin - at));
        out += ' ';
        at = f.end;
    }
    out.append(markdown.substr(at));
    return out;
}

}  // namespace quillet::docx_export
