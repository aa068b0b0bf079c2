/*
 * Turns the bytes of a content stream into a list of operations, each an operator word with the
 * operands read before it. Lexer cuts the input into tokens, and Tokenizer::run() pulls them one
 * by one, stacking operands and open containers until a word arrives and operation() gathers them
 * up. Names and strings pass through one scratch buffer in the lexer, so a value has to be taken
 * before the next token is read. Inline image data is not token text: inline_image() finds its end
 * with a second, throwaway Lexer and moves the main one past it. Callers enter through
 * tokenize_content(), which also turns exceptions into parse errors.
 */
#include "parser/content_tokenizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "log_internal.h"
#include "parser/text_codec.h"

namespace leafscan::detail {
namespace {

using log::detail::kPdfParser;

// The whole of `s` must be consumed. from_chars takes a leading '-' but not '+', so the plus is
// removed first. One past the 64-bit range, such as 9223372036854775808, gives nullopt, which
// run() treats as the end of the list.
std::optional<std::int64_t> parse_integer(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Reals out of f32 range saturate to infinity instead of overflowing the conversion.
std::optional<float> parse_real(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // On a range error from_chars leaves `d` untouched, so the result has to be worked out from
    // the text. A "1" followed by 400 zeros and a "." becomes infinity, while "0." followed by 400
    // zeros and a 1 becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // Overflow when the integer part has a non-zero digit, underflow otherwise.
        std::string_view integer_part = s.substr(0, s.find('.'));
        const bool overflow = integer_part.find_first_of("123456789") != std::string_view::npos;
        const bool negative = !s.empty() && s.front() == '-';
        d = overflow ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    // These values fit a double but not a float, such as a 1 followed by 39 zeros, and casting
    // them directly would be undefined. An infinity set above skips this test and converts
    // unchanged.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

// Byte classes: white space (NUL included) and the delimiters that end a name, number or word.
enum : unsigned char { kSpace = 1, kDelimiter = 2 };

constexpr std::array<unsigned char, 256> make_classes() {
    std::array<unsigned char, 256> t{};
    // White space carries both bits, so is_delimiter() is true for it too and a single test ends a
    // name, number or word.
    for (unsigned char c : {' ', '\n', '\r', '\t', '\f', '\v', '\0'}) t[c] = kSpace | kDelimiter;
    for (unsigned char c : {'/', '(', ')', '{', '}', '<', '>', '[', ']', '%'}) t[c] = kDelimiter;
    return t;
}

constexpr std::array<unsigned char, 256> kClasses = make_classes();

bool is_space(char c) {
    // The cast matters where char is signed: a byte of 128 or more would otherwise be a negative
    // index.
    return (kClasses[static_cast<unsigned char>(c)] & kSpace) != 0;
}

bool is_delimiter(char c) {
    return (kClasses[static_cast<unsigned char>(c)] & kDelimiter) != 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

enum class TokenType {
    Eof,
    Bad,
    Integer,
    Real,
    Name,
    String,
    ArrayOpen,
    ArrayClose,
    DictOpen,
    DictClose,
    Brace,
    Bool,
    Null,
    Word,
};

// One token: `raw` views the input; the value of a name (without its slash) or a string is in
// the lexer's scratch buffer until the next token.
struct Token {
    // A default token is Eof with an empty `raw`, which is what next() returns once the input is
    // used up. `error` is set along with Bad.
    TokenType type = TokenType::Eof;
    std::string_view raw;
    const char* error = "";
};

// Reads content-stream tokens from bytes in memory. Only names and strings with escapes copy
// their value, into one buffer that is reused from token to token.
class Lexer {
  public:
    Lexer(std::string_view in, std::size_t pos = 0) : m_in(in), m_pos(pos) {}

    std::size_t pos() const { return m_pos; }
    // Clamped to the input size, so seeking past the end makes the next token Eof.
    void seek(std::size_t pos) { m_pos = std::min(pos, m_in.size()); }
    const std::string& value() const { return m_value; }

    // Each call that does not return Eof consumes at least one byte, so loops that read until Eof
    // finish. After Eof, further calls keep returning Eof.
    Token next() {
        skip_space_and_comments();
        Token t;
        if (m_pos >= m_in.size()) return t;
        const std::size_t start = m_pos;
        const char c = m_in[m_pos++];
        switch (c) {
            case '(':
                t.type = literal_string(t.error);
                break;
            case '<':
                // One byte of lookahead separates "<<", which opens a dictionary, from "<", which
                // starts a hex string.
                if (m_pos < m_in.size() && m_in[m_pos] == '<') {
                    ++m_pos;
                    t.type = TokenType::DictOpen;
                } else {
                    t.type = hex_string(t.error);
                }
                break;
            case '>':
                if (m_pos < m_in.size() && m_in[m_pos] == '>') {
                    ++m_pos;
                    t.type = TokenType::DictClose;
                } else {
                    t.type = TokenType::Bad;
                    t.error = "unexpected >";
                }
                break;
            case ')':
                t.type = TokenType::Bad;
                t.error = "unexpected )";
                break;
            case '[':
                t.type = TokenType::ArrayOpen;
                break;
            case ']':
                t.type = TokenType::ArrayClose;
                break;
            case '{':
            case '}':
                t.type = TokenType::Brace;
                break;
            case '/':
                t.type = name(t.error);
                break;
            // White space, comments and every delimiter were dealt with before this point, so the
            // run holds at least the byte already taken. Only a delimiter splits it: "12Tf" is one
            // word, not a number and an operator.
            default:
                while (m_pos < m_in.size() && !is_delimiter(m_in[m_pos])) ++m_pos;
                t.type = classify(m_in.substr(start, m_pos - start));
                break;
        }
        t.raw = m_in.substr(start, m_pos - start);
        return t;
    }

  private:
    void skip_space_and_comments() {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (is_space(c)) {
                ++m_pos;
            } else if (c == '%') {
                while (m_pos < m_in.size() && m_in[m_pos] != '\r' && m_in[m_pos] != '\n') ++m_pos;
            } else {
                break;
            }
        }
    }

    // Integer: [+-]?digits. Real: [+-]?digits.digits* or [+-]?.digits. Anything else up to a
    // delimiter is a word (an operator), true/false/null excepted.
    static TokenType classify(std::string_view s) {
        // `s` must not be empty, as its first byte is read unchecked. "-3" is an Integer; "4." and
        // ".5" are Reals; "-", ".", "1.2.3" and "1e5" fall through to Word.
        std::size_t i = 0;
        if (s[0] == '+' || s[0] == '-') ++i;
        const std::size_t int_start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        const bool int_digits = i > int_start;
        if (i == s.size() && int_digits) return TokenType::Integer;
        if (i < s.size() && s[i] == '.') {
            const std::size_t frac_start = ++i;
            while (i < s.size() && is_digit(s[i])) ++i;
            // Digits are needed on at least one side of the point, which keeps a lone "." or "+."
            // from counting as a number.
            if (i == s.size() && (int_digits || i > frac_start)) return TokenType::Real;
        }
        if (s == "true" || s == "false") return TokenType::Bool;
        if (s == "null") return TokenType::Null;
        return TokenType::Word;
    }

    // After "(": nested parentheses, escapes, and CR or CR LF read as LF.
    TokenType literal_string(const char*& error) {
        m_value.clear();
        // Starts at 1 for the parenthesis that next() has consumed. Inner pairs stay in the value,
        // so "(a(b)c)" gives a(b)c, and the string ends where the count returns to 0.
        std::size_t depth = 1;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (c == '\\') {
                // escape() reads a byte without checking, so a backslash at the very end of the
                // input leaves the loop here and is reported as an unterminated string.
                if (m_pos >= m_in.size()) break;
                escape();
            } else if (c == '(') {
                ++depth;
                m_value += c;
            } else if (c == ')') {
                if (--depth == 0) return TokenType::String;
                m_value += c;
            } else if (c == '\r') {
                m_value += '\n';
                if (m_pos < m_in.size() && m_in[m_pos] == '\n') ++m_pos;
            } else {
                m_value += c;
            }
        }
        error = "EOF while reading token";
        return TokenType::Bad;
    }

    // Called just after a backslash with at least one byte left. It consumes the rest of the
    // escape and appends what it stands for; a backslash before a line end joins the lines and
    // appends nothing.
    void escape() {
        const char c = m_in[m_pos++];
        switch (c) {
            case 'n':
                m_value += '\n';
                return;
            case 'r':
                m_value += '\r';
                return;
            case 't':
                m_value += '\t';
                return;
            case 'b':
                m_value += '\b';
                return;
            case 'f':
                m_value += '\f';
                return;
            case '\n':
                return;
            case '\r':
                if (m_pos < m_in.size() && m_in[m_pos] == '\n') ++m_pos;
                return;
            default:
                break;
        }
        if (c < '0' || c > '7') {
            m_value += c;  // a backslash before any other character is dropped
            return;
        }
        // One to three octal digits; overflow past a byte is ignored.
        int code = c - '0';
        for (int digits = 1; digits < 3 && m_pos < m_in.size(); ++digits) {
            const char d = m_in[m_pos];
            if (d < '0' || d > '7') break;
            code = code * 8 + (d - '0');
            ++m_pos;
        }
        m_value += static_cast<char>(code & 0xFF);
    }

    // After "<": pairs of hex digits, white space ignored, an odd last digit padded with 0.
    TokenType hex_string(const char*& error) {
        m_value.clear();
        // Holds the first digit of a pair while the second is awaited, with -1 for none; 0 would
        // not do, being a valid digit. "<901FA>" yields the bytes 90, 1F and A0.
        int high = -1;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (const int v = text::hex_value(c); v >= 0) {
                if (high < 0) {
                    high = v;
                } else {
                    m_value += static_cast<char>(high << 4 | v);
                    high = -1;
                }
            } else if (c == '>') {
                if (high >= 0) m_value += static_cast<char>(high << 4);
                return TokenType::String;
            } else if (!is_space(c)) {
                error = "invalid character in hexstring";
                return TokenType::Bad;
            }
        }
        error = "EOF while reading token";
        return TokenType::Bad;
    }

    // After "/": up to a delimiter, #xx escapes decoded; "#00" makes the token bad.
    TokenType name(const char*& error) {
        m_value.clear();
        bool bad = false;
        // The loop runs to the delimiter even after "#00" was met, so the next token starts after
        // the whole name. That counts when run() ignores the bad token inside a skipped container.
        while (m_pos < m_in.size() && !is_delimiter(m_in[m_pos])) {
            const char c = m_in[m_pos++];
            if (c != '#') {
                m_value += c;
                continue;
            }
            // Both digits are looked at before either is consumed, with -1 standing for a missing
            // one. "A#20B" becomes "A B", while in "#4G" the pair fails, giving a NUL followed by
            // "4G".
            const int hi = m_pos < m_in.size() ? text::hex_value(m_in[m_pos]) : -1;
            const int lo = m_pos + 1 < m_in.size() ? text::hex_value(m_in[m_pos + 1]) : -1;
            if (hi < 0 || lo < 0) {
                // A stray "#" is kept as NUL, the object reader's spelling of it in keys.
                m_value += '\0';
                if (hi >= 0) m_value += m_in[m_pos++];
                continue;
            }
            m_pos += 2;
            if (hi == 0 && lo == 0) {
                bad = true;
                m_value += "#00";
            } else {
                m_value += static_cast<char>(hi << 4 | lo);
            }
        }
        if (!bad) return TokenType::Name;
        error = "null character not allowed in name token";
        return TokenType::Bad;
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_value;
};

// Where the data of an inline image ends, from `pos` just after "ID": the first "EI" followed
// by a delimiter (or the end) whose next ten tokens look like content, else the last such "EI";
// npos when there is none.
std::size_t inline_image_end(std::string_view in, std::size_t pos) {
    // Remembers the latest candidate, so that if every "EI" fails the token check the last one is
    // still used rather than none.
    std::size_t found = std::string_view::npos;
    std::size_t search = pos;
    while (true) {
        std::size_t at = search;
        while ((at = in.find("EI", at)) != std::string_view::npos) {
            // "EI" followed by an ordinary byte, as in "EIx", is taken as image data, and the
            // search goes on one byte further.
            if (at + 2 == in.size() || is_delimiter(in[at + 2])) break;
            ++at;
        }
        if (at == std::string_view::npos) return found;
        found = at;
        Lexer check(in, at + 2);
        bool bad = false;
        for (int i = 0; i < 10 && !bad; ++i) {
            const Token t = check.next();
            // Running out of input before ten tokens, with no bad one among them, accepts the
            // candidate. This covers an image at the end of the stream.
            if (t.type == TokenType::Eof) return found;
            if (t.type == TokenType::Bad) {
                bad = true;
            } else if (t.type == TokenType::Word) {
                // Image data read as a word mixes letters with other bytes or holds control
                // characters; operators are letters, '*', and the quote operators.
                bool alpha = false, other = false;
                for (char ch : t.raw) {
                    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '*') {
                        alpha = true;
                    } else if (static_cast<signed char>(ch) < 32) {
                        bad = true;
                        break;
                    } else {
                        other = true;
                    }
                }
                // Both kinds must occur in one word. The quote operators hold no letter, so they
                // pass.
                if (alpha && other) bad = true;
            }
        }
        if (!bad) return found;
        // The check has read past this "EI", so each round starts further on and the loop ends.
        search = check.pos();
    }
}

class Tokenizer {
  public:
    // Both arguments are kept by reference or as a view, so they must outlive the object. The
    // reservation guesses one operation per 16 bytes, 100 for a 1600-byte stream, and never
    // exceeds the limit.
    Tokenizer(std::string_view content, const ContentLimits& limits)
        : m_limits(limits), m_content(content), m_lex(content) {
        m_ops.reserve(std::min(content.size() / 16, m_limits.max_operations));
        m_operands.reserve(8);
    }

    // Good for one call per object, as the list is moved out on return. Operands and open
    // containers not followed by an operator are dropped at the end of input.
    Result<std::vector<ContentOperation>, PdfError> run() {
        while (true) {
            const Token t = m_lex.next();
            switch (t.type) {
                case TokenType::Eof:
                    return std::move(m_ops);
                case TokenType::Bad:
                    // Inside a container that is too deep to keep, a bad token is passed over;
                    // elsewhere it fails the stream, and the operations gathered so far are lost.
                    if (m_skip_depth > 0) break;
                    return Err{PdfError::parse(t.error)};
                case TokenType::Integer: {
                    auto v = parse_integer(t.raw);
                    // Tested before push() looks at the skip depth, so an oversized integer ends
                    // the list even inside a skipped container.
                    if (!v) {
                        LS_LOG_DEBUG(kPdfParser,
                                     "Number out of range in content stream; keeping {} "
                                     "operations",
                                     m_ops.size());
                        return std::move(m_ops);
                    }
                    push(Operand::integer(*v));
                    break;
                }
                case TokenType::Real: {
                    auto v = parse_real(t.raw);
                    push(v ? Operand::real(*v) : Operand::other());
                    break;
                }
                case TokenType::Name:
                    // push() makes the same test, but checking here avoids building an operand
                    // that would be thrown away.
                    if (m_skip_depth == 0) push(Operand::name(m_lex.value()));
                    break;
                case TokenType::String:
                    if (m_skip_depth == 0) push(Operand::string(m_lex.value()));
                    break;
                case TokenType::Bool:
                case TokenType::Null:
                    // Booleans and null keep their place in the operand list without their value,
                    // so the operands around them do not shift position.
                    push(Operand::other());
                    break;
                case TokenType::ArrayOpen:
                case TokenType::DictOpen:
                    open(t.type == TokenType::DictOpen);
                    break;
                case TokenType::ArrayClose:
                case TokenType::DictClose:
                    close(t.type == TokenType::DictClose);
                    break;
                case TokenType::Word:
                    // Words inside a skipped container do not end it; only closers bring the skip
                    // depth back to zero.
                    if (m_skip_depth > 0) break;
                    if (!operation(t.raw)) return std::move(m_ops);
                    break;
                case TokenType::Brace:
                    break;
            }
        }
    }

  private:
    // An open array or dictionary. A dictionary's keys and values lie in one flat list, in the
    // order they were read.
    struct Frame {
        bool dict = false;
        std::vector<Operand> items;
    };

    // Adds to the innermost open container, or to the operator's own operands when none is open.
    // The count covers all levels until the next operator: "[1 2]" uses three places, two for the
    // numbers and one for the array. Past the limit operands are dropped silently.
    void push(Operand op) {
        if (m_skip_depth > 0) return;
        if (m_pending >= m_limits.max_pending_operands) return;
        ++m_pending;
        if (m_frames.empty()) {
            m_operands.push_back(std::move(op));
        } else {
            m_frames.back().items.push_back(std::move(op));
        }
    }

    void open(bool dict) {
        // With a max_depth of 64, the 65th nested container is not stored. From there on only the
        // number of openers is tracked, so that their closers can be matched.
        if (m_skip_depth > 0 || m_frames.size() >= m_limits.max_depth) {
            ++m_skip_depth;
            return;
        }
        m_frames.push_back(Frame{dict, {}});
        // Takes over a list emptied by an earlier pop_frame(), whose capacity saves new
        // allocations.
        if (!m_spare.empty()) {
            m_frames.back().items = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }

    void close(bool dict) {
        if (m_skip_depth > 0) {
            // Any closer counts here, whatever its kind. The depth reaches zero before push()
            // runs, so the placeholder for the whole skipped container is accepted.
            if (--m_skip_depth == 0) push(Operand::other());
            return;
        }
        // A closer of the wrong kind leaves the container open: in "[1 >> 2]" the ">>" is ignored
        // and the array holds 1 and 2.
        if (m_frames.empty() || m_frames.back().dict != dict) return;  // stray closer
        pop_frame();
    }

    // Needs at least one open frame. The frame leaves the stack before push() is called, so the
    // finished operand lands in its parent and not in itself.
    void pop_frame() {
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        // The frame's list goes back to the spares, emptied, once the operand is pushed.
        struct Recycle {
            std::vector<std::vector<Operand>>& spare;
            std::vector<Operand>& items;
            // Runs on every return path, before `f` is destroyed because it is declared later.
            // Clearing keeps the capacity, which is the point of the spares.
            ~Recycle() {
                items.clear();
                spare.push_back(std::move(items));
            }
        } recycle{m_spare, f.items};
        if (!f.dict) {
            // Moves the items into a vector of exact size, leaving the larger list behind for
            // reuse.
            push(Operand::array(std::vector<Operand>(std::make_move_iterator(f.items.begin()),
                                                     std::make_move_iterator(f.items.end()))));
            return;
        }
        // A marked-content property list keeps only its replacement text, as the array
        // [/ActualText (text)]; every other dictionary is Other.
        for (std::size_t i = 0; i + 1 < f.items.size(); ++i) {
            const std::string* key = f.items[i].as_name();
            if (key && f.items[i].is(Operand::Kind::Name) && *key == "ActualText" &&
                f.items[i + 1].is(Operand::Kind::String)) {
                push(Operand::array({std::move(f.items[i]), std::move(f.items[i + 1])}));
                return;
            }
        }
        push(Operand::other());
    }

    // Returns false when the operation limit is reached.
    bool operation(std::string_view word) {
        while (!m_frames.empty()) pop_frame();  // an operator ends unclosed containers
        // Operands standing before BI are not attached to the image; they are cleared below with
        // the rest.
        if (word == "BI") {
            inline_image();
        } else {
            // An exact-size copy; the scratch vector keeps its capacity for the next operation.
            m_ops.push_back(
                ContentOperation{std::string(word),
                                 std::vector<Operand>(std::make_move_iterator(m_operands.begin()),
                                                      std::make_move_iterator(m_operands.end()))});
        }
        m_operands.clear();
        m_pending = 0;
        // Tested after the operation is added, so the one that reaches the limit is kept and
        // reading stops behind it.
        if (m_ops.size() >= m_limits.max_operations) {
            LS_LOG_DEBUG(kPdfParser, "Content stream holds over {} operations; rest ignored",
                         m_limits.max_operations);
            return false;
        }
        return true;
    }

    // BI <dictionary> ID <data> EI, grouped into one operation whatever the image says. Data
    // without an end runs to the end of the stream.
    void inline_image() {
        // Added before the data is searched, so an image cut off by the end of the stream still
        // yields its operation.
        m_ops.push_back(ContentOperation{"BI", {Operand::other()}});
        while (true) {
            // Everything between BI and ID is discarded, bad tokens included, so a broken image
            // dictionary does not fail the stream.
            const Token t = m_lex.next();
            if (t.type == TokenType::Eof) return;
            if (t.type == TokenType::Word && t.raw == "ID") break;
        }
        const std::size_t end = inline_image_end(m_content, m_lex.pos());
        // The 2 skips "EI" itself, which would otherwise come back as an operator of its own.
        m_lex.seek(end == std::string_view::npos ? m_content.size() : end + 2);
    }

    const ContentLimits& m_limits;
    std::string_view m_content;
    Lexer m_lex;
    std::vector<ContentOperation> m_ops;
    std::vector<Operand> m_operands;
    std::vector<Frame> m_frames;
    std::vector<std::vector<Operand>> m_spare;  // emptied lists of closed frames, for reuse
    // Operands pushed since the last operator, nested ones included.
    std::size_t m_pending = 0;
    // Openers met beyond the depth limit and not yet closed; above zero, nothing is stored.
    std::size_t m_skip_depth = 0;
};
}  // namespace

// Standard exceptions, such as a failed allocation, come back as a parse error, so callers have
// just the result to check.
Result<std::vector<ContentOperation>, PdfError> tokenize_content(std::string_view content,
                                                                 const ContentLimits& limits) {
    try {
        return Tokenizer(content, limits).run();
    } catch (const std::exception& e) {
        return Err{PdfError::parse(e.what())};
    }
}

}  // namespace leafscan::detail
