// FontMetrics: what the text interpreter needs to know about one font dictionary: how shown
// bytes split into codes, each code's text and advance width, and the width of a space.
//
// Text per code: the font's ToUnicode map; for simple fonts then the glyph name (Differences
// or base encoding) through the glyph-name list, ligature names and uniXXXX / uXXXX[XX]
// names; then the base encoding's table. Widths: Widths/FirstChar, or W/DW of a CID font,
// then FontDescriptor MissingWidth, then the standard 14 fonts' metrics.
// Building reads the dictionary once (qpdf may throw; callers catch); lookups never fail.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/backend.h"
#include "parser/qpdf_access.h"
#include "parser/to_unicode.h"

namespace leafscan::detail {

// A glyph name's text, or nullopt when the name maps to nothing known.
std::optional<std::string> glyph_name_text(std::string_view name);

class FontMetrics {
  public:
    static std::shared_ptr<const FontMetrics> build(QPDFObjectHandle font);

    // One glyph per code of `bytes`.
    void glyphs(std::string_view bytes, std::vector<ShownGlyph>& out) const;
    // Advance of a space, in units of the font size.
    float space_width() const { return m_space; }

  private:
    struct WidthRun {
        std::uint32_t hi = 0;
        float width = 0.0f;       // when `list` is empty
        std::vector<float> list;  // widths from the key code on
    };
    float cid_width(std::uint32_t code) const;
    // The steps of build: a Type0 font (code length, W/DW widths, space) and the others.
    void read_composite(QPDFObjectHandle font);
    void read_cid_widths(QPDFObjectHandle w);
    void read_simple(QPDFObjectHandle font, const std::string& subtype, const std::string& base);

    bool m_composite = false;
    std::uint32_t m_code_length = 1;
    float m_scale = 0.001f;  // glyph space to text space
    // Simple fonts: per code.
    std::array<std::string, 256> m_text;
    std::array<float, 256> m_width{};
    // Composite fonts.
    std::optional<ToUnicodeMap> m_to_unicode;
    std::map<std::uint32_t, WidthRun> m_widths;  // keyed by first code
    float m_default_width = 1000.0f;
    float m_space = 0.25f;
};

}  // namespace leafscan::detail
