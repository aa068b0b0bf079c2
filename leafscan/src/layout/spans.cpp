// extract_text_spans: a small content-stream interpreter that tracks the text matrix, the
// current transformation matrix with its q/Q stack, the font and the font size, and emits
// one TextSpan per shown string.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "layout/layout.h"
#include "layout/layout_util.h"
#include "parser/text_codec.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

// Saved graphics states kept; deeper q nesting is counted so that Q still pairs up.
constexpr std::size_t kMaxStateDepth = 1024;

// [a b c d e f], the PDF row-vector convention: a point (x, y) maps to
// (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    // The defaults are the identity, so a fresh Matrix{} changes nothing; BT relies on this to
    // reset both text matrices.
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m × n: first m, then n.
Matrix multiply(const Matrix& m, const Matrix& n) {
    // The order of the arguments matters: a shift by 10 in x followed by a scale of 2 gives e = 10
    // * 2 = 20, while the scale followed by the shift leaves e = 10.
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// A missing or non-numeric operand yields the fallback, so callers can read operands by position
// without checking each one.
float number_or(const std::vector<Operand>& ops, std::size_t i, float fallback) {
    if (i >= ops.size()) return fallback;
    return ops[i].as_number().value_or(fallback);
}

// The text state that q/Q save and restore with the CTM.
struct TextState {
    // The text matrices are kept outside this struct, so Q brings back the CTM and the font but
    // not the pen position.
    Matrix ctm;
    float char_spacing = 0.0f;  // Tc
    float word_spacing = 0.0f;  // Tw
    float scale = 1.0f;         // Tz / 100
    float leading = 0.0f;       // TL
    float rise = 0.0f;          // Ts
    float font_size = 12.0f;
    // The resource name is the key for looking up glyphs; font_name is what spans report and what
    // decides whether two glyphs share a font.
    std::string font_resource;
    std::string font_name;
};

// A text string: UTF-16BE after a byte-order mark, else UTF-8 if valid, else Latin-1.
std::string text_string(const std::string& bytes) {
    // The casts are needed because plain char may be signed, and a byte 0xFE would then compare as
    // -2 and miss the mark.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return text::utf16_lenient(text::utf16be_units(std::string_view(bytes).substr(2)));
    }
    // UTF-8 has to be tried before Latin-1, because every byte string is readable as Latin-1. A
    // lone byte 0xE9 is not valid UTF-8 and so becomes U+00E9.
    if (text::is_valid_utf8(bytes)) return bytes;
    return text::latin1_to_utf8(bytes);
}

// The backend's own show_text for one page.
class BackendGlyphs final : public GlyphSource {
  public:
    // Holds the backend by reference, so the backend must outlive this object.
    BackendGlyphs(const PdfBackend& backend, ObjectRef page) : m_backend(backend), m_page(page) {}
    std::vector<ShownGlyph> show_text(const std::string& font_resource_name,
                                      const std::string& bytes, float& space_width) const override {
        return m_backend.show_text(m_page, font_resource_name, bytes, space_width);
    }

  private:
    const PdfBackend& m_backend;
    ObjectRef m_page;
};

// Runs one page's operators in stream order. Shown glyphs gather in m_open until a gap, a font
// change, another line or a drawn bullet makes flush move the span to m_spans; take then ends the
// page. The glyph source and the font map are held by reference and must outlive the interpreter.
class Interpreter {
  public:
    Interpreter(const GlyphSource& glyphs,
                const std::unordered_map<std::string, std::string>& fonts)
        : m_glyph_source(glyphs), m_fonts(fonts) {}

    void run(const ContentOperation& op);
    std::vector<TextSpan> take() {
        // The last span is still open when the operators run out and would be lost without this
        // flush. The result is moved out, so take is the final call.
        flush();
        return std::move(m_spans);
    }

  private:
    void move_text(float tx, float ty) {
        // Offsets count from the start of the current line, not from the pen, and are scaled by
        // the line matrix: with a = 2, a tx of 5 moves the line start by 10. The pen then returns
        // to that start.
        m_tlm.e += m_tlm.a * tx + m_tlm.c * ty;
        m_tlm.f += m_tlm.b * tx + m_tlm.d * ty;
        m_tm = m_tlm;
    }
    void next_line() { move_text(0.0f, -m_state.leading); }
    // Advances the text matrix by tx text-space units.
    void advance(float tx) {
        // Only the pen moves. The line matrix keeps the line's start, which the next Td or T*
        // measures from.
        m_tm.e += m_tm.a * tx;
        m_tm.f += m_tm.b * tx;
    }
    void show(const std::string& bytes);
    void flush();
    // Path bounds in device space, for bullets drawn as shapes.
    void path_point(float x, float y) {
        const Matrix& m = m_state.ctm;
        // Points are mapped as they arrive, so each one uses the CTM in force at its own operator
        // even if cm changes it before the path is painted.
        const float dx = m.a * x + m.c * y + m.e;
        const float dy = m.b * x + m.d * y + m.f;
        m_path_lo_x = std::min(m_path_lo_x, dx);
        m_path_hi_x = std::max(m_path_hi_x, dx);
        m_path_lo_y = std::min(m_path_lo_y, dy);
        m_path_hi_y = std::max(m_path_hi_y, dy);
        m_path = true;
    }
    // Ends the path; a painted one may stand for a bullet.
    void end_path(bool paint, bool filled);

    const GlyphSource& m_glyph_source;
    const std::unordered_map<std::string, std::string>& m_fonts;

    bool m_in_text = false;
    Matrix m_tm;
    Matrix m_tlm;
    TextState m_state;
    std::vector<TextState> m_saved;
    std::size_t m_overflow = 0;  // q operators beyond kMaxStateDepth
    // Rewritten by each show_text call through its reference parameter; the initial value is only
    // a starting point.
    float m_font_space = 0.25f;  // the current font's space advance, in units of its size
    std::vector<ShownGlyph> m_glyphs;
    // Marked-content nesting: the replacement text of each open sequence (nullopt: none),
    // and whether the innermost replacement has been written.
    std::vector<std::optional<std::string>> m_marked;
    bool m_actual_written = false;
    // The span being built and where its last glyph ended.
    std::optional<TextSpan> m_open;
    float m_open_end = 0.0f;
    // The style of the last font asked about; one font usually sets many spans.
    std::string m_style_font;
    // Computed for the empty name to match the empty m_style_font, so the cached pair is right
    // even for a span whose font has no name.
    std::pair<bool, bool> m_style = font_style_from_name("");
    std::vector<TextSpan> m_spans;
    bool m_path = false;
    // The bounds start inverted, so the first point sets both the low and the high side.
    float m_path_lo_x = std::numeric_limits<float>::max();
    float m_path_hi_x = std::numeric_limits<float>::lowest();
    float m_path_lo_y = std::numeric_limits<float>::max();
    float m_path_hi_y = std::numeric_limits<float>::lowest();
};

void Interpreter::end_path(bool paint, bool filled) {
    // The bounds are copied and reset before any early return, so a path that is not painted or
    // not a bullet leaves nothing behind for the next one.
    const bool had = m_path;
    m_path = false;
    const float w = m_path_hi_x - m_path_lo_x;
    const float h = m_path_hi_y - m_path_lo_y;
    const float lo_x = m_path_lo_x, lo_y = m_path_lo_y;
    m_path_lo_x = m_path_lo_y = std::numeric_limits<float>::max();
    m_path_hi_x = m_path_hi_y = std::numeric_limits<float>::lowest();
    if (!had || !paint) return;
    // A small, nearly square shape is a list bullet drawn instead of typed: it reads as one,
    // on the baseline of the text beside it.
    if (!(w >= 1.5f && w <= 10.0f && h >= 1.5f && h <= 10.0f && w <= 1.6f * h && h <= 1.6f * w)) {
        // The test is a negated "all hold", so a NaN size is rejected too. A 4 by 5 shape passes;
        // a 10 by 5 one fails because 10 exceeds 1.6 * 5 = 8.
        return;
    }
    // Text shown before the shape must be stored first, so that spans stay in drawing order.
    flush();
    TextSpan span;
    span.text = filled ? "\u2022" : "\u25E6";
    span.x = lo_x;
    // For a shape 5 high whose bottom is at y = 102, the baseline becomes 102 - 2 = 100, the size
    // 15 and the space width 3.75.
    span.y = lo_y - 0.4f * h;
    span.width = w;
    span.size = 3.0f * h;
    span.space_width = 0.25f * span.size;
    m_spans.push_back(std::move(span));
}

void Interpreter::flush() {
    if (!m_open) return;
    TextSpan span = std::move(*m_open);
    // Moving out of an optional leaves it engaged, so it is reset explicitly; otherwise the next
    // glyph would join the emptied span.
    m_open.reset();
    while (!span.text.empty() && span.text.back() == ' ') span.text.pop_back();
    if (text::trim_white_space(span.text).empty()) return;
    // m_open_end stops at the last visible glyph, so trailing blanks do not widen the span.
    span.width = m_open_end - span.x;
    m_spans.push_back(std::move(span));
}

void Interpreter::show(const std::string& bytes) {
    if (!m_in_text) return;
    m_glyphs = m_glyph_source.show_text(m_state.font_resource, bytes, m_font_space);
    const float size = m_state.font_size;
    const float h = m_state.scale;
    const std::optional<std::string>* actual = nullptr;
    // The innermost sequence with a replacement wins. Plain sequences nested inside it hold
    // nullopt and are passed over, so they do not cancel it.
    for (auto it = m_marked.rbegin(); it != m_marked.rend(); ++it) {
        if (*it) {
            actual = &*it;
            break;
        }
    }
    for (ShownGlyph& g : m_glyphs) {
        // Inside a replacement text, the first glyph carries the whole text; the rest only
        // move the pen.
        if (actual) {
            // Later glyphs get empty text, count as blank below and add nothing. The flag outlives
            // this call, so a replacement spread over several strings is still written once.
            g.text = m_actual_written ? std::string() : **actual;
            m_actual_written = true;
        }
        // Recomputed for every glyph, because advance has moved the text matrix since the last
        // one.
        const Matrix m = multiply(m_tm, m_state.ctm);
        const float x_scale = std::sqrt(m.a * m.a + m.b * m.b);
        // The size as drawn, not as given to Tf: a font size of 1 under a matrix with a = 12 and c
        // = 0 counts as 12. The absolute value keeps a negative font size from giving a negative
        // span size.
        const float span_size = std::fabs(size) * std::sqrt(m.a * m.a + m.c * m.c);
        // The advance in text space: a width of 0.5 at size 12 with character spacing 0.2 and full
        // scale gives 6.2. Horizontal scaling applies to the spacing as well as to the glyph.
        const float tx =
            (g.width * size + m_state.char_spacing + (g.word_space ? m_state.word_spacing : 0.0f)) *
            h;
        const float x = m.e;
        const float y = m.f + m_state.rise * m.d;
        const float end = x + tx * m.a;
        // The pen moves only after x, y and end have been taken from the matrix at the glyph's
        // start.
        advance(tx);
        // Most glyphs start with a printable ASCII character, which is never white space.
        const unsigned char first = g.text.empty() ? 0 : static_cast<unsigned char>(g.text[0]);
        const bool blank =
            !(first > 0x20 && first < 0x7F) && text::trim_white_space(g.text).empty();
        // The space a reader would see here, in device units; kept within sane bounds.
        const float space = std::clamp(m_font_space, 0.2f, 0.6f) * std::fabs(size) * h * x_scale;
        if (m_open) {
            const TextSpan& o = *m_open;
            // With a space of 3 units, a gap from -3 to 1.2 continues the word, one above 1.2 and
            // up to 6 adds a space, and anything outside that range starts a new span. A jump
            // backwards therefore splits the text as a wide gap does.
            const float gap = x - m_open_end;
            // The tolerance is a fifth of the span's size: at size 10 a glyph raised by more than
            // 2 units, such as a high superscript, gets a span of its own.
            const bool same_line = std::fabs(y - o.y) <= 0.2f * std::max(o.size, 1.0f);
            const bool same_font =
                o.font == m_state.font_name && std::fabs(o.size - span_size) < 0.05f;
            if (!same_line || !same_font || gap > 2.0f * space || gap < -space ||
                !std::isfinite(gap)) {
                flush();
            } else if (gap > 0.4f * space) {
                push_word_space(m_open->text);
            }
        }
        // A blank glyph only moves the pen: the gap it leaves decides the space.
        if (blank) continue;
        // A span opens only at a visible glyph, so leading blanks do not shift its x to the left.
        if (!m_open) {
            TextSpan span;
            span.font = m_state.font_name;
            span.x = x;
            span.y = y;
            span.size = span_size;
            span.space_width = space;
            if (m_style_font != m_state.font_name) {
                m_style_font = m_state.font_name;
                m_style = font_style_from_name(m_style_font);
            }
            span.bold = m_style.first;
            span.italic = m_style.second;
            m_open = std::move(span);
            // Restarted here because the end is only ever raised below, and the previous span's
            // end could lie further right.
            m_open_end = x;
        }
        m_open->text += g.text;
        // A glyph with a negative advance must not pull the end back over text already in the
        // span.
        m_open_end = std::max(m_open_end, end);
        if (!(m_open_end >= m_open->x)) m_open_end = m_open->x;
    }
}

void Interpreter::run(const ContentOperation& op) {
    const auto& ops = op.operands;
    const std::string_view name = op.op;  // compares against literals without strlen
    if (name == "BT") {
        // Only the matrices restart. The font, spacing and leading live in m_state and carry over
        // from one text object to the next.
        m_in_text = true;
        m_tm = Matrix{};
        m_tlm = Matrix{};
    } else if (name == "ET") {
        // The open span is not flushed here, so a line split over several text objects can still
        // come out as one span when the next glyph follows closely.
        m_in_text = false;
    } else if (name == "q") {
        if (m_saved.size() < kMaxStateDepth) {
            m_saved.push_back(m_state);
        } else {
            ++m_overflow;
        }
    } else if (name == "Q") {
        // Levels beyond the limit unwind first: after 1025 q operators the first Q only lowers the
        // count, and the second restores the last saved state.
        if (m_overflow > 0) {
            --m_overflow;
        } else if (!m_saved.empty()) {
            m_state = std::move(m_saved.back());
            m_saved.pop_back();
        }
    } else if (name == "cm") {
        if (ops.size() < 6) return;
        const Matrix m{number_or(ops, 0, 1), number_or(ops, 1, 0), number_or(ops, 2, 0),
                       number_or(ops, 3, 1), number_or(ops, 4, 0), number_or(ops, 5, 0)};
        // The new matrix goes on the left, so points pass through it first and then through the
        // CTM that was already in force.
        m_state.ctm = multiply(m, m_state.ctm);
    } else if (name == "Tf") {
        if (ops.size() < 2) return;
        if (const std::string* res = ops[0].as_name(); res && ops[0].is(Operand::Kind::Name)) {
            m_state.font_resource = *res;
            auto it = m_fonts.find(*res);
            // A font that the page does not list is named by its resource name, so its text is
            // still told apart from text in other fonts.
            m_state.font_name = it != m_fonts.end() ? it->second : text::utf8_lossy(*res);
        }
        m_state.font_size = number_or(ops, 1, 12.0f);
    } else if (name == "m" || name == "l") {
        if (ops.size() >= 2) path_point(number_or(ops, 0, 0), number_or(ops, 1, 0));
    } else if (name == "c") {
        // Control points are counted as if they were on the path. A Bézier curve stays within the
        // hull of its points, so the bounds contain it, though they may be larger.
        for (std::size_t i = 0; i + 1 < ops.size() && i < 6; i += 2) {
            path_point(number_or(ops, i, 0), number_or(ops, i + 1, 0));
        }
    } else if (name == "v" || name == "y") {
        for (std::size_t i = 0; i + 1 < ops.size() && i < 4; i += 2) {
            path_point(number_or(ops, i, 0), number_or(ops, i + 1, 0));
        }
    } else if (name == "re") {
        if (ops.size() >= 4) {
            const float x = number_or(ops, 0, 0), y = number_or(ops, 1, 0);
            path_point(x, y);
            // Negative widths and heights need no special case, because path_point sorts the two
            // corners by minimum and maximum.
            path_point(x + number_or(ops, 2, 0), y + number_or(ops, 3, 0));
        }
    } else if (name == "f" || name == "F" || name == "f*" || name == "B" || name == "B*" ||
               name == "b" || name == "b*") {
        // Fill and fill-with-stroke both give the solid bullet; a path that is only stroked gives
        // the hollow one.
        end_path(true, true);
    } else if (name == "S" || name == "s") {
        end_path(true, false);
    } else if (name == "n") {
        // A path ended without painting, often one used for clipping, is dropped here so that its
        // bounds do not merge into the next shape.
        end_path(false, false);
    } else if (name == "BMC" || name == "BDC") {
        std::optional<std::string> replacement;
        if (name == "BDC" && ops.size() >= 2) {
            // The replacement is the second element of a two-element array operand, when that
            // element is a string. The first element is not examined.
            if (const auto* items = ops[1].as_array(); items && items->size() == 2) {
                if (const std::string* t = (*items)[1].as_string()) {
                    replacement = text_string(*t);
                }
            }
        }
        // Reset only for a new replacement: a plain sequence nested in a replaced one would
        // otherwise make the outer text appear twice.
        if (replacement) m_actual_written = false;
        // Sequences without a replacement are pushed too, so that each EMC removes the entry of
        // its own opening operator.
        if (m_marked.size() < kMaxStateDepth) m_marked.push_back(std::move(replacement));
    } else if (name == "EMC") {
        if (!m_marked.empty()) m_marked.pop_back();
    } else if (name == "Tc") {
        m_state.char_spacing = number_or(ops, 0, 0.0f);
    } else if (name == "Tw") {
        m_state.word_spacing = number_or(ops, 0, 0.0f);
    } else if (name == "Tz") {
        m_state.scale = number_or(ops, 0, 100.0f) / 100.0f;
    } else if (name == "TL") {
        m_state.leading = number_or(ops, 0, 0.0f);
    } else if (name == "Ts") {
        m_state.rise = number_or(ops, 0, 0.0f);
    } else if (name == "Td") {
        if (ops.size() < 2) return;
        move_text(number_or(ops, 0, 0), number_or(ops, 1, 0));
    } else if (name == "TD") {
        if (ops.size() < 2) return;
        // "0 -14 TD" sets the leading to 14, so a following T* moves down by another 14.
        m_state.leading = -number_or(ops, 1, 0);
        move_text(number_or(ops, 0, 0), number_or(ops, 1, 0));
    } else if (name == "Tm") {
        if (ops.size() < 6) return;
        // Tm replaces the matrices instead of multiplying into them, and the line start moves
        // along with the pen.
        m_tm = Matrix{number_or(ops, 0, 1), number_or(ops, 1, 0), number_or(ops, 2, 0),
                      number_or(ops, 3, 1), number_or(ops, 4, 0), number_or(ops, 5, 0)};
        m_tlm = m_tm;
    } else if (name == "T*") {
        next_line();
    } else if (name == "'") {
        next_line();
        if (!ops.empty() && ops[0].is(Operand::Kind::String)) show(*ops[0].as_string());
    } else if (name == "\"") {
        if (ops.size() > 2) {
            // Both spacings stay in force for later strings. With fewer than three operands they
            // are left alone and the operator only moves to the next line.
            m_state.word_spacing = number_or(ops, 0, m_state.word_spacing);
            m_state.char_spacing = number_or(ops, 1, m_state.char_spacing);
        }
        next_line();
        if (ops.size() > 2 && ops[2].is(Operand::Kind::String)) show(*ops[2].as_string());
    } else if (name == "Tj") {
        if (!ops.empty() && ops[0].is(Operand::Kind::String)) show(*ops[0].as_string());
    } else if (name == "TJ") {
        if (!m_in_text || ops.empty() || !ops[0].is(Operand::Kind::Array)) return;
        for (const Operand& item : *ops[0].as_array()) {
            if (item.is(Operand::Kind::String)) {
                show(*item.as_string());
            } else if (auto n = item.as_number()) {
                // Thousandths of the font size, subtracted: -250 at size 12 moves the pen right by
                // 3. No text is added here; show decides from the resulting gap whether it reads
                // as a space.
                advance(-*n / 1000.0f * m_state.font_size * m_state.scale);
            }
        }
    }
}

}  // namespace

bool is_cjk(char32_t cp) {
    // Kana, ideographs and CJK punctuation, which are set without spaces between words. Hangul is
    // not in these ranges, so Korean text still gets its word spaces.
    return (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3040 && cp <= 0x309F) ||
           (cp >= 0x30A0 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x20000 && cp <= 0x2A6DF) ||
           (cp >= 0x2A700 && cp <= 0x2B73F) || (cp >= 0x2B740 && cp <= 0x2B81F) ||
           (cp >= 0x2B820 && cp <= 0x2CEAF) || (cp >= 0x2CEB0 && cp <= 0x2EBEF);
}

void push_word_space(std::string& text) {
    if (text.empty()) return;
    const char32_t last = layout::last_char(text);
    // Avoids a doubled space, and keeps spaces from being added after CJK text, where a gap does
    // not mark a word.
    if (last == U' ' || last == 0xA0 || is_cjk(last)) return;
    text += ' ';
}

std::pair<bool, bool> font_style_from_name(std::string_view font_name) {
    std::string lower;
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(font_name.data(), static_cast<std::int32_t>(font_name.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    const auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
    return {has("bold") || has("black") || has("heavy"), has("italic") || has("oblique")};
}

bool font_is_monospaced(std::string_view font_name) {
    std::string lower;
    lower.reserve(font_name.size());
    // Only ASCII letters are lowered, which is enough because all the names searched for are
    // ASCII.
    for (char c : font_name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    static constexpr std::string_view kNames[] = {"mono", "courier", "consol",     "menlo",
                                                  "cmtt", "cousine", "typewriter", "nimbusmon"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](std::string_view n) { return lower.find(n) != std::string::npos; });
}

Result<PageText, PdfError> read_page_text(const PdfBackend& backend, std::uint32_t page_number,
                                          bool ahead) {
    const auto& pages = backend.pages();
    auto it = pages.find(page_number);
    if (it == pages.end()) {
        return Err{PdfError::page_out_of_range(
            page_number,
            layout::saturating_trunc<std::uint32_t>(static_cast<double>(pages.size())))};
    }
    PageText text;
    text.page = it->second;
    auto fonts = backend.page_fonts(text.page);
    if (!fonts) return Err{std::move(fonts).error()};
    for (const PageFont& f : *fonts) text.fonts[f.resource_name] = f.base_font;

    auto content = backend.page_content(text.page);
    if (!content) return Err{std::move(content).error()};
    text.content = std::move(content).value();
    // Without `ahead` this stays unset, and page_text_spans then asks the backend for glyphs as
    // each string is shown.
    if (ahead) text.fonts_ahead = backend.fonts_read_ahead(text.page);
    return text;
}

Result<std::vector<TextSpan>, PdfError> page_text_spans(const PdfBackend& backend,
                                                        const PageText& text) {
    auto ops = backend.content_operations(text.content);
    if (!ops) return Err{std::move(ops).error()};
    // Declared before the interpreter, which keeps a reference to whichever glyph source is
    // chosen.
    const BackendGlyphs through_backend(backend, text.page);
    Interpreter interp(text.fonts_ahead ? *text.fonts_ahead : through_backend, text.fonts);
    for (const ContentOperation& op : *ops) interp.run(op);
    return interp.take();
}

Result<std::vector<TextSpan>, PdfError> extract_text_spans(const PdfBackend& backend,
                                                           std::uint32_t page_number) {
    auto text = read_page_text(backend, page_number, false);
    if (!text) return Err{std::move(text).error()};
    return page_text_spans(backend, *text);
}

}  // namespace leafscan
