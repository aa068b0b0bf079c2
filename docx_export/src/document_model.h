// The flat document the writer builds from Markdown events and serialises as
// word/document.xml: a body of paragraphs and tables; paragraphs hold runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillet::docx_export {

// A picture part shared by every run that shows the same exported image.
struct Picture {
    std::string id;   // "rIdImage{n}": names the relationship and the media part
    std::string png;  // PNG bytes
};

struct LineBreak {};

struct PictureRef {
    std::shared_ptr<const Picture> picture;
    std::uint64_t cx_emu = 0;
    std::uint64_t cy_emu = 0;
};

struct Run {
    bool bold = false;
    bool italic = false;
    std::string font;                 // ASCII font name, empty for the default
    std::uint32_t size_half_pts = 0;  // 0: default size
    std::string color;                // six hex digits, empty for the default
    std::uint32_t link = 0;           // hyperlink: 1 + index into the document's links; 0 none
    std::variant<std::string, LineBreak, PictureRef> content;
};

enum class Align { Default, Left, Center, Right };

struct Paragraph {
    std::uint32_t para_id = 0;
    std::string style;         // "Heading1".."Heading6" or empty
    std::uint32_t indent = 0;  // left indentation in twips, 0 for none
    Align align = Align::Default;
    std::vector<Run> runs;
};

struct TableCell {
    Align align = Align::Default;
    std::vector<Paragraph> paragraphs;
};

struct TableRow {
    bool header = false;
    std::vector<TableCell> cells;
};

struct Table {
    std::uint32_t indent = 0;
    std::size_t columns = 0;
    std::vector<TableRow> rows;
};

using Block = std::variant<Paragraph, Table>;

// The relationship identifier of the n-th hyperlink target (n from 1).
inline std::string link_relationship_id(std::uint32_t n) {
    return "rIdLink" + std::to_string(n);
}

}  // namespace quillet::docx_export
