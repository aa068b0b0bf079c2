// render_markdown and its helpers.
#include "render/markdown.h"

#include <algorithm>

#include "parser/text_codec.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

// These characters get a backslash in render_inline_markdown when escape_markdown is on: "a_b" is
// written "a\_b".
bool is_escaped(char c) {
    switch (c) {
        case '*':
        case '[':
        case '\\':
        case ']':
        case '_':
        case '`':
        case '|':
            return true;
        default:
            return false;
    }
}

// Whether the runs' plain text is white space only.
bool blank_runs(const std::vector<InlineRun>& runs) {
    // A line break, or an image without alt text, leaves piece empty and so counts as blank.
    for (const InlineRun& run : runs) {
        std::string_view piece;
        if (const auto* t = std::get_if<TextRun>(&run)) {
            piece = t->text;
        } else if (const auto* l = std::get_if<LinkRun>(&run)) {
            piece = l->text;
        } else if (const auto* img = std::get_if<ImageRun>(&run)) {
            if (img->alt) piece = *img->alt;
        }
        if (!text::trim_white_space(piece).empty()) return false;
    }
    return true;
}

// Gives the marker without the space after it, which the caller adds. An unordered item gets the
// configured bullet alone; a numbered one ends in a dot, and a missing number counts as 1.
std::string list_marker(const RenderOptions& options, const ListInfo& list) {
    std::string marker;
    if (list.unordered) {
        text::append_utf8(marker, options.bullet);
        return marker;
    }
    const std::uint32_t n = list.number.value_or(1);
    // The base is the code point just before the first letter, so number 1 with base 0x60 gives
    // 0x61, "a".
    const auto letter = [&](std::uint32_t base, char fallback) {
        // Added in 64 bits, so a huge number cannot wrap round to a small code point. Surrogates
        // and values past 0x10FFFF have no UTF-8 form, and the fallback letter takes their place.
        const std::uint64_t cp = std::uint64_t{base} + n;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            marker += fallback;
        } else {
            text::append_utf8(marker, static_cast<char32_t>(cp));
        }
    };
    switch (list.style) {
        case NumberStyle::Decimal:
            marker = std::to_string(n);
            break;
        case NumberStyle::LowerAlpha:
            letter(0x60, 'a');
            break;
        case NumberStyle::UpperAlpha:
            letter(0x40, 'A');
            break;
        case NumberStyle::LowerRoman:
            marker = to_roman(n);
            // to_roman returns nothing but ASCII capitals, so a fixed offset is enough to lower
            // them.
            std::transform(marker.begin(), marker.end(), marker.begin(),
                           [](char c) { return static_cast<char>(c - 'A' + 'a'); });
            break;
        case NumberStyle::UpperRoman:
            marker = to_roman(n);
            break;
    }
    return marker + ".";
}

// Joins the cell's paragraphs with single spaces. Line breaks inside a paragraph stay as newlines
// here; pipe_cell replaces them, HTML rows keep them.
std::string cell_text(const Cell& cell) {
    std::string joined;
    for (std::size_t i = 0; i < cell.content.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += inline_text(cell.content[i].runs);
    }
    return joined;
}

// Pipe-table cell: one line, trimmed; a "|" would end the cell early, so it is escaped.
std::string pipe_cell(const Cell& cell) {
    std::string text = cell_text(cell);
    // A newline left in the cell would end the table row.
    std::replace(text.begin(), text.end(), '\n', ' ');
    const std::string_view trimmed = text::trim_white_space(text);
    std::string out;
    out.reserve(trimmed.size());
    for (char c : trimmed) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// A block without visible text writes nothing, so no lone "#" or list marker appears. The heading
// level is tested before the list, so a block carrying both is written as a heading.
void render_text_block(const RenderOptions& options, std::string& out, const TextBlock& block) {
    if (block.runs.empty()) return;
    if (blank_runs(block.runs)) return;
    if (block.heading_level) {
        // Deeper headings are flattened to the limit: level 5 with a limit of 3 gives "###".
        const std::uint8_t level = std::min(*block.heading_level, options.max_heading_level);
        out.append(level, '#');
        out += ' ';
        render_inline_markdown(options, out, block.runs);
        out += "\n\n";
    } else if (block.list) {
        // Two spaces for each depth, so depth 2 is indented by four. The item ends in one newline,
        // which keeps neighbouring items together; render_markdown adds the blank line after the
        // last.
        out.append(std::size_t{2} * block.list->depth, ' ');
        out += list_marker(options, *block.list);
        out += ' ';
        render_inline_markdown(options, out, block.runs);
        out += '\n';
    } else {
        render_inline_markdown(options, out, block.runs);
        out += "\n\n";
    }
}

// One spanning cell switches the whole table to HTML, because pipe tables cannot express spans.
// With html_tables off, such a table still takes the pipe form and its spans are not written.
void render_table(const RenderOptions& options, std::string& out, const Table& table) {
    if (table.rows.empty()) return;
    bool merged = false;
    for (const Row& row : table.rows) {
        for (const Cell& c : row.cells) merged = merged || c.rowspan > 1 || c.colspan > 1;
    }
    if (merged && options.html_tables) {
        // header_rows may exceed the number of rows. The clamp keeps the header loop in bounds;
        // the body loop then starts at the end and writes no row.
        const std::size_t header = std::min<std::size_t>(table.header_rows, table.rows.size());
        out += "<table>\n";
        if (header > 0) {
            out += "<thead>\n";
            for (std::size_t i = 0; i < header; ++i)
                render_html_row(out, table.rows[i].cells, true);
            out += "</thead>\n";
        }
        out += "<tbody>\n";
        for (std::size_t i = header; i < table.rows.size(); ++i) {
            render_html_row(out, table.rows[i].cells, false);
        }
        out += "</tbody>\n</table>\n\n";
        return;
    }
    // The first row supplies the columns of the delimiter line, so a table whose first row has no
    // cells is left out.
    if (table.rows.front().cells.empty()) return;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        out += '|';
        for (const Cell& c : table.rows[r].cells) {
            out += ' ';
            out += pipe_cell(c);
            out += " |";
        }
        out += '\n';
        // Pipe tables need a delimiter line after their first row, so it is written whatever
        // header_rows says. Left, center and right cells give "| --- | :---: | ---: |".
        if (r == 0) {
            out += '|';
            for (const Cell& c : table.rows[0].cells) {
                switch (c.alignment) {
                    case CellAlignment::Center:
                        out += " :---: |";
                        break;
                    case CellAlignment::Right:
                        out += " ---: |";
                        break;
                    case CellAlignment::Left:
                    case CellAlignment::Justify:
                        out += " --- |";
                        break;
                }
            }
            out += '\n';
        }
    }
    out += '\n';
}

// Visitor for std::visit with one overload for each block type; a new block type without an
// overload does not compile. It only refers to the options and the output, so both must outlive
// it.
struct BlockWriter {
    const RenderOptions& options;
    std::string& out;

    void operator()(const TextBlock& b) const { render_text_block(options, out, b); }
    void operator()(const Table& t) const { render_table(options, out, t); }
    void operator()(const ImageBlock& img) const {
        out += "![" + img.alt.value_or("") + "](" + options.image_prefix + img.src + ")\n\n";
    }
    // Directly under a line of text, "---" would turn that line into a heading; the blank line
    // keeps it a rule.
    void operator()(const PageBreakBlock&) const { out += "\n---\n\n"; }
    void operator()(const SpacerBlock&) const {
        // Adds nothing after an existing blank line, so consecutive spacers do not pile up.
        if (!out.ends_with("\n\n")) out += "\n\n";
    }
    void operator()(const RawBlock& raw) const { out += raw.text + "\n\n"; }
};

}  // namespace

// Appends the blocks of the selected pages to one string. Page borders add nothing by themselves,
// so a list may run on from one page to the next.
std::string render_markdown(const PdfDocument& document, const RenderOptions& options) {
    std::string out;
    for (const PdfPage& page : document.pages) {
        if (!page_selection_contains(options.pages, page.number)) continue;
        for (const Block& block : page.blocks) {
            // A list ends with a blank line, so that what follows is not read into it.
            const auto* text = std::get_if<TextBlock>(&block);
            // After "- a\n" one more newline makes the blank line. Empty output and output already
            // ending in a blank line stay as they are.
            if (!(text && text->list) && out.ends_with('\n') && !out.ends_with("\n\n")) {
                out += '\n';
            }
            std::visit(BlockWriter{options, out}, block);
        }
    }
    return out;
}

void render_inline_markdown(const RenderOptions& options, std::string& out,
                            const std::vector<InlineRun>& runs) {
    for (const InlineRun& run : runs) {
        if (const auto* t = std::get_if<TextRun>(&run)) {
            // Written straight into `out`: underline outermost, strikethrough innermost.
            if (t->underline) out += "<u>";
            if (t->subscript) out += "<sub>";
            if (t->superscript) out += "<sup>";
            if (t->bold) out += "**";
            if (t->italic) out += '*';
            if (t->strikethrough) out += "~~";
            if (options.escape_markdown) {
                for (char c : t->text) {
                    if (is_escaped(c)) out += '\\';
                    out += c;
                }
            } else {
                out += t->text;
            }
            // Markers close in the reverse of the order in which they were opened, so that they
            // nest: bold italic "x" gives "***x***". A new style needs a line in both groups, at
            // mirrored places.
            if (t->strikethrough) out += "~~";
            if (t->italic) out += '*';
            if (t->bold) out += "**";
            if (t->superscript) out += "</sup>";
            if (t->subscript) out += "</sub>";
            if (t->underline) out += "</u>";
        } else if (std::holds_alternative<LineBreakRun>(run)) {
            // Two spaces before a newline are Markdown's hard break. Otherwise a single space
            // keeps the words on both sides apart.
            out += options.hard_line_breaks ? "  \n" : " ";
        } else if (const auto* l = std::get_if<LinkRun>(&run)) {
            out += "[" + l->text + "](" + l->url;
            if (l->title) out += " \"" + *l->title + "\"";
            out += ")";
        } else if (const auto* img = std::get_if<ImageRun>(&run)) {
            out += "![" + img->alt.value_or("") + "](" + options.image_prefix + img->src + ")";
        }
    }
}

// An image contributes its alt text, or nothing if it has none.
std::string inline_text(const std::vector<InlineRun>& runs) {
    std::string out;
    for (const InlineRun& run : runs) {
        if (const auto* t = std::get_if<TextRun>(&run)) {
            out += t->text;
        } else if (std::holds_alternative<LineBreakRun>(run)) {
            out += '\n';
        } else if (const auto* l = std::get_if<LinkRun>(&run)) {
            out += l->text;
        } else if (const auto* img = std::get_if<ImageRun>(&run)) {
            out += img->alt.value_or("");
        }
    }
    return out;
}

void render_html_row(std::string& out, const std::vector<Cell>& cells, bool header) {
    const char* tag = header ? "th" : "td";
    out += "<tr>";
    for (const Cell& c : cells) {
        out += '<';
        out += tag;
        // A span of 1 is the HTML default, so it is not written.
        if (c.rowspan > 1) out += " rowspan=\"" + std::to_string(c.rowspan) + "\"";
        if (c.colspan > 1) out += " colspan=\"" + std::to_string(c.colspan) + "\"";
        out += '>';
        out += cell_text(c);
        out += "</";
        out += tag;
        out += '>';
    }
    out += "</tr>\n";
}

// Subtracts the largest value that still fits and appends its letters. The table must stay in
// descending order and hold the subtractive pairs: 1994 gives M, CM, XC, IV, so "MCMXCIV". Above
// 3999 the M simply repeats: 4000 gives "MMMM".
std::string to_roman(std::uint32_t n) {
    static constexpr std::pair<std::uint32_t, const char*> kTable[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    std::string out;
    for (const auto& [value, letters] : kTable) {
        while (n >= value) {
            out += letters;
            n -= value;
        }
    }
    return out;
}

}  // namespace leafscan
