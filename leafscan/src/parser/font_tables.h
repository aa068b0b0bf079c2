// Generated font data (tools/gen_font_tables.py): the glyph-name list, the glyph names of the
// single-byte encodings, and the advance widths of the standard 14 fonts (1/1000 em).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "parser/encoding_tables.h"

namespace leafscan::fonts {

struct GlyphCode {
    std::string_view name;
    char32_t code_point;
};

struct GlyphWidth {
    std::string_view name;
    std::uint16_t width;
};

using NameVector = std::array<std::string_view, 256>;

struct StandardFont {
    std::string_view name;
    std::span<const GlyphWidth> widths;  // sorted by name
    const NameVector* builtin;           // the font's own encoding
    bool fixed_pitch;
};

std::span<const GlyphCode> glyph_list();         // sorted by name
std::span<const StandardFont> standard_fonts();  // sorted by name
// Standard, WinAnsi, MacRoman, MacExpert (PDFDoc gives Standard).
const NameVector& encoding_names(encoding::SimpleEncoding encoding);

}  // namespace leafscan::fonts
