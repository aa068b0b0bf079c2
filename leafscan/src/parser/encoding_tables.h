// The five single-byte PDF encodings as code-to-Unicode tables (0 = the code has no character).
// The tables are generated from the published encoding vectors and glyph list by
// tools/gen_encoding_tables.py.
#pragma once

#include <array>
#include <cstdint>

namespace leafscan::encoding {

enum class SimpleEncoding { Standard, WinAnsi, MacRoman, MacExpert, PdfDoc };

using Table = std::array<std::uint16_t, 256>;

const Table& table(SimpleEncoding encoding);

}  // namespace leafscan::encoding
