// PdfBackend: the converter's only path to a PDF file. Layout code sees pages, fonts, content
// operations and decoded text through this interface and never the object-model reader.
//
// Threading: single-threaded. Implementations may cache through const member functions
// (interior mutability), so one backend must not be shared between threads.
// Errors: page_fonts, page_content and content_operations fail only with PdfError::Kind::Parse;
// pages and decode_text never fail.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "leafscan/error.h"
#include "leafscan/result.h"

namespace leafscan {

// Identity of an indirect object.
struct ObjectRef {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    auto operator<=>(const ObjectRef&) const = default;
};

struct PageFont {
    std::string resource_name;  // raw bytes of the key under Resources/Font, e.g. "F1"
    std::string base_font;      // BaseFont as UTF-8 (invalid sequences -> U+FFFD), or "Unknown"
    bool operator==(const PageFont&) const = default;
};

// A content-stream operand: Integer, Real, Name (bytes, no slash), String (bytes, unescaped),
// Array, or Other (null, boolean, dictionary, inline image, ...).
class Operand {
  public:
    enum class Kind { Integer, Real, Name, String, Array, Other };

    Operand() = default;  // Other
    static Operand integer(std::int64_t v) { return Operand(std::in_place_index<1>, v); }
    static Operand real(float v) { return Operand(std::in_place_index<2>, v); }
    static Operand name(std::string bytes) {
        return Operand(std::in_place_index<3>, NameBytes{std::move(bytes)});
    }
    static Operand string(std::string bytes) {
        return Operand(std::in_place_index<4>, StringBytes{std::move(bytes)});
    }
    static Operand array(std::vector<Operand> items) {
        return Operand(std::in_place_index<5>, std::move(items));
    }
    static Operand other() { return Operand(); }

    Kind kind() const;
    bool is(Kind k) const { return kind() == k; }

    // Integer converted to f32, Real unchanged; nullopt for every other kind.
    std::optional<float> as_number() const;
    const std::int64_t* as_integer() const { return std::get_if<1>(&m_v); }
    const float* as_real() const { return std::get_if<2>(&m_v); }
    // Name or String bytes; nullptr for other kinds.
    const std::string* as_name() const;
    const std::string* as_string() const;
    const std::vector<Operand>* as_array() const { return std::get_if<5>(&m_v); }

    bool operator==(const Operand&) const = default;

  private:
    struct NameBytes {
        std::string bytes;
        bool operator==(const NameBytes&) const = default;
    };
    struct StringBytes {
        std::string bytes;
        bool operator==(const StringBytes&) const = default;
    };
    using Storage = std::variant<std::monostate, std::int64_t, float, NameBytes, StringBytes,
                                 std::vector<Operand>>;
    // Built in place: a moved-from temporary variant trips GCC 12's maybe-uninitialized check.
    template <std::size_t I, class... A>
    explicit Operand(std::in_place_index_t<I> tag, A&&... args)
        : m_v(tag, std::forward<A>(args)...) {}
    Storage m_v;
};

// One glyph of a shown string: its text (may be empty), its advance in units of the font
// size (before character and word spacing), and whether word spacing applies to it (the
// single-byte code 32).
struct ShownGlyph {
    std::string text;
    float width = 0.0f;
    bool word_space = false;
};

struct ContentOperation {
    std::string op;  // the operator exactly as tokenized: "BT", "Tf", "'", "BI", ...
    std::vector<Operand> operands;
    bool operator==(const ContentOperation&) const = default;
};

// Shows the strings of one page as glyphs, as PdfBackend::show_text does for that page.
class GlyphSource {
  public:
    virtual ~GlyphSource() = default;
    virtual std::vector<ShownGlyph> show_text(const std::string& font_resource_name,
                                              const std::string& bytes,
                                              float& space_width) const = 0;
};

class PdfBackend {
  public:
    virtual ~PdfBackend() = default;

    // Page number (from 1, page-tree order) to page object, ascending. Never fails. The map
    // lives as long as the backend.
    virtual const std::map<std::uint32_t, ObjectRef>& pages() const = 0;
    // The fonts of a page, by the page-fonts rule.
    virtual Result<std::vector<PageFont>, PdfError> page_fonts(ObjectRef page) const = 0;
    // The page's content bytes, streams of a Contents array joined with spaces.
    virtual Result<std::string, PdfError> page_content(ObjectRef page) const = 0;
    // The operations of content bytes, in stream order; inline images as one "BI" operation.
    // Reads nothing of the document: may run on any thread.
    virtual Result<std::vector<ContentOperation>, PdfError> content_operations(
        const std::string& content) const = 0;
    // One shown string as text, through the font's encoding, its ToUnicode map, or the raw
    // bytes. Never fails; may return "".
    virtual std::string decode_text(ObjectRef page, const std::string& font_resource_name,
                                    const std::string& bytes) const = 0;
    // One shown string as glyphs with their advances; `space_width` receives the font's space
    // advance in units of the font size. The default reads decode_text as one glyph of half
    // an em per character.
    virtual std::vector<ShownGlyph> show_text(ObjectRef page, const std::string& font_resource_name,
                                              const std::string& bytes, float& space_width) const;
    // What show_text needs of the page's fonts, read now, so that the page's strings can be
    // shown on another thread while the backend reads on; the same glyphs as show_text.
    // nullptr when the backend cannot read them ahead.
    virtual std::unique_ptr<const GlyphSource> fonts_read_ahead(ObjectRef page) const;
};

}  // namespace leafscan
