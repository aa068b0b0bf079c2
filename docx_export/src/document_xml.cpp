/*
 * Builds the whole part by appending to a single string, front to back, with nothing revisited
 * except line ends inside text. Each block goes to paragraph() or table(), and table cells lead
 * back to paragraph(); a paragraph writes its runs, and a run writes its properties and then text,
 * a break or a drawing. Styles, fonts, colours, picture ids and text pass through the XML escaping
 * helpers, while markup is appended as it stands. Property elements follow the sequence the
 * WordprocessingML schema fixes, so new ones must go in at their schema position. Links and
 * pictures appear only as relationship ids, which the package has to define.
 */
#include "document_xml.h"

#include <algorithm>

#include "identifiers.h"
#include "xml_text.h"

namespace quillet::docx_export {
namespace {

// Largest extent a drawing accepts (ST_PositiveCoordinate).
constexpr std::uint64_t kMaxExtent = 27273042316900ull;
// Text width of the page: 11906 - 1701 - 1701 twips.
constexpr std::uint64_t kTextWidth = 8504;

// Leaves w:document and w:body open for write_document_xml to close. Listing w14 as ignorable lets
// a reader that doesn't know that namespace skip the w14:paraId attributes instead of rejecting
// the document.
constexpr const char* kDocumentOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document"
    " xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " mc:Ignorable=\"w14\"><w:body>";

// The section settings have to be the last child of w:body. The page width and side margins here
// are the figures behind kTextWidth, so change them together.
constexpr const char* kSection =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1985\" w:right=\"1701\" w:bottom=\"1701\" w:left=\"1701\""
    " w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";

// Holds a reference to the output string, which must outlive it. Use one writer for a whole
// document, because the drawing ids count on from block to block.
class Writer {
  public:
    explicit Writer(std::string& out) : m_out(out) {}

    void block(const Block& b) {
        if (const auto* p = std::get_if<Paragraph>(&b))
            paragraph(*p);
        else
            table(std::get<Table>(b));
    }

  private:
    void num(std::uint64_t v) { m_out += std::to_string(v); }

    // Returns null for the default alignment, which tells paragraph() to leave w:jc out and let
    // the style decide.
    static const char* align_value(Align a) {
        switch (a) {
            case Align::Left:
                return "left";
            case Align::Center:
                return "center";
            case Align::Right:
                return "right";
            case Align::Default:
                break;
        }
        return nullptr;
    }

    void paragraph(const Paragraph& p) {
        m_out += "<w:p w14:paraId=\"";
        m_out += format_paragraph_id(p.para_id);
        m_out += "\">";
        const char* jc = align_value(p.align);
        // The properties element is written only when it would have content, and it has to come
        // before the runs.
        if (!p.style.empty() || p.indent != 0 || jc) {
            m_out += "<w:pPr>";
            if (!p.style.empty()) {
                m_out += "<w:pStyle w:val=\"";
                append_xml_attr(m_out, p.style);
                m_out += "\"/>";
            }
            if (p.indent != 0) {
                m_out += "<w:ind w:left=\"";
                num(p.indent);
                m_out += "\"/>";
            }
            if (jc) {
                m_out += "<w:jc w:val=\"";
                m_out += jc;
                m_out += "\"/>";
            }
            m_out += "</w:pPr>";
        }
        // Consecutive runs of one link share one hyperlink element.
        std::uint32_t open_link = 0;
        // Runs with links 0, 1, 1, 2 give a plain run, one hyperlink around two runs, then a
        // second hyperlink. The old element is closed before a new one opens, since the link
        // number changes directly from 1 to 2.
        for (const Run& r : p.runs) {
            if (r.link != open_link) {
                if (open_link != 0) m_out += "</w:hyperlink>";
                if (r.link != 0) {
                    m_out += "<w:hyperlink r:id=\"";
                    m_out += link_relationship_id(r.link);
                    m_out += "\" w:history=\"1\">";
                }
                open_link = r.link;
            }
            run(r);
        }
        // The loop closes a link only when a later run differs, so a link that reaches the
        // paragraph's end is closed here.
        if (open_link != 0) m_out += "</w:hyperlink>";
        m_out += "</w:p>";
    }

    void run_properties(const Run& r) {
        // A link alone is enough to need properties, because it brings the Hyperlink character
        // style.
        if (!r.bold && !r.italic && r.font.empty() && r.color.empty() && r.size_half_pts == 0 &&
            r.link == 0)
            return;
        m_out += "<w:rPr>";
        if (r.link != 0) m_out += "<w:rStyle w:val=\"Hyperlink\"/>";
        if (!r.font.empty()) {
            m_out += "<w:rFonts w:ascii=\"";
            append_xml_attr(m_out, r.font);
            m_out += "\" w:hAnsi=\"";
            append_xml_attr(m_out, r.font);
            m_out += "\"/>";
        }
        // The Cs twins here and at the size repeat the setting for complex scripts such as Arabic,
        // which don't follow the plain elements.
        if (r.bold) m_out += "<w:b/><w:bCs/>";
        if (r.italic) m_out += "<w:i/><w:iCs/>";
        if (!r.color.empty()) {
            m_out += "<w:color w:val=\"";
            append_xml_attr(m_out, r.color);
            m_out += "\"/>";
        }
        // Sizes are in half points: 20 means 10 pt.
        if (r.size_half_pts != 0) {
            m_out += "<w:sz w:val=\"";
            num(r.size_half_pts);
            m_out += "\"/><w:szCs w:val=\"";
            num(r.size_half_pts);
            m_out += "\"/>";
        }
        m_out += "</w:rPr>";
    }

    // Text as w:t pieces; a tab becomes w:tab, a line end inside text a space.
    void text(std::string_view t) {
        // start is the first byte not yet written, and any tells whether something has been
        // written. "a\tb" gives a text, a tab and a text; "\t" gives just the tab; an empty string
        // still gives one empty w:t.
        std::size_t start = 0;
        bool any = false;
        // xml:space="preserve" keeps leading and trailing spaces, which matter because words are
        // often split over several runs.
        auto piece = [&](std::string_view s) {
            m_out += "<w:t xml:space=\"preserve\">";
            // Limits the replacement to the text just added. Starting from the beginning would
            // also alter the line end after the XML declaration. A "\r\n" pair becomes two spaces.
            std::size_t mark = m_out.size();
            append_xml_text(m_out, s);
            std::replace_if(
                m_out.begin() + static_cast<std::ptrdiff_t>(mark), m_out.end(),
                [](char c) { return c == '\n' || c == '\r'; }, ' ');
            m_out += "</w:t>";
            any = true;
        };
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '\t') continue;
            if (i > start) piece(t.substr(start, i - start));
            m_out += "<w:tab/>";
            any = true;
            start = i + 1;
        }
        if (start < t.size() || !any) piece(t.substr(start));
    }

    void run(const Run& r) {
        m_out += "<w:r>";
        run_properties(r);
        if (const auto* t = std::get_if<std::string>(&r.content))
            text(*t);
        else if (std::holds_alternative<LineBreak>(r.content))
            m_out += "<w:br w:type=\"textWrapping\"/>";
        else
            drawing(std::get<PictureRef>(r.content));
        m_out += "</w:r>";
    }

    void drawing(const PictureRef& p) {
        // Oversized pictures are cut to the limit on each side separately, so one that exceeds it
        // can lose its proportions.
        std::uint64_t cx = std::min(p.cx_emu, kMaxExtent);
        std::uint64_t cy = std::min(p.cy_emu, kMaxExtent);
        // Each drawing gets its own number, from 1, even when the same picture is shown twice;
        // both drawings then embed the same relationship id.
        std::uint64_t id = ++m_drawings;
        // The size is needed twice, for the inline frame and for the shape inside it, and both
        // must agree.
        std::string ext = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
        m_out +=
            "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent ";
        m_out += ext;
        m_out += "/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"";
        num(id);
        m_out += "\" name=\"Picture ";
        num(id);
        m_out +=
            "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/>"
            "</wp:cNvGraphicFramePr><a:graphic><a:graphicData"
            " uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
            "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"";
        append_xml_attr(m_out, p.picture->id);
        m_out += ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"";
        append_xml_attr(m_out, p.picture->id);
        m_out +=
            "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
            "<a:off x=\"0\" y=\"0\"/><a:ext ";
        m_out += ext;
        m_out +=
            "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
            "</a:graphicData></a:graphic></wp:inline></w:drawing>";
    }

    void table(const Table& t) {
        // The grid is as wide as the widest row, and at least one column so that the division
        // below is defined. Three columns give 8504 / 3 = 2834 twips each; beyond 8504 columns the
        // width stays at 1.
        std::size_t columns = std::max<std::size_t>(t.columns, 1);
        for (const TableRow& row : t.rows) columns = std::max(columns, row.cells.size());
        std::uint64_t width = std::max<std::uint64_t>(kTextWidth / columns, 1);
        m_out += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>";
        if (t.indent != 0) {
            m_out += "<w:tblInd w:w=\"";
            num(t.indent);
            m_out += "\" w:type=\"dxa\"/>";
        }
        m_out += "<w:tblBorders>";
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            m_out += "<w:";
            m_out += side;
            m_out += " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
        }
        m_out += "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (std::size_t c = 0; c < columns; ++c) {
            m_out += "<w:gridCol w:w=\"";
            num(width);
            m_out += "\"/>";
        }
        m_out += "</w:tblGrid>";
        for (const TableRow& row : t.rows) {
            m_out += "<w:tr>";
            if (row.header) m_out += "<w:trPr><w:tblHeader/></w:trPr>";
            // Runs over the grid and not the row's own cells, so a short row is filled up with
            // empty cells.
            for (std::size_t c = 0; c < columns; ++c) {
                m_out += "<w:tc><w:tcPr><w:tcW w:w=\"";
                num(width);
                m_out += "\" w:type=\"dxa\"/></w:tcPr>";
                const TableCell* cell = c < row.cells.size() ? &row.cells[c] : nullptr;
                if (cell && !cell->paragraphs.empty()) {
                    for (const Paragraph& p : cell->paragraphs) paragraph(p);
                } else {
                    m_out += "<w:p/>";  // a cell holds at least one paragraph
                }
                m_out += "</w:tc>";
            }
            m_out += "</w:tr>";
        }
        m_out += "</w:tbl>";
    }

    std::string& m_out;
    std::uint64_t m_drawings = 0;
};

}  // namespace

std::string write_document_xml(const std::vector<Block>& body) {
    std::string out;
    // Only an estimate to save reallocations; the string still grows when the blocks need more.
    out.reserve(4096 + body.size() * 256);
    out += kDocumentOpen;
    Writer writer(out);
    for (const Block& b : body) writer.block(b);
    out += kSection;
    out += "</w:body></w:document>";
    return out;
}

}  // namespace quillet::docx_export
