/*
 * Picks one of four decoding kinds for a font dictionary and decodes shown bytes with it.
 * resolve_font_decoder makes the choice once and parses any ToUnicode stream at that point; decode
 * afterwards only dispatches on the stored kind. A font that cannot be resolved still yields an
 * object, of kind Fails, so a caller sees failure as nullopt from decode and not as a null
 * pointer.
 */
#include "parser/font_decoder.h"

#include "log_internal.h"
#include "parser/limits.h"
#include "parser/text_codec.h"

namespace leafscan::detail {
namespace {

using encoding::SimpleEncoding;
using log::detail::kPdfParser;

std::shared_ptr<const FontDecoder> make(FontDecoder::Kind kind) {
    return std::make_shared<const FontDecoder>(std::move(kind));
}

// The ToUnicode stream parsed by the reader, or Fails.
std::shared_ptr<const FontDecoder> from_to_unicode(QPDFObjectHandle font) {
    QPDFObjectHandle tu = font.getKey("/ToUnicode");
    if (!tu.isStream()) return make(FontDecoder::Fails{});
    std::string bytes;
    if (!read_stream_bytes(tu, kToUnicodeCap, bytes)) return make(FontDecoder::Fails{});
    auto cmap = ReaderCMap::parse(bytes);
    if (!cmap) return make(FontDecoder::Fails{});
    return make(std::move(*cmap));
}

}  // namespace

std::string decode_simple(SimpleEncoding enc, std::string_view bytes) {
    const auto& table = encoding::table(enc);
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        // Table value 0 means no character, so the result can hold fewer characters than `bytes`
        // has codes.
        if (const std::uint16_t cp = table[b]) text::append_utf8(out, cp);
    }
    return out;
}

std::optional<std::string> FontDecoder::decode(std::string_view bytes) const {
    return std::visit(
        [&](const auto& k) -> std::optional<std::string> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Fails>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, SimpleEncoding>) {
                return decode_simple(k, bytes);
            } else if constexpr (std::is_same_v<K, ReaderCMap>) {
                return k.decode(bytes);
            } else {
                return text::utf16_lenient(text::utf16be_units(bytes));
            }
        },
        m_kind);
}

std::shared_ptr<const FontDecoder> resolve_font_decoder(QPDFObjectHandle font) {
    if (!font.isDictionary() || !font.getKey("/Type").isNameAndEquals("/Font")) {
        return make(FontDecoder::Fails{});
    }
    QPDFObjectHandle enc = font.getKey("/Encoding");
    // An encoding held through a reference is not matched by name, even if it resolves to one; it
    // takes the ToUnicode route below.
    if (!enc.isIndirect() && enc.isName()) {
        const std::string name = enc.getName();
        if (name == "/StandardEncoding") return make(SimpleEncoding::Standard);
        if (name == "/WinAnsiEncoding") return make(SimpleEncoding::WinAnsi);
        if (name == "/MacRomanEncoding") return make(SimpleEncoding::MacRoman);
        if (name == "/MacExpertEncoding") return make(SimpleEncoding::MacExpert);
        if (name == "/PDFDocEncoding") {
            LS_LOG_DEBUG(kPdfParser, "PDFDocEncoding is not a font encoding; using it anyway");
            return make(SimpleEncoding::PdfDoc);
        }
        // Identity codes say nothing about characters by themselves, so there is no table to fall
        // back on here.
        if (name == "/Identity-H" || name == "/Identity-V") return from_to_unicode(font);
        if (name == "/UniGB-UCS2-H" || name == "/UniGB-UTF16-H") return make(FontDecoder::Utf16{});
        return make(FontDecoder::Fails{});
    }
    LS_LOG_DEBUG(kPdfParser, "Font encoding is not a name; trying its ToUnicode map");
    // The stream test decides the fallback: a ToUnicode stream that is present but unreadable
    // gives Fails, and only a font without one reaches StandardEncoding.
    if (font.getKey("/ToUnicode").isStream()) return from_to_unicode(font);
    LS_LOG_DEBUG(kPdfParser, "Font has no ToUnicode map; falling back to StandardEncoding");
    return make(SimpleEncoding::Standard);
}

}  // namespace leafscan::detail
