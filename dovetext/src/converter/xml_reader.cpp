/*
 * Splits XML text into tags and text runs with one forward cursor and no copying: the names,
 * values and text handed out are slices of the input. next() looks at the byte under the cursor
 * and either cuts a text run up to the next '<' or lets read_markup() choose between a tag reader
 * and a skipper. Start tags push their name on a stack that end tags must pop in order. A fault
 * goes through fail(), which makes the state final. Decoding is a separate step: decode_text()
 * turns a raw slice into characters on request, so reader offsets stay offsets in the input.
 */
#include "converter/xml_reader.h"

#include <cstdint>

#include "leaf/utf8.h"

namespace dovetext::xml {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A wide definition: ':' and the bytes of non-ASCII characters count, so "w:val" is one name and
// just the bytes that delimit tags and attributes end it.
bool is_name_char(char c) {
    return !is_space(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'';
}

// Reads the body of "&#...;" (without "&#" and ";"); false when it names no scalar value.
bool numeric_reference(std::string_view body, std::uint32_t& cp) {
    // A lower-case 'x' alone selects base 16; "X41" stays in base 10 and is refused at its first
    // character.
    unsigned base = 10;
    if (!body.empty() && body.front() == 'x') {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) return false;
    std::uint32_t value = 0;
    for (char c : body) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        // Tested after each digit so that the 32-bit value cannot wrap: at most 0x10FFFF goes into
        // the next step, and 0x10FFFF * 16 + 15 is 0x10FFFFF. Leading zeros are harmless.
        if (value > 0x10FFFF) return false;
    }
    // Surrogate halves are not scalar values and XML has no character zero. cp is written on
    // success alone, so a refusal leaves the caller's value as it was.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
    cp = value;
    return true;
}

}  // namespace

std::string_view Reader::local_name() const {
    auto colon = m_name.rfind(':');
    return colon == std::string_view::npos ? m_name : m_name.substr(colon + 1);
}

std::optional<std::string_view> Reader::attribute(std::string_view local) const {
    // The prefix is ignored, so for "id" both "r:id" and "w:id" match and the first in document
    // order wins. A text event leaves the list of the tag before it in place; an end tag empties
    // it.
    for (const auto& a : m_attrs) {
        auto colon = a.name.rfind(':');
        auto l = colon == std::string_view::npos ? a.name : a.name.substr(colon + 1);
        if (l == local) return a.value;
    }
    return std::nullopt;
}

Event Reader::fail() {
    // The position is left alone, so offset() still tells where the damage is: at the '<' of a bad
    // tag, or just after the opening characters of an unterminated comment, declaration or
    // instruction.
    m_state = State::Failed;
    m_attrs.clear();
    m_open.clear();
    return Event::Bad;
}

Event Reader::next() {
    for (;;) {
        switch (m_state) {
            case State::Failed:
                return Event::Bad;
            case State::Done:
                return Event::Eof;
            case State::Content:
                break;
        }
        if (m_pos >= m_in.size()) {
            m_state = State::Done;
            return Event::Eof;
        }
        if (m_in[m_pos] != '<') {
            auto lt = m_in.find('<', m_pos);
            if (lt == std::string_view::npos) lt = m_in.size();
            // The run is not empty, because the byte at the cursor is not '<'. A skipped comment
            // splits text: "a<!--c-->b" arrives as two text events.
            m_text = m_in.substr(m_pos, lt - m_pos);
            m_pos = lt;
            return Event::Text;
        }
        Event e = read_markup();
        // Skipped constructs (comments, declarations) answer Eof here to mean "go on".
        if (e == Event::Eof && m_state == State::Content) continue;
        return e;
    }
}

bool Reader::skip_past(std::string_view terminator) {
    auto at = m_in.find(terminator, m_pos);
    if (at == std::string_view::npos) return false;
    m_pos = at + terminator.size();
    return true;
}

// Skips "<!DOCTYPE ...>" including an internal subset, reading nothing it declares.
bool Reader::skip_doctype() {
    // A '>' ends the declaration just outside quotes and brackets. In <!DOCTYPE a [<!ENTITY b
    // "]>">]> the quotes hide the first "]>", the bracket hides the next '>', and the last one
    // closes it.
    int bracket = 0;
    char quote = 0;
    for (std::size_t i = m_pos; i < m_in.size(); ++i) {
        char c = m_in[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            if (bracket > 0) --bracket;
        } else if (c == '>' && bracket == 0) {
            m_pos = i + 1;
            return true;
        }
    }
    return false;
}

Event Reader::read_markup() {
    std::string_view rest = m_in.substr(m_pos);
    if (rest.size() < 2) return fail();
    if (rest[1] == '/') return read_end_tag();
    if (rest[1] == '?') {
        m_pos += 2;
        return skip_past("?>") ? Event::Eof : fail();
    }
    if (rest[1] == '!') {
        if (rest.substr(0, 4) == "<!--") {
            // Stepping over the opening first keeps its dashes from serving as the end: "<!-->" is
            // an unterminated comment here.
            m_pos += 4;
            return skip_past("-->") ? Event::Eof : fail();
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            m_pos += 9;
            return skip_past("]]>") ? Event::Eof : fail();
        }
        if (rest.substr(0, 9) == "<!DOCTYPE") {
            m_pos += 9;
            return skip_doctype() ? Event::Eof : fail();
        }
        return fail();
    }
    return read_start_tag();
}

Event Reader::read_end_tag() {
    std::size_t p = m_pos + 2;
    std::size_t start = p;
    while (p < m_in.size() && is_name_char(m_in[p])) ++p;
    if (p == start) return fail();
    std::string_view name = m_in.substr(start, p - start);
    while (p < m_in.size() && is_space(m_in[p])) ++p;
    if (p >= m_in.size() || m_in[p] != '>') return fail();
    // Names are compared with their prefix, byte for byte, so "</x:p>" does not close "<w:p>". An
    // end tag with nothing open fails too.
    if (m_open.empty() || m_open.back() != name) return fail();
    m_open.pop_back();
    m_name = name;
    m_attrs.clear();
    m_pos = p + 1;
    return Event::End;
}

Event Reader::read_start_tag() {
    std::size_t p = m_pos + 1;
    std::size_t start = p;
    while (p < m_in.size() && is_name_char(m_in[p])) ++p;
    if (p == start) return fail();
    m_name = m_in.substr(start, p - start);
    m_attrs.clear();
    // One turn takes white space and then either the tag's end or one attribute. m_pos moves when
    // the tag is complete, not before.
    for (;;) {
        bool had_space = false;
        while (p < m_in.size() && is_space(m_in[p])) {
            ++p;
            had_space = true;
        }
        if (p >= m_in.size()) return fail();
        char c = m_in[p];
        if (c == '>') {
            // Exactly kMaxDepth elements may be open; the next start tag fails. Empty tags are not
            // pushed and so do not count.
            if (m_open.size() >= kMaxDepth) return fail();
            m_open.push_back(m_name);
            m_pos = p + 1;
            return Event::Start;
        }
        if (c == '/') {
            if (p + 1 >= m_in.size() || m_in[p + 1] != '>') return fail();
            m_pos = p + 2;
            // No End event follows an empty tag, so a caller has to treat it as start and end in
            // one.
            return Event::Empty;
        }
        // Attributes need white space before them: a="1"b="2" is refused at the b.
        if (!had_space) return fail();
        std::size_t name_start = p;
        while (p < m_in.size() && is_name_char(m_in[p])) ++p;
        if (p == name_start) return fail();
        std::string_view attr_name = m_in.substr(name_start, p - name_start);
        while (p < m_in.size() && is_space(m_in[p])) ++p;
        if (p >= m_in.size() || m_in[p] != '=') return fail();
        ++p;
        while (p < m_in.size() && is_space(m_in[p])) ++p;
        if (p >= m_in.size() || (m_in[p] != '"' && m_in[p] != '\'')) return fail();
        char quote = m_in[p++];
        // The value runs to the same kind of quote that opened it; the other kind, '<' and '>' may
        // stand inside.
        auto close = m_in.find(quote, p);
        if (close == std::string_view::npos) return fail();
        m_attrs.push_back({attr_name, m_in.substr(p, close - p)});
        p = close + 1;
    }
}

bool decode_text(std::string_view raw, std::string& out) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    bool clean = true;
    std::size_t p = 0;
    while (p < raw.size()) {
        auto amp = raw.find('&', p);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(p));
            return clean;
        }
        out.append(raw.substr(p, amp - p));
        // The longest reference we accept, "&#x10FFFF;" padded with zeros, stays short.
        auto semi = raw.find(';', amp + 1);
        // The limit keeps a stray ampersand from swallowing text up to a distant ';'. Within it
        // the text counts as a reference, so "a & b; c" loses " b;" along with the ampersand.
        if (semi == std::string_view::npos || semi - amp > 32) {
            // A bare ampersand: it alone is replaced, the text after it is kept.
            leaf::utf8::append(out, kReplacement);
            clean = false;
            p = amp + 1;
            continue;
        }
        std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        std::uint32_t cp = 0;
        if (ref == "lt")
            out.push_back('<');
        else if (ref == "gt")
            out.push_back('>');
        else if (ref == "amp")
            out.push_back('&');
        else if (ref == "apos")
            out.push_back('\'');
        else if (ref == "quot")
            out.push_back('"');
        else if (!ref.empty() && ref.front() == '#' && numeric_reference(ref.substr(1), cp))
            leaf::utf8::append(out, cp);
        else {
            // One U+FFFD stands for the whole reference, its ';' included, and decoding goes on
            // behind it.
            leaf::utf8::append(out, kReplacement);
            clean = false;
        }
        p = semi + 1;
    }
    return clean;
}

}  // namespace dovetext::xml
