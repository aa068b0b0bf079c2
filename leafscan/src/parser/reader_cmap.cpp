/*
 * Reads a ToUnicode CMap into intervals of codes, one map per code length, and decodes text with
 * them. The lexer splits the CMap into tokens, parse() picks out the bfchar and bfrange sections
 * and paints their entries over earlier ones, and decode() tries growing codes through append().
 * The code length is part of an entry's identity: <41> and <0041> are different codes although
 * both have the value 0x41.
 */
#include "parser/reader_cmap.h"

#include "parser/interval_paint.h"
#include "parser/text_codec.h"

namespace leafscan::detail {
namespace {

// Other stands for well-formed syntax that parse() has no use for, Bad for malformed syntax. Both
// are skipped outside the sections and make parse() fail inside them.
enum class Tok { Hex, Name, Word, ArrayOpen, ArrayClose, Other, Bad, Eof };

struct Token {
    Tok type = Tok::Eof;
    // Points into the lexer's input, so it is valid only as long as that input is.
    std::string_view text;  // word or name text
    std::string bytes;      // hex string bytes
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}
bool is_delim(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// A small PostScript-like tokenizer: enough to walk CMap files.
class Lexer {
  public:
    explicit Lexer(std::string_view s) : m_s(s) {}

    // Each call that does not return Eof consumes at least one character, which is what makes the
    // loops in parse() end. At the end of the input it keeps returning Eof.
    Token next() {
        skip_space_and_comments();
        Token t;
        if (m_pos >= m_s.size()) return t;
        const char c = m_s[m_pos];
        if (c == '<') {
            // Taken as one token so that a dictionary's opening is not read as a hex string.
            if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == '<') {
                m_pos += 2;
                t.type = Tok::Other;
                return t;
            }
            return hex_string();
        }
        if (c == '>') {
            if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == '>') {
                m_pos += 2;
                t.type = Tok::Other;
            } else {
                ++m_pos;
                t.type = Tok::Bad;
            }
            return t;
        }
        if (c == '[' || c == ']') {
            ++m_pos;
            t.type = c == '[' ? Tok::ArrayOpen : Tok::ArrayClose;
            return t;
        }
        if (c == '{' || c == '}' || c == ')') {
            ++m_pos;
            t.type = Tok::Other;
            return t;
        }
        if (c == '(') return literal_string();
        if (c == '/') {
            ++m_pos;
            t.type = Tok::Name;
            t.text = word();
            return t;
        }
        t.type = Tok::Word;
        t.text = word();
        return t;
    }

  private:
    void skip_space_and_comments() {
        while (m_pos < m_s.size()) {
            if (is_space(m_s[m_pos])) {
                ++m_pos;
            } else if (m_s[m_pos] == '%') {
                while (m_pos < m_s.size() && m_s[m_pos] != '\n' && m_s[m_pos] != '\r') ++m_pos;
            } else {
                break;
            }
        }
    }

    std::string_view word() {
        const size_t start = m_pos;
        while (m_pos < m_s.size() && !is_space(m_s[m_pos]) && !is_delim(m_s[m_pos])) ++m_pos;
        return m_s.substr(start, m_pos - start);
    }

    Token hex_string() {
        Token t;
        t.type = Tok::Hex;
        ++m_pos;  // '<'
        int pending = -1;
        while (true) {
            if (m_pos >= m_s.size()) {
                t.type = Tok::Bad;
                return t;
            }
            const char c = m_s[m_pos++];
            if (c == '>') break;
            if (is_space(c)) continue;
            const int v = text::hex_value(c);
            if (v < 0) {
                t.type = Tok::Bad;
                return t;
            }
            if (pending < 0) {
                pending = v;
            } else {
                t.bytes.push_back(static_cast<char>(pending * 16 + v));
                pending = -1;
            }
        }
        // An odd last digit is the high half of a byte: <ABC> gives AB C0.
        if (pending >= 0) t.bytes.push_back(static_cast<char>(pending * 16));
        return t;
    }

    // Starts on the opening parenthesis, which raises the depth to 1. Nested pairs are balanced,
    // so "(a(b)c)" is one token.
    Token literal_string() {
        Token t;
        t.type = Tok::Other;
        int depth = 0;
        while (m_pos < m_s.size()) {
            const char c = m_s[m_pos++];
            if (c == '\\') {
                // Skips the escaped character, so "\)" does not close the string. After a trailing
                // backslash this goes one past the end, which the position checks allow for by
                // comparing with < and >=.
                ++m_pos;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) return t;
            }
        }
        t.type = Tok::Bad;
        return t;
    }

    std::string_view m_s;
    size_t m_pos = 0;
};

// Reads the bytes as a big-endian number. The limits of 1 to 4 bytes also keep `length - 1` a
// valid index into m_by_length.
std::optional<std::uint32_t> code_of(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > 4) return std::nullopt;
    std::uint32_t code = 0;
    for (unsigned char b : bytes) code = (code << 8) | b;
    return code;
}

std::vector<std::uint16_t> units_of(const std::string& bytes) {
    // A single byte is taken as a whole unit, so <41> means U+0041 just as <0041> does.
    if (bytes.size() == 1) return {static_cast<unsigned char>(bytes[0])};
    return text::utf16be_units(bytes);
}

std::uint32_t max_code_for(size_t length) {
    // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined. One byte
    // gives 0xFF, two give 0xFFFF.
    return length >= 4 ? 0xFFFFFFFFu : (1u << (8 * length)) - 1;
}

}  // namespace

std::optional<ReaderCMap> ReaderCMap::parse(std::string_view bytes) {
    ReaderCMap map;
    Lexer lex(bytes);
    auto add = [&map](size_t length, std::uint32_t lo, std::uint32_t hi, std::uint32_t origin,
                      std::vector<std::uint16_t> units) {
        paint_interval(map.m_by_length[length - 1], lo, hi, Segment{hi, origin, std::move(units)});
    };
    while (true) {
        Token t = lex.next();
        if (t.type == Tok::Eof) break;
        // Everything outside the two kinds of section is passed over, codespace ranges included.
        if (t.type != Tok::Word) continue;
        if (t.text == "beginbfchar") {
            while (true) {
                Token src = lex.next();
                if (src.type == Tok::Word && src.text == "endbfchar") break;
                // Also ends an unterminated section, as Eof is not Hex.
                if (src.type != Tok::Hex) return std::nullopt;
                const auto code = code_of(src.bytes);
                if (!code) return std::nullopt;
                Token dst = lex.next();
                if (dst.type == Tok::Name) continue;  // glyph-name destinations are not mapped
                if (dst.type != Tok::Hex) return std::nullopt;
                add(src.bytes.size(), *code, *code, *code, units_of(dst.bytes));
            }
        } else if (t.text == "beginbfrange") {
            while (true) {
                Token lo_t = lex.next();
                if (lo_t.type == Tok::Word && lo_t.text == "endbfrange") break;
                if (lo_t.type != Tok::Hex) return std::nullopt;
                Token hi_t = lex.next();
                if (hi_t.type != Tok::Hex) return std::nullopt;
                const auto lo = code_of(lo_t.bytes);
                const auto hi_raw = code_of(hi_t.bytes);
                if (!lo || !hi_raw) return std::nullopt;
                const size_t length = lo_t.bytes.size();
                // The low code sets the length, so a wider high code is cut to fit: <00> <01FF>
                // covers 0x00 to 0xFF.
                const std::uint32_t hi = std::min(*hi_raw, max_code_for(length));
                Token dst = lex.next();
                if (dst.type == Tok::Hex) {
                    // A reversed range is dropped without failing the parse.
                    if (hi >= *lo) add(length, *lo, hi, *lo, units_of(dst.bytes));
                } else if (dst.type == Tok::ArrayOpen) {
                    // 64 bits wide, so that counting past 0xFFFFFFFF does not wrap to 0 and map
                    // low codes. Items beyond the range are read but dropped: <10> <12> with five
                    // items maps the first three.
                    std::uint64_t code = *lo;
                    while (true) {
                        Token item = lex.next();
                        if (item.type == Tok::ArrayClose) break;
                        if (item.type != Tok::Hex) return std::nullopt;
                        if (code <= hi) {
                            const auto c = static_cast<std::uint32_t>(code);
                            add(length, c, c, c, units_of(item.bytes));
                        }
                        ++code;
                    }
                } else {
                    return std::nullopt;
                }
            }
        }
    }
    return map;
}

bool ReaderCMap::empty() const {
    for (const auto& m : m_by_length) {
        if (!m.empty()) return false;
    }
    return true;
}

bool ReaderCMap::append(std::size_t length, std::uint32_t code,
                        std::vector<std::uint16_t>& out) const {
    const Segment* seg = find_interval(m_by_length[length - 1], code);
    // A segment with no units still counts as a match: the code is consumed and adds no text.
    if (!seg) return false;
    const size_t first = out.size();
    out.insert(out.end(), seg->units.begin(), seg->units.end());
    // The offset counts from the origin, not from the interval's first code, so an interval that
    // has lost its start to a later entry still gives the right values. For <20> <7E> <0020>, code
    // 0x41 gives 0x20 + 0x21 = 0x41. The last unit wraps at 16 bits without carrying into the one
    // before.
    if (code != seg->origin && out.size() > first) {
        out.back() = static_cast<std::uint16_t>(out.back() + (code - seg->origin));
    }
    return true;
}

std::string ReaderCMap::decode(std::string_view bytes) const {
    std::vector<std::uint16_t> units;
    size_t pos = 0;
    while (pos < bytes.size()) {
        bool matched = false;
        std::uint32_t code = 0;
        // The shortest match wins, so a one-byte entry hides longer codes that begin with that
        // byte.
        for (size_t len = 1; len <= 4 && pos + len <= bytes.size(); ++len) {
            code = (code << 8) | static_cast<unsigned char>(bytes[pos + len - 1]);
            if (append(len, code, units)) {
                pos += len;
                matched = true;
                break;
            }
        }
        if (!matched) {
            units.push_back(0xFFFD);
            // One U+FFFD stands for up to four skipped bytes. With <0041> as the sole entry, 00 41
            // 00 42 gives its text and then one U+FFFD.
            pos = pos + 4 <= bytes.size() ? pos + 4 : bytes.size();
        }
    }
    // Converted once at the end, so that a surrogate pair split over two codes still joins up.
    return text::utf16_lenient(units);
}

}  // namespace leafscan::detail
