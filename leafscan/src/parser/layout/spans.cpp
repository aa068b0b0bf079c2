// extract_text_spans: a small content-stream interpreter that tracks the text matrix, the
// current transformation matrix with its q/Q stack, the font and the font size, and emits
// one TextSpan per shown string.
#include <cmath>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "leafscan/layout.h"
#include "parser/layout/layout_util.h"
#include "parser/text_codec.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

// Saved graphics states kept; deeper q nesting is counted so that Q still pairs up.
constexpr std::size_t kMaxStateDepth = 1024;
constexpr float kLeading = 12.0f;

// [a b c d e f], the PDF row-vector convention: a point (x, y) maps to
// (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m × n: first m, then n.
Matrix multiply(const Matrix& m, const Matrix& n) {
    // The order matters, since the first matrix's offset passes through the second: moving by 10
    // and then scaling by 2 gives e = 10·2 + 0 = 20, while the reverse order gives 10.
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// Covers both a missing operand and one that is not a number, so callers check the operand count
// themselves where a short list must cancel the operator.
float number_or(const std::vector<Operand>& ops, std::size_t i, float fallback) {
    if (i >= ops.size()) return fallback;
    return ops[i].as_number().value_or(fallback);
}

// Holds the state of one page's content stream while run() takes the operators in stream order.
// Text operators change the text matrix and cm the transformation matrix; show() combines the two
// as they stand when a string is drawn. The backend is held by reference and must outlive the
// interpreter.
class Interpreter {
  public:
    Interpreter(const PdfBackend& backend, ObjectRef page,
                std::unordered_map<std::string, std::string> fonts)
        : m_backend(backend), m_page(page), m_fonts(std::move(fonts)) {}

    void run(const ContentOperation& op);
    // Moves the spans out, so call it once, after the last operator.
    std::vector<TextSpan> take() { return std::move(m_spans); }

  private:
    void move_text(float tx, float ty) {
        // The offset is in text space and goes through the matrix's linear part first: with a = 2,
        // a move of 5 to the right adds 10 to e.
        m_tm.e += m_tm.a * tx + m_tm.c * ty;
        m_tm.f += m_tm.b * tx + m_tm.d * ty;
    }
    void next_line() { m_tm.f -= kLeading * m_tm.d; }
    std::string decode(const std::string& bytes) const {
        return m_backend.decode_text(m_page, m_font_resource, bytes);
    }
    void show(std::string text);

    const PdfBackend& m_backend;
    ObjectRef m_page;
    std::unordered_map<std::string, std::string> m_fonts;

    bool m_in_text = false;
    Matrix m_tm;
    Matrix m_ctm;
    std::vector<Matrix> m_saved;
    std::size_t m_overflow = 0;  // q operators beyond kMaxStateDepth
    float m_font_size = 12.0f;
    // The resource name as written in the stream, which decode() passes to the backend;
    // m_font_name is the readable name copied into spans and searched for style words.
    std::string m_font_resource;
    std::string m_font_name;
    std::vector<TextSpan> m_spans;
};

// Drops strings made of white space alone, so word gaps between spans are recovered later from
// positions in line_text.
void Interpreter::show(std::string text) {
    if (text::trim_white_space(text).empty()) return;
    // The text matrix applies first and the page's transformation second, which puts e and f in
    // page coordinates.
    const Matrix m = multiply(m_tm, m_ctm);
    TextSpan span;
    span.text = std::move(text);
    span.font = m_font_name;
    span.x = m.e;
    span.y = m.f;
    // With no width recorded here, the gap line_text measures after such a span runs from its
    // start to the start of the next one.
    span.width = 0.0f;
    // The font size is scaled by the combined matrix: size 10 under a uniform scale of 2 gives 20,
    // and a pure rotation leaves it at 10.
    span.size = m_font_size * std::sqrt(m.a * m.a + m.c * m.c);
    const auto [bold, italic] = font_style_from_name(m_font_name);
    span.bold = bold;
    span.italic = italic;
    m_spans.push_back(std::move(span));
}

void Interpreter::run(const ContentOperation& op) {
    const auto& ops = op.operands;
    const std::string& name = op.op;
    if (name == "BT") {
        m_in_text = true;
        m_tm = Matrix{};
    } else if (name == "ET") {
        m_in_text = false;
    } else if (name == "q") {
        if (m_saved.size() < kMaxStateDepth) {
            m_saved.push_back(m_ctm);
        } else {
            // After 1025 nested q operators, 1024 matrices are saved and one is counted. The next
            // Q just lowers the count, and the one after it restores the newest saved matrix.
            // Without the count, the inner Q would pop a matrix that belongs to an outer q.
            ++m_overflow;
        }
    } else if (name == "Q") {
        if (m_overflow > 0) {
            --m_overflow;
        } else if (!m_saved.empty()) {
            // A Q with nothing saved falls through and leaves the matrix as it is.
            m_ctm = m_saved.back();
            m_saved.pop_back();
        }
    } else if (name == "cm") {
        if (ops.size() < 6) return;
        const Matrix m{number_or(ops, 0, 1), number_or(ops, 1, 0), number_or(ops, 2, 0),
                       number_or(ops, 3, 1), number_or(ops, 4, 0), number_or(ops, 5, 0)};
        // The new matrix goes on the left because it applies before what is already in force;
        // swapping the arguments would leave its offset unscaled by the outer matrix.
        m_ctm = multiply(m, m_ctm);
    } else if (name == "Tf") {
        if (ops.size() < 2) return;
        if (const std::string* res = ops[0].as_name(); res && ops[0].is(Operand::Kind::Name)) {
            m_font_resource = *res;
            auto it = m_fonts.find(*res);
            // A resource absent from the page's font list still gets a printable name, made from
            // the resource name itself.
            m_font_name = it != m_fonts.end() ? it->second : text::utf8_lossy(*res);
        }
        // Set even when the first operand is no name; the previous font then stays in use with the
        // new size.
        m_font_size = number_or(ops, 1, 12.0f);
    } else if (name == "Td" || name == "TD") {
        if (ops.size() < 2) return;
        move_text(number_or(ops, 0, 0), number_or(ops, 1, 0));
    } else if (name == "Tm") {
        if (ops.size() < 6) return;
        m_tm = Matrix{number_or(ops, 0, 1), number_or(ops, 1, 0), number_or(ops, 2, 0),
                      number_or(ops, 3, 1), number_or(ops, 4, 0), number_or(ops, 5, 0)};
    } else if (name == "T*") {
        next_line();
    } else if (name == "'") {
        // The line move comes before the operand check, so it takes effect even when there is no
        // string to show.
        next_line();
        if (m_in_text && !ops.empty() && ops[0].is(Operand::Kind::String)) {
            show(decode(*ops[0].as_string()));
        }
    } else if (name == "\"") {
        next_line();
        // The string is the third operand here; the first two are spacing values, which are not
        // read.
        if (m_in_text && ops.size() > 2 && ops[2].is(Operand::Kind::String)) {
            show(decode(*ops[2].as_string()));
        }
    } else if (name == "Tj") {
        if (m_in_text && !ops.empty() && ops[0].is(Operand::Kind::String)) {
            show(decode(*ops[0].as_string()));
        }
    } else if (name == "TJ") {
        // The strings of the array are joined into one span placed at the current text position. A
        // number below -200 stands for a word gap: [(Hello) -250 (World)] gives "Hello World",
        // while -200 itself or a small kerning value adds nothing.
        if (!m_in_text || ops.empty() || !ops[0].is(Operand::Kind::Array)) return;
        std::string text;
        for (const Operand& item : *ops[0].as_array()) {
            if (item.is(Operand::Kind::String)) {
                text += decode(*item.as_string());
            } else if (item.is(Operand::Kind::Integer) || item.is(Operand::Kind::Real)) {
                if (*item.as_number() < -200.0f) push_word_space(text);
            }
        }
        show(std::move(text));
    }
}

}  // namespace

// Covers CJK punctuation, kana and the ideograph blocks listed; Hangul and the fullwidth forms lie
// outside. A true result suppresses the space that would otherwise be put between words.
bool is_cjk(char32_t cp) {
    return (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3040 && cp <= 0x309F) ||
           (cp >= 0x30A0 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x20000 && cp <= 0x2A6DF) ||
           (cp >= 0x2A700 && cp <= 0x2B73F) || (cp >= 0x2B740 && cp <= 0x2B81F) ||
           (cp >= 0x2B820 && cp <= 0x2CEAF) || (cp >= 0x2CEB0 && cp <= 0x2EBEF);
}

// Adds no space at the start of a text or after a space, a no-break space or a CJK character, so
// several large gaps in a row leave a single space.
void push_word_space(std::string& text) {
    if (text.empty()) return;
    const char32_t last = layout::last_char(text);
    if (last == U' ' || last == 0xA0 || is_cjk(last)) return;
    text += ' ';
}

// Returns (bold, italic) from words found anywhere in the name: "Arial-BoldItalic" gives both. The
// root locale keeps the lowercasing independent of the user's language; under Turkish rules
// "ITALIC" would not become "italic".
std::pair<bool, bool> font_style_from_name(std::string_view font_name) {
    std::string lower;
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(font_name.data(), static_cast<std::int32_t>(font_name.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    const auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
    return {has("bold") || has("black") || has("heavy"), has("italic") || has("oblique")};
}

// Fails when the page number is unknown or when the fonts, content or operators can't be read.
// Past that point nothing fails: operators the interpreter does not know are skipped.
Result<std::vector<TextSpan>, PdfError> extract_text_spans(const PdfBackend& backend,
                                                           std::uint32_t page_number) {
    const auto& pages = backend.pages();
    auto it = pages.find(page_number);
    if (it == pages.end()) {
        return Err{PdfError::page_out_of_range(
            page_number,
            layout::saturating_trunc<std::uint32_t>(static_cast<double>(pages.size())))};
    }
    const ObjectRef page = it->second;
    auto fonts = backend.page_fonts(page);
    if (!fonts) return Err{std::move(fonts).error()};
    std::unordered_map<std::string, std::string> font_map;
    // If a resource name occurs twice, the later entry wins.
    for (const PageFont& f : *fonts) font_map[f.resource_name] = f.base_font;

    auto content = backend.page_content(page);
    if (!content) return Err{std::move(content).error()};
    auto ops = backend.content_operations(*content);
    if (!ops) return Err{std::move(ops).error()};

    Interpreter interp(backend, page, std::move(font_map));
    for (const ContentOperation& op : *ops) interp.run(op);
    return interp.take();
}

}  // namespace leafscan
