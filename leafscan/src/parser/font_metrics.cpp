/*
 * Reads a font dictionary once into plain tables, from which shown bytes are split into codes and
 * given text and advances. build loads the ToUnicode map before it branches, because both branches
 * consult it: read_composite for the code length and the space, read_simple for the text of its
 * 256 codes. Simple fonts are fully resolved while building, so glyphs just indexes two arrays;
 * composite fonts look up the map and the width runs for each code. Stored widths are in glyph
 * space and get multiplied by m_scale on the way out, while m_space is already scaled.
 */
#include "parser/font_metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "parser/encoding_tables.h"
#include "parser/font_tables.h"
#include "parser/limits.h"
#include "parser/text_codec.h"

namespace leafscan::detail {
namespace {

using encoding::SimpleEncoding;

// Bounds the work spent on one W array. A list counts each of its widths, a range counts once
// however many codes it spans.
constexpr std::size_t kMaxWidthEntries = 1 << 16;

// The second test takes in planes 15 and 16 whole, up to the end of Unicode.
bool is_private_use(char32_t cp) {
    return (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
}

// True when the text holds a character a reader can use (not private use or U+FFFD).
bool usable(std::string_view text) {
    if (text.empty()) return false;
    // Decodes UTF-8 by lead byte without validating it; the bound on i + k keeps a cut-off last
    // sequence from reading past the end. Bytes E2 82 AC give 0x2, then 0x82, then 0x20AC. One
    // usable character is enough to accept the whole text.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = c < 0x80 ? c : c < 0xE0 ? (c & 0x1F) : c < 0xF0 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!is_private_use(cp) && cp != 0xFFFD) return true;
        i += len;
    }
    return false;
}

std::optional<char32_t> hex_code_point(std::string_view hex) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    // from_chars stops at the first character that is no hex digit, so the end check is what
    // rejects "00G1" instead of reading it as 0.
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(v);
}

// A number that fits a float; anything else (including inf and NaN) is no number.
std::optional<float> number(QPDFObjectHandle h) {
    if (h.isInteger()) return static_cast<float>(h.getIntValue());
    if (h.isReal()) {
        const double v = h.getNumericValue();
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // rejected too. The range check must precede the cast, since converting a double beyond
        // float's range is undefined.
        if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return std::nullopt;
        return static_cast<float>(v);
    }
    return std::nullopt;
}

// A character code: a number from 0 to 2^32 - 1.
std::optional<std::uint32_t> code_number(QPDFObjectHandle h) {
    const auto v = number(h);
    // The limit is 2^32 itself, with a strict comparison, because 2^32 - 1 has no exact float.
    // Codes up to 2^24 pass through the float unchanged.
    if (!v || !(*v >= 0.0f && *v < 4294967296.0f)) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

const fonts::StandardFont* standard_font(std::string name) {
    // Drops a subset tag of six characters and a plus sign: "ABCDEF+Helvetica" becomes
    // "Helvetica". A plus sign at another position is left in the name.
    if (const std::size_t plus = name.find('+'); plus == 6) name.erase(0, 7);
    // Common aliases of the standard fonts as producers write them.
    std::string family = name, style;
    if (const std::size_t sep = name.find_first_of(",-"); sep != std::string::npos) {
        family = name.substr(0, sep);
        style = name.substr(sep + 1);
    }
    // The style is searched, not compared, so "Arial-BoldMT" (style "BoldMT") still gives
    // Helvetica-Bold.
    const bool bold = style.find("Bold") != std::string::npos;
    const bool italic =
        style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos;
    // A family outside the three groups below keeps its whole name as the key, style included, and
    // must then equal a table entry exactly.
    std::string key = name;
    if (family == "Arial" || family == "ArialMT" || family == "Helvetica") {
        key = bold && italic ? "Helvetica-BoldOblique"
              : bold         ? "Helvetica-Bold"
              : italic       ? "Helvetica-Oblique"
                             : "Helvetica";
    } else if (family == "TimesNewRoman" || family == "TimesNewRomanPSMT" ||
               family == "TimesNewRomanPS" || family == "Times") {
        key = bold && italic ? "Times-BoldItalic"
              : bold         ? "Times-Bold"
              : italic       ? "Times-Italic"
                             : "Times-Roman";
    } else if (family == "CourierNew" || family == "CourierNewPSMT" || family == "Courier") {
        key = bold && italic ? "Courier-BoldOblique"
              : bold         ? "Courier-Bold"
              : italic       ? "Courier-Oblique"
                             : "Courier";
    }
    const auto fonts = fonts::standard_fonts();
    for (const fonts::StandardFont& f : fonts) {
        if (f.name == key) return &f;
    }
    return nullptr;
}

std::optional<std::uint16_t> standard_width(const fonts::StandardFont& font,
                                            std::string_view glyph) {
    // The binary search depends on the width table being sorted by name. A glyph the font lacks
    // gives nullopt, which lets the caller try its next source.
    const auto it =
        std::lower_bound(font.widths.begin(), font.widths.end(), glyph,
                         [](const fonts::GlyphWidth& w, std::string_view n) { return w.name < n; });
    if (it == font.widths.end() || it->name != glyph) return std::nullopt;
    return it->width;
}

// Other names, such as the Identity ones, give nullopt, and read_glyph_names then keeps the base
// names it started with.
std::optional<SimpleEncoding> encoding_by_name(const std::string& name) {
    if (name == "/StandardEncoding") return SimpleEncoding::Standard;
    if (name == "/WinAnsiEncoding") return SimpleEncoding::WinAnsi;
    if (name == "/MacRomanEncoding") return SimpleEncoding::MacRoman;
    if (name == "/MacExpertEncoding") return SimpleEncoding::MacExpert;
    if (name == "/PDFDocEncoding") return SimpleEncoding::PdfDoc;
    return std::nullopt;
}

std::optional<ToUnicodeMap> read_to_unicode(QPDFObjectHandle font) {
    QPDFObjectHandle tu = font.getKey("/ToUnicode");
    if (!tu.isStream()) return std::nullopt;
    std::string bytes;
    if (!read_stream_bytes(tu, kToUnicodeCap, bytes)) return std::nullopt;
    ToUnicodeMap map = ToUnicodeMap::parse(text::utf8_lossy(bytes));
    // An empty map is reported as no map, so read_composite does not take a code length from it.
    if (map.empty()) return std::nullopt;
    return map;
}

}  // namespace

// Tries the whole name first as a ligature, then as underscore parts, then in the glyph list, and
// only last as a hex form, so a listed name that starts with "u" is never read as hex. Parts hold
// no underscore, so the recursion goes one level deep.
std::optional<std::string> glyph_name_text(std::string_view name) {
    // A suffix after the first period names a variant of the same character.
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    // Ligatures read as their letters; "a_b_c" names are the letters of each part.
    static constexpr std::pair<std::string_view, std::string_view> kLigatures[] = {
        {"ff", "ff"},   {"fi", "fi"}, {"fl", "fl"},          {"ffi", "ffi"},
        {"ffl", "ffl"}, {"st", "st"}, {"longs_t", "\u017Ft"}};
    for (const auto& [from, to] : kLigatures) {
        if (name == from) return std::string(to);
    }
    if (name.find('_') != std::string_view::npos) {
        std::string out;
        std::size_t start = 0;
        // For "f_f_i" the parts start at 0, 2 and 4, and start then becomes 6, past the size of 5.
        // With <= a trailing underscore yields an empty last part instead of being ignored. One
        // part without text fails the whole name.
        while (start <= name.size()) {
            std::size_t end = name.find('_', start);
            if (end == std::string_view::npos) end = name.size();
            auto part = glyph_name_text(name.substr(start, end - start));
            if (!part) return std::nullopt;
            out += *part;
            start = end + 1;
        }
        return out;
    }
    const auto list = fonts::glyph_list();
    const auto it =
        std::lower_bound(list.begin(), list.end(), name,
                         [](const fonts::GlyphCode& g, std::string_view n) { return g.name < n; });
    if (it != list.end() && it->name == name) {
        std::string out;
        text::append_utf8(out, it->code_point);
        return out;
    }
    // uniXXXX[XXXX...]: UTF-16 units of four digits, no surrogates.
    if (name.size() >= 7 && name.starts_with("uni") && (name.size() - 3) % 4 == 0) {
        std::string out;
        for (std::size_t i = 3; i < name.size(); i += 4) {
            auto cp = hex_code_point(name.substr(i, 4));
            if (!cp) return std::nullopt;
            text::append_utf8(out, *cp);
        }
        return out;
    }
    // uXXXX to uXXXXXX.
    if (name.size() >= 5 && name.size() <= 7 && name.front() == 'u') {
        if (auto cp = hex_code_point(name.substr(1))) {
            std::string out;
            text::append_utf8(out, *cp);
            return out;
        }
    }
    return std::nullopt;
}

float FontMetrics::cid_width(std::uint32_t code) const {
    // upper_bound finds the first run that starts after `code`, so the one before it has the
    // greatest start not above `code`. No such run, or one that ends before `code`, means the
    // default width.
    auto it = m_widths.upper_bound(code);
    if (it == m_widths.begin()) return m_default_width;
    --it;
    if (code > it->second.hi) return m_default_width;
    if (it->second.list.empty()) return it->second.width;
    // In bounds because a list run's hi is its first code plus the list size minus one: three
    // widths from code 120 give hi 122, and code 121 reads list[1].
    return it->second.list[code - it->first];
}

// Appends to `out` without clearing it. A code with no known text still produces a glyph, with
// empty text, so that its advance is not lost.
void FontMetrics::glyphs(std::string_view bytes, std::vector<ShownGlyph>& out) const {
    if (!m_composite) {
        out.reserve(out.size() + bytes.size());
        for (unsigned char b : bytes) {
            out.push_back(ShownGlyph{m_text[b], m_width[b] * m_scale, b == 32});
        }
        return;
    }
    const std::size_t n = m_code_length;
    out.reserve(out.size() + bytes.size() / std::max<std::size_t>(n, 1));
    // Codes are big-endian: bytes 01 2C make code 300. A trailing byte that does not fill a code
    // is dropped, so five bytes with two-byte codes give two glyphs.
    for (std::size_t i = 0; i + n <= bytes.size(); i += n) {
        std::uint32_t code = 0;
        for (std::size_t k = 0; k < n; ++k)
            code = (code << 8) | static_cast<unsigned char>(bytes[i + k]);
        ShownGlyph g;
        if (m_to_unicode) {
            if (auto t = m_to_unicode->lookup(code)) g.text = std::move(*t);
        }
        g.width = cid_width(code) * m_scale;
        // PDF word spacing applies to the single-byte code 32 only, never to a two-byte code of
        // that value.
        g.word_space = n == 1 && code == 32;
        out.push_back(std::move(g));
    }
}

namespace {

// The glyph names of a simple font's codes: the base encoding's (or the standard font's
// built-in ones) and the Differences over them.
struct SimpleGlyphNames {
    SimpleEncoding base_encoding = SimpleEncoding::Standard;
    // Null only until read_glyph_names sets it, which it does before anything else; glyph
    // dereferences it unchecked.
    const fonts::NameVector* base_names = nullptr;
    bool named_encoding = false;  // the font names an encoding of its own
    // An empty string means that Differences does not name the code.
    std::array<std::string, 256> differences;

    std::string_view glyph(std::size_t code) const {
        return !differences[code].empty() ? std::string_view(differences[code])
                                          : (*base_names)[code];
    }
};

SimpleGlyphNames read_glyph_names(QPDFObjectHandle font, const fonts::StandardFont* standard) {
    SimpleGlyphNames names;
    names.base_names =
        standard ? standard->builtin : &fonts::encoding_names(SimpleEncoding::Standard);
    QPDFObjectHandle enc = font.getKey("/Encoding");
    const auto use_encoding = [&](const std::string& name) {
        // An unknown name changes nothing, so the built-in or Standard names stay and
        // named_encoding stays false.
        if (auto e = encoding_by_name(name)) {
            names.base_encoding = *e;
            names.base_names = &fonts::encoding_names(*e);
            names.named_encoding = true;
        }
    };
    if (enc.isName()) {
        use_encoding(enc.getName());
    } else if (enc.isDictionary()) {
        if (enc.getKey("/BaseEncoding").isName())
            use_encoding(enc.getKey("/BaseEncoding").getName());
        QPDFObjectHandle diffs = enc.getKey("/Differences");
        if (diffs.isArray()) {
            // A number sets the code and each name after it takes the next one: [65 /a /b 200 /c]
            // names 65, 66 and 200. Starting at -1 ignores names before the first number, and
            // names outside 0 to 255 are skipped until another number comes.
            std::int64_t code = -1;
            for (auto item : diffs.getArrayAsVector()) {
                if (item.isInteger()) {
                    code = item.getIntValue();
                } else if (item.isName() && code >= 0 && code < 256) {
                    names.differences[static_cast<std::size_t>(code)] = item.getName().substr(1);
                    ++code;
                }
            }
        }
    }
    return names;
}

// The widths a simple font states: Widths from FirstChar on, and its descriptor's MissingWidth.
struct SimpleWidths {
    std::optional<float> missing;
    std::int64_t first_char = 0;
    // Handles into the document: they stay local to read_simple, and the finished FontMetrics
    // keeps none.
    std::vector<QPDFObjectHandle> items;
};

SimpleWidths read_simple_widths(QPDFObjectHandle font) {
    SimpleWidths widths;
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (descriptor.isDictionary()) widths.missing = number(descriptor.getKey("/MissingWidth"));
    if (font.getKey("/FirstChar").isInteger())
        widths.first_char = font.getKey("/FirstChar").getIntValue();
    QPDFObjectHandle array = font.getKey("/Widths");
    if (array.isArray()) widths.items = array.getArrayAsVector();
    return widths;
}

}  // namespace

// Returns null only for something that is no dictionary. A missing or unknown Subtype is read as a
// simple font.
std::shared_ptr<const FontMetrics> FontMetrics::build(QPDFObjectHandle font) {
    if (!font.isDictionary()) return nullptr;
    auto m = std::make_shared<FontMetrics>();
    const std::string subtype =
        font.getKey("/Subtype").isName() ? font.getKey("/Subtype").getName() : "";
    const std::string base =
        font.getKey("/BaseFont").isName() ? font.getKey("/BaseFont").getName().substr(1) : "";
    m->m_to_unicode = read_to_unicode(font);

    if (subtype == "/Type0") {
        m->read_composite(font);
    } else {
        m->read_simple(font, subtype, base);
    }
    return m;
}

void FontMetrics::read_composite(QPDFObjectHandle font) {
    m_composite = true;
    QPDFObjectHandle enc = font.getKey("/Encoding");
    const bool identity =
        enc.isName() && (enc.getName() == "/Identity-H" || enc.getName() == "/Identity-V");
    // Identity encodings have two-byte codes whatever the ToUnicode map says; for others the map's
    // length is used, if it is 1 or 2.
    m_code_length = identity ? 2 : (m_to_unicode ? m_to_unicode->code_length() : 2);
    if (m_code_length != 1 && m_code_length != 2) m_code_length = 2;
    QPDFObjectHandle desc = font.getKey("/DescendantFonts");
    // Also accepts a descendant font given directly instead of inside an array.
    QPDFObjectHandle cid =
        desc.isArray() && desc.getArrayNItems() > 0 ? desc.getArrayItem(0) : desc;
    if (cid.isDictionary()) {
        // DW has to be read before W, since read_cid_widths fills unreadable list items with the
        // default width.
        if (auto dw = number(cid.getKey("/DW"))) m_default_width = *dw;
        QPDFObjectHandle w = cid.getKey("/W");
        if (w.isArray()) read_cid_widths(w);
    }
    // The space: the code the ToUnicode map gives " " for, if it is a small one.
    float space = 0.0f;
    if (m_to_unicode) {
        // Stops at the first code that maps to a space and has a width other than zero. The limit
        // of 512 bounds the search.
        for (std::uint32_t code = 0; code < 512 && space == 0.0f; ++code) {
            auto t = m_to_unicode->lookup(code);
            if (t && *t == " ") space = cid_width(code);
        }
    }
    m_space = space > 0.0f ? space * m_scale : 0.25f;
}

// W mixes two forms: a first code with a list, and a first code, last code and one width. [10 [500
// 600] 20 30 700] gives code 10 the width 500, 11 the width 600, and 20 to 30 the width 700. A
// later entry with the same first code replaces the earlier one.
void FontMetrics::read_cid_widths(QPDFObjectHandle w) {
    const int count = w.getArrayNItems();
    std::size_t entries = 0;
    for (int i = 0; i + 1 < count && entries < kMaxWidthEntries;) {
        QPDFObjectHandle key = w.getArrayItem(i);
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        // Only position tells codes from widths, so reading ends at a bad key; nothing shows where
        // the next entry starts.
        if (!key.isNumber() || key.getNumericValue() < 0) break;
        // A first code past 32 bits is skipped with its widths.
        const auto lo = code_number(key);
        if (next.isArray()) {
            WidthRun run;
            for (auto item : next.getArrayAsVector()) {
                // A bad item must still take a place, or the widths after it would shift to lower
                // codes.
                run.list.push_back(number(item).value_or(m_default_width));
                if (++entries >= kMaxWidthEntries) break;
            }
            const auto span = static_cast<std::uint32_t>(run.list.size()) - 1;
            // For an empty list the span has wrapped around, so the emptiness check must stay. The
            // last test keeps *lo + span from overflowing 32 bits.
            if (lo && !run.list.empty() && *lo <= UINT32_MAX - span) {
                run.hi = *lo + span;
                m_widths[*lo] = std::move(run);
            }
            i += 2;
        } else if (i + 2 < count) {
            const auto last = code_number(next);
            const auto width = number(w.getArrayItem(i + 2));
            if (lo && last && width && *last >= *lo) {
                m_widths[*lo] = WidthRun{*last, *width, {}};
            }
            ++entries;
            i += 3;
        } else {
            break;
        }
    }
}

void FontMetrics::read_simple(QPDFObjectHandle font, const std::string& subtype,
                              const std::string& base) {
    if (subtype == "/Type3") {
        QPDFObjectHandle matrix = font.getKey("/FontMatrix");
        if (matrix.isArray() && matrix.getArrayNItems() >= 4) {
            // Type 3 widths are scaled by the font's own matrix, not by 1/1000. The absolute value
            // keeps advances positive under a mirrored matrix, and zero is refused because the
            // mean width below divides by m_scale.
            if (auto a = number(matrix.getArrayItem(0)); a && *a != 0.0f) m_scale = std::fabs(*a);
        }
    }
    const fonts::StandardFont* standard = standard_font(base);
    const SimpleGlyphNames names = read_glyph_names(font, standard);
    // A symbolic standard font without an encoding of its own keeps its built-in one.
    const bool symbolic_builtin =
        standard && standard->builtin != &fonts::encoding_names(SimpleEncoding::Standard) &&
        !names.named_encoding;
    const auto& table = encoding::table(names.base_encoding);
    const SimpleWidths widths = read_simple_widths(font);

    float sum = 0.0f;
    int counted = 0;
    for (std::size_t code = 0; code < 256; ++code) {
        const std::string_view glyph = names.glyph(code);
        const std::string& difference = names.differences[code];
        // Text.
        std::string text;
        if (m_to_unicode) {
            // Text made only of private-use characters or U+FFFD counts as no text, so the glyph
            // name gets its turn.
            if (auto t = m_to_unicode->lookup(static_cast<std::uint32_t>(code)); t && usable(*t)) {
                text = std::move(*t);
            }
        }
        if (text.empty() && !glyph.empty()) {
            if (auto t = glyph_name_text(glyph)) text = std::move(*t);
        }
        // The encoding table comes last, and not for a code that Differences names: the base
        // character is not the glyph shown there.
        if (text.empty() && difference.empty() && !symbolic_builtin && table[code] != 0) {
            text::append_utf8(text, table[code]);
        }
        if (text.empty() && !difference.empty() && difference != ".notdef") {
            text = "\uFFFD";  // a named glyph without a known character is not dropped
        }
        m_text[code] = std::move(text);
        // Width.
        std::optional<float> w;
        // Signed, so that codes below FirstChar come out negative: with FirstChar 32, code 65
        // reads item 33 and code 10 gives -22.
        const std::int64_t index = static_cast<std::int64_t>(code) - widths.first_char;
        if (index >= 0 && index < static_cast<std::int64_t>(widths.items.size())) {
            w = number(widths.items[static_cast<std::size_t>(index)]);
        }
        // A stated width of zero or less also yields to the standard font's metric. MissingWidth
        // comes after that and fills in only where no width was found at all.
        if ((!w || *w <= 0.0f) && standard && !glyph.empty()) {
            if (auto sw = standard_width(*standard, glyph)) w = static_cast<float>(*sw);
        }
        if (!w && widths.missing) w = *widths.missing;
        if (w && *w > 0.0f) {
            sum += *w;
            ++counted;
        }
        // -1 marks a code without a width for the pass below. A stated zero is kept, but counts
        // for neither the mean nor the space.
        m_width[code] = w.value_or(-1.0f);
    }
    // Codes without any width take the font's mean (or half an em).
    const float mean = counted > 0 ? sum / static_cast<float>(counted) : 0.5f / m_scale;
    // With no positive width at all the mean is 0.5 / m_scale, or 500 at the usual 0.001, which
    // scales back to half an em.
    for (float& w : m_width) {
        if (w < 0.0f) w = mean;
    }
    float space = 0.0f;
    for (std::size_t code = 0; code < 256; ++code) {
        // Looks at the text, not at code 32, since an encoding may put its space elsewhere.
        if (m_text[code] == " " && m_width[code] > 0.0f) {
            space = m_width[code];
            break;
        }
    }
    m_space = space > 0.0f ? space * m_scale : 0.25f;
}

}  // namespace leafscan::detail
