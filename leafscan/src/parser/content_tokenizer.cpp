#include "parser/content_tokenizer.h"

#include "parser/qpdf_headers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "log_internal.h"

namespace leafscan::detail {
namespace {

using log::detail::kPdfParser;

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
    if (ec == std::errc::result_out_of_range) {
        // Overflow when the integer part has a non-zero digit, underflow otherwise.
        std::string_view integer_part = s.substr(0, s.find('.'));
        const bool overflow = integer_part.find_first_of("123456789") != std::string_view::npos;
        const bool negative = !s.empty() && s.front() == '-';
        d = overflow ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

class Tokenizer {
  public:
    Tokenizer(std::string_view content, const ContentLimits& limits)
        : m_limits(limits),
          m_buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(content.data())),
                   content.size()),
          m_input(std::make_shared<BufferInputSource>("content stream", &m_buffer, false)) {
        m_tok.allowEOF();
        m_ops.reserve(std::min(content.size() / 16, m_limits.max_operations));
        m_operands.reserve(8);
    }

    Result<std::vector<ContentOperation>, PdfError> run() {
        while (true) {
            QPDFTokenizer::Token t = m_tok.readToken(m_input, "content stream", true);
            switch (t.getType()) {
                case QPDFTokenizer::tt_eof:
                    return std::move(m_ops);
                case QPDFTokenizer::tt_bad:
                    if (m_skip_depth > 0) break;
                    return Err{PdfError::parse(t.getErrorMessage().empty()
                                                   ? std::string("Invalid content stream")
                                                   : t.getErrorMessage())};
                case QPDFTokenizer::tt_integer: {
                    auto v = parse_integer(t.getValue());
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
                case QPDFTokenizer::tt_real: {
                    auto v = parse_real(t.getValue());
                    push(v ? Operand::real(*v) : Operand::other());
                    break;
                }
                case QPDFTokenizer::tt_name:
                    push(Operand::name(t.getValue().substr(1)));
                    break;
                case QPDFTokenizer::tt_string:
                    push(Operand::string(t.getValue()));
                    break;
                case QPDFTokenizer::tt_bool:
                case QPDFTokenizer::tt_null:
                    push(Operand::other());
                    break;
                case QPDFTokenizer::tt_array_open:
                case QPDFTokenizer::tt_dict_open:
                    open(t.getType() == QPDFTokenizer::tt_dict_open);
                    break;
                case QPDFTokenizer::tt_array_close:
                case QPDFTokenizer::tt_dict_close:
                    close(t.getType() == QPDFTokenizer::tt_dict_close);
                    break;
                case QPDFTokenizer::tt_word:
                    if (m_skip_depth > 0) break;
                    if (!operation(t.getValue())) return std::move(m_ops);
                    break;
                default:  // braces, ignorable tokens
                    break;
            }
        }
    }

  private:
    struct Frame {
        bool dict = false;
        std::vector<Operand> items;
    };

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
        if (m_skip_depth > 0 || m_frames.size() >= m_limits.max_depth) {
            ++m_skip_depth;
            return;
        }
        m_frames.push_back(Frame{dict, {}});
        if (!m_spare.empty()) {
            m_frames.back().items = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }

    void close(bool dict) {
        if (m_skip_depth > 0) {
            if (--m_skip_depth == 0) push(Operand::other());
            return;
        }
        if (m_frames.empty() || m_frames.back().dict != dict) return;  // stray closer
        pop_frame();
    }

    void pop_frame() {
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        // The frame's list goes back to the spares, emptied, once the operand is pushed.
        struct Recycle {
            std::vector<std::vector<Operand>>& spare;
            std::vector<Operand>& items;
            ~Recycle() {
                items.clear();
                spare.push_back(std::move(items));
            }
        } recycle{m_spare, f.items};
        if (!f.dict) {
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
    bool operation(const std::string& word) {
        while (!m_frames.empty()) pop_frame();  // an operator ends unclosed containers
        if (word == "BI") {
            inline_image();
        } else {
            // An exact-size copy; the scratch vector keeps its capacity for the next operation.
            m_ops.push_back(ContentOperation{
                word, std::vector<Operand>(std::make_move_iterator(m_operands.begin()),
                                           std::make_move_iterator(m_operands.end()))});
        }
        m_operands.clear();
        m_pending = 0;
        if (m_ops.size() >= m_limits.max_operations) {
            LS_LOG_DEBUG(kPdfParser, "Content stream holds over {} operations; rest ignored",
                         m_limits.max_operations);
            return false;
        }
        return true;
    }

    // BI <dictionary> ID <data> EI, grouped into one operation whatever the image says.
    void inline_image() {
        m_ops.push_back(ContentOperation{"BI", {Operand::other()}});
        while (true) {
            QPDFTokenizer::Token t = m_tok.readToken(m_input, "inline image", true);
            if (t.getType() == QPDFTokenizer::tt_eof) return;
            if (t.isWord("ID")) break;
        }
        m_tok.expectInlineImage(m_input);
        QPDFTokenizer::Token data = m_tok.readToken(m_input, "inline image", true);
        if (data.getType() != QPDFTokenizer::tt_inline_image) return;
        const qpdf_offset_t after_data = m_input->tell();
        QPDFTokenizer::Token ei = m_tok.readToken(m_input, "inline image", true);
        if (!ei.isWord("EI")) m_input->seek(after_data, SEEK_SET);
    }

    const ContentLimits& m_limits;
    Buffer m_buffer;
    std::shared_ptr<InputSource> m_input;
    QPDFTokenizer m_tok;
    std::vector<ContentOperation> m_ops;
    std::vector<Operand> m_operands;
    std::vector<Frame> m_frames;
    std::vector<std::vector<Operand>> m_spare;  // emptied lists of closed frames, for reuse
    std::size_t m_pending = 0;
    std::size_t m_skip_depth = 0;
};

}  // namespace

Result<std::vector<ContentOperation>, PdfError> tokenize_content(std::string_view content,
                                                                 const ContentLimits& limits) {
    try {
        return Tokenizer(content, limits).run();
    } catch (const std::exception& e) {
        return Err{PdfError::parse(e.what())};
    }
}

}  // namespace leafscan::detail
