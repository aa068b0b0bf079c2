// A small pull tokenizer for the XML parts of a package.
//
// Gives start, end and empty-element tags, text and the end of input. Attribute values are
// handed over exactly as written; text can be decoded for the five predefined entities and
// numeric character references. Comments, CDATA sections, processing instructions and
// document type declarations are skipped without interpretation: no DTD is processed, no
// entity is ever defined or expanded and nothing outside the given text is read.
//
// Malformed markup (an unterminated tag, a bad attribute, an end tag that does not match
// the open element, nesting deeper than kMaxDepth) yields Bad once; every later call gives
// Bad too. Views returned point into the input, which must outlive the reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovetext::xml {

enum class Event { Start, End, Empty, Text, Eof, Bad };

struct Attribute {
    std::string_view name;   // qualified, e.g. "r:id"
    std::string_view value;  // raw, entity references not decoded
};

class Reader {
  public:
    static constexpr std::size_t kMaxDepth = 10000;

    explicit Reader(std::string_view input) : m_in(input) {}

    Event next();

    // The current tag's qualified name and its local part (after the last ':').
    std::string_view name() const { return m_name; }
    std::string_view local_name() const;
    // The current start or empty tag's attributes in document order.
    const std::vector<Attribute>& attributes() const { return m_attrs; }
    // The first attribute whose local name is `local`, raw.
    std::optional<std::string_view> attribute(std::string_view local) const;
    // The current text event, raw.
    std::string_view text() const { return m_text; }
    // Byte offset of the reader in the input.
    std::size_t offset() const { return m_pos; }

  private:
    enum class State { Content, Failed, Done };

    Event read_markup();
    Event read_end_tag();
    Event read_start_tag();
    bool skip_past(std::string_view terminator);
    bool skip_doctype();
    Event fail();

    std::string_view m_in;
    std::size_t m_pos = 0;
    State m_state = State::Content;
    std::string_view m_name;
    std::string_view m_text;
    std::vector<Attribute> m_attrs;
    std::vector<std::string_view> m_open;
};

// Appends `raw` to `out` with the predefined entities and numeric references decoded. A
// reference that is unknown or names no Unicode scalar value becomes U+FFFD, as does a bare
// ampersand; the rest of the text is kept. False when any such replacement was made.
bool decode_text(std::string_view raw, std::string& out);

}  // namespace dovetext::xml
