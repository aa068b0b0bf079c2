// The first decoding stage: the reader's own resolution of a font dictionary to an encoding,
// and decoding with it. Resolution (by /Type and /Encoding):
//   Type absent or not Font                      -> fails
//   Standard/WinAnsi/MacRoman/MacExpert name     -> that single-byte table
//   PDFDocEncoding                               -> its table, with a warning
//   Identity-H / Identity-V                      -> the ToUnicode stream; none or bad: fails
//   UniGB-UCS2-H / UniGB-UTF16-H                 -> the bytes as UTF-16BE
//   another name                                 -> fails
//   missing or not a name (e.g. Differences)     -> warning; ToUnicode, else Standard
// Differences arrays and glyph names are not applied.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "parser/encoding_tables.h"
#include "parser/qpdf_access.h"
#include "parser/reader_cmap.h"

namespace leafscan::detail {

class FontDecoder {
  public:
    struct Fails {};
    struct Utf16 {};
    using Kind = std::variant<Fails, encoding::SimpleEncoding, ReaderCMap, Utf16>;

    explicit FontDecoder(Kind kind) : m_kind(std::move(kind)) {}

    // nullopt when this stage fails for the font; otherwise the text, possibly empty.
    std::optional<std::string> decode(std::string_view bytes) const;

  private:
    Kind m_kind;
};

std::shared_ptr<const FontDecoder> resolve_font_decoder(QPDFObjectHandle font);

// Single-byte table decoding: bytes without a character are dropped.
std::string decode_simple(encoding::SimpleEncoding enc, std::string_view bytes);

}  // namespace leafscan::detail
