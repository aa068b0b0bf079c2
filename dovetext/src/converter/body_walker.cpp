/*
 * Turns the XML of a document body into Markdown and plain text in one forward pass over reader
 * events, without building a tree. Start events raise state flags and collect values, text events
 * add runs to the open paragraph or hyperlink, and end events pass the finished piece outward: a
 * hyperlink into its paragraph, a paragraph into the output or the outermost table's open cell, a
 * table into the output. Both texts are built side by side from the same events. The picture
 * counter belongs to the caller and carries on from one call to the next.
 */
#include "converter/body_walker.h"

#include <algorithm>
#include <utility>

#include "converter/ooxml_utils.h"
#include "converter/xml_reader.h"
#include "leaf/utf8.h"
#include "markdown/emitter.h"

namespace dovetext::docx {
namespace {

using markdown::ParagraphKind;
using markdown::Run;

// How often the walk asks whether it is cancelled (XML events between asks).
constexpr std::uint32_t kEventsPerCancelCheck = 4096;

// The same content in two forms, added in pairs. They differ where Markdown needs syntax: a
// picture is "![__img_0__](a.png)" in `md` and "__img_0__" in `plain`.
struct RunLists {
    std::vector<Run> md;
    std::vector<Run> plain;

    void add(Run md_run, Run plain_run) {
        md.push_back(std::move(md_run));
        plain.push_back(std::move(plain_run));
    }
    void clear() {
        md.clear();
        plain.clear();
    }
};

// Everything a VML text box saves and restores around its own paragraphs.
struct ParagraphState {
    bool in_paragraph = false;
    ParagraphKind kind;
    RunLists runs;
    std::optional<std::string> num_id;
    std::uint8_t level = 0;
    // Level 0 is a real list level, so this flag is what tells it from a level that was absent or
    // could not be parsed. Without it `paragraph_step` makes no list item.
    bool level_valid = false;
    bool in_ppr = false;
    bool in_numpr = false;
    bool in_run = false;
    bool in_rpr = false;
    bool in_text = false;
    bool bold = false;
    bool italic = false;
    bool in_hyperlink = false;
    std::optional<std::string> hyperlink_target;
    RunLists hyperlink_runs;
};

// The state of one open table. Markdown and plain cells are added in pairs, so a row has the same
// number of cells in both forms; `close_table` relies on this when it measures the Markdown rows
// and resizes both headers.
struct TableState {
    std::vector<std::vector<std::string>> rows_md;
    std::vector<std::vector<std::string>> rows_plain;
    std::vector<std::string> row_md;
    std::vector<std::string> row_plain;
    std::string cell_md;
    std::string cell_plain;
    std::size_t cell_paragraphs = 0;
    std::size_t cell_span = 1;    // grid columns the open cell covers
    bool cell_continues = false;  // a vertical merge's continuation: written empty
    bool in_row = false;
    bool in_cell = false;
    bool in_row_props = false;
    bool in_cell_props = false;

    // Ends the open cell: its text goes to the grid column it starts in, and the further
    // columns it spans get empty cells, so later cells keep their columns.
    void end_cell() {
        // A cell that spans 3 columns adds its text and two empty strings. A continued cell also
        // takes up its columns, so that the cells to its right stay under their headers.
        row_md.emplace_back(cell_continues ? std::string_view() : ooxml::trim(cell_md));
        row_plain.emplace_back(cell_continues ? std::string_view() : ooxml::trim(cell_plain));
        for (std::size_t i = 1; i < cell_span; ++i) {
            row_md.emplace_back();
            row_plain.emplace_back();
        }
    }

    // Grid columns a row leaves out before its first cell.
    void skip_columns(std::size_t n) {
        row_md.insert(row_md.end(), n, std::string());
        row_plain.insert(row_plain.end(), n, std::string());
    }

    // Adds one paragraph's text to the open cell, separated from earlier ones by a space.
    void add_to_cell(std::string_view md, std::string_view plain) {
        md = ooxml::trim(md);
        plain = ooxml::trim(plain);
        // The count of paragraphs decides on the space, not the text so far. An empty paragraph
        // followed by "a" gives " a", and `end_cell` trims that leading space.
        if (cell_paragraphs > 0 && !md.empty()) cell_md += ' ';
        cell_md += md;
        if (cell_paragraphs > 0 && !plain.empty()) cell_plain += ' ';
        cell_plain += plain;
        ++cell_paragraphs;
    }
};

// Holds references to the style, relationship and numbering maps and the counter, so these must
// outlive it. A walker serves one `run`: its flags are not reset at the start, and `finish` moves
// the result out.
class Walker {
  public:
    Walker(const StyleMap& styles, const Relationships& rels, const NumberingMap& numbering,
           std::uint64_t& picture_counter)
        : m_styles(styles), m_rels(rels), m_numbering(numbering), m_counter(picture_counter) {}

    BodyResult run(std::string_view xml, const std::function<bool()>& cancelled) {
        m_xml = xml;
        xml::Reader reader(xml);
        for (std::uint32_t events = 1;; ++events) {
            // `events` starts at 1, so the callback is first asked at event 4096 and a shorter
            // body ends without asking it. A cancelled walk returns an empty result with the flag
            // set; text gathered so far is dropped.
            if (cancelled && events % kEventsPerCancelCheck == 0 && cancelled()) {
                BodyResult stopped;
                stopped.cancelled = true;
                return stopped;
            }
            xml::Event e = reader.next();
            // Damage leaves the loop but still goes through `finish`, so paragraphs and tables
            // already completed are kept. Text of a paragraph or table that is still open has not
            // reached the output and is not part of the result.
            if (e == xml::Event::Bad) {
                stopped_at(reader.offset());
                break;
            }
            if (e == xml::Event::Eof) break;
            // Inside a skipped element just the nesting is tracked. A nested start raises the
            // depth, an end lowers it, and an empty element has no end event and so changes
            // nothing. The skipped element's own end brings 1 back to 0 and is consumed here, so
            // `on_end` does not see it.
            if (m_skip_depth > 0) {
                if (e == xml::Event::Start) ++m_skip_depth;
                if (e == xml::Event::End) --m_skip_depth;
                continue;
            }
            switch (e) {
                case xml::Event::Start:
                    on_start(reader, true);
                    break;
                case xml::Event::Empty:
                    on_start(reader, false);
                    break;
                case xml::Event::End:
                    on_end(reader.local_name());
                    break;
                case xml::Event::Text:
                    on_text(reader.text(), reader.offset());
                    break;
                default:
                    break;
            }
        }
        return finish();
    }

  private:
    void warn(std::string message, std::string location) {
        // Past the cap a warning is dropped silently; the walk itself goes on.
        if (m_result.warnings.size() >= kMaxWarnings) return;
        m_result.warnings.push_back(ConversionWarning{WarningCode::SkippedElement,
                                                      std::move(message), std::move(location)});
    }

    // "word/document.xml:<line>:<column>" of a byte offset. Offsets come in document order,
    // so the line count resumes where the last call stopped.
    std::string location_of(std::size_t offset) {
        offset = std::min(offset, m_xml.size());
        if (offset < m_loc_offset) {
            m_loc_offset = m_loc_line_start = 0;
            m_loc_line = 1;
        }
        for (; m_loc_offset < offset; ++m_loc_offset)
            if (m_xml[m_loc_offset] == '\n') {
                ++m_loc_line;
                m_loc_line_start = m_loc_offset + 1;
            }
        return "word/document.xml:" + std::to_string(m_loc_line) + ":" +
               std::to_string(offset - m_loc_line_start + 1);
    }

    // Damaged XML ends the walk; the warning is kept even when the others were capped.
    void stopped_at(std::size_t offset) {
        std::string where = location_of(offset);
        m_result.warnings.push_back(ConversionWarning{
            WarningCode::MalformedXml,
            "malformed XML at " + where + ": the rest of the document was not read", where});
    }

    // The run lists that text, breaks and pictures go to.
    RunLists& current_runs() { return m_p.in_hyperlink ? m_p.hyperlink_runs : m_p.runs; }

    // The attribute whose qualified name is "r:<suffix>" or ends in ":<suffix>".
    static std::optional<std::string_view> relationship_attr(const xml::Reader& r,
                                                             std::string_view suffix) {
        // The prefix itself is not compared, since a document may bind the relationships namespace
        // to another one. A name without a colon does not match, so a plain "id" is not taken for
        // a relationship id.
        for (const auto& a : r.attributes()) {
            auto colon = a.name.rfind(':');
            if (colon != std::string_view::npos && a.name.substr(colon + 1) == suffix)
                return a.value;
        }
        return std::nullopt;
    }

    // `start` is false for an empty element such as `<w:p/>`. Elements that open a state need it
    // true, because no end event would follow to close that state again. Elements that just carry
    // a value, such as `pStyle` or `ilvl`, are read in either form. Names are matched without
    // their prefix, so the flags set by enclosing elements decide whether a short name like "b" or
    // "t" counts.
    void on_start(const xml::Reader& r, bool start) {
        const std::string_view name = r.local_name();
        if (name == "Choice") {
            // In markup compatibility, Choice and Fallback are alternatives for the same content.
            // Skipping Choice and reading Fallback like ordinary content keeps a text box or
            // picture from appearing twice.
            if (start) m_skip_depth = 1;
        } else if (name == "body") {
            if (start) m_in_body = true;
        } else if (name == "p") {
            if (start && m_in_body) {
                m_p.kind = ParagraphKind::plain();
                m_p.runs.clear();
                m_p.num_id.reset();
                m_p.level_valid = false;
                m_p.in_paragraph = true;
            }
        } else if (name == "pPr") {
            if (start && m_p.in_paragraph) m_p.in_ppr = true;
        } else if (name == "pStyle") {
            if (m_p.in_ppr)
                if (auto v = r.attribute("val"))
                    m_p.kind = heading_level_from_style(leaf::utf8::lossy(*v), m_styles);
        } else if (name == "numPr") {
            if (start && m_p.in_ppr) m_p.in_numpr = true;
        } else if (name == "ilvl") {
            if (m_p.in_numpr) {
                auto v = r.attribute("val");
                auto n = v ? ooxml::parse_u8(*v) : std::nullopt;
                // A value that `parse_u8` rejects stores level 0 but leaves `level_valid` false,
                // so the paragraph is not treated as a list item at level 0.
                m_p.level = n.value_or(0);
                m_p.level_valid = n.has_value();
            }
        } else if (name == "numId") {
            if (m_p.in_numpr)
                if (auto v = r.attribute("val"); v && *v != "0") m_p.num_id = leaf::utf8::lossy(*v);
        } else if (name == "r") {
            if (start && m_p.in_paragraph) {
                m_p.in_run = true;
                m_p.bold = m_p.italic = false;
            }
        } else if (name == "rPr") {
            // Properties count inside a run only. A paragraph's `pPr` can hold an `rPr` of its own
            // for the paragraph mark, and that one must not make text bold or italic.
            if (start && m_p.in_run) m_p.in_rpr = true;
        } else if (name == "b") {
            // The bare element switches bold on, so its value is looked at just to see whether it
            // switches bold off. Italic works the same way.
            if (m_p.in_rpr) m_p.bold = !ooxml::is_toggle_off(r.attribute("val"));
        } else if (name == "i") {
            if (m_p.in_rpr) m_p.italic = !ooxml::is_toggle_off(r.attribute("val"));
        } else if (name == "t") {
            if (start && m_p.in_run) m_p.in_text = true;
        } else if (name == "br") {
            if (!start && m_p.in_run) current_runs().add(Run{"\n"}, Run{"\n"});
        } else if (name == "hyperlink") {
            if (start && m_p.in_paragraph) open_hyperlink(r);
        } else if (name == "drawing") {
            if (start && m_p.in_run) {
                // Alternative text and relationship id arrive in separate child elements, so they
                // are collected here and used at the drawing's end. Clearing them first keeps one
                // picture from taking the values of another.
                m_alt.reset();
                m_picture_id.reset();
                m_in_drawing = true;
            }
        } else if (name == "docPr") {
            if (m_in_drawing)
                if (auto v = r.attribute("descr"); v && !v->empty()) m_alt = leaf::utf8::lossy(*v);
        } else if (name == "blip") {
            if (m_in_drawing)
                if (auto v = relationship_attr(r, "embed")) m_picture_id = leaf::utf8::lossy(*v);
        } else if (name == "pict") {
            if (start && m_p.in_run) m_in_pict = true;
        } else if (name == "txbxContent") {
            if (start && m_in_pict) {
                // A text box sits inside a run of another paragraph, and its own `p` elements
                // would clear that paragraph's runs. The outer state is therefore set aside whole
                // and the box starts afresh. The box's paragraphs are finished first, so their
                // text comes out before the paragraph that contains them.
                m_saved.push_back(std::move(m_p));
                m_p = ParagraphState{};
            }
        } else if (name == "tbl") {
            // Nested tables get an entry of their own, so that their rows and cells do not
            // overwrite the flags and text of the enclosing cell.
            if (start && m_in_body) m_tables.emplace_back();
        } else if (name == "tr") {
            if (start && !m_tables.empty()) {
                auto& t = m_tables.back();
                t.row_md.clear();
                t.row_plain.clear();
                t.in_row = true;
            }
        } else if (name == "tc") {
            if (start && !m_tables.empty() && m_tables.back().in_row) {
                auto& t = m_tables.back();
                t.cell_md.clear();
                t.cell_plain.clear();
                t.cell_paragraphs = 0;
                t.cell_span = 1;
                t.cell_continues = false;
                t.in_cell = true;
            }
        } else if (name == "trPr") {
            if (start && !m_tables.empty() && m_tables.back().in_row)
                m_tables.back().in_row_props = !m_tables.back().in_cell;
        } else if (name == "gridBefore") {
            if (!m_tables.empty() && m_tables.back().in_row_props)
                m_tables.back().skip_columns(grid_count(r));
        } else if (name == "tcPr") {
            if (start && !m_tables.empty() && m_tables.back().in_cell)
                m_tables.back().in_cell_props = true;
        } else if (name == "gridSpan") {
            if (!m_tables.empty() && m_tables.back().in_cell_props)
                m_tables.back().cell_span = grid_count(r);
        } else if (name == "vMerge") {
            // Without a value, or with "continue", the cell continues the one above.
            if (!m_tables.empty() && m_tables.back().in_cell_props) {
                // Any other value, such as "restart", begins a merged cell, which keeps its text.
                auto v = r.attribute("val");
                m_tables.back().cell_continues = !v || *v == "continue";
            }
        }
    }

    // A count of grid columns ("w:val"), at least 1 and at most the 63 columns a table can
    // hold, so a hostile span cannot make rows huge.
    static std::size_t grid_count(const xml::Reader& r) {
        constexpr std::size_t kMaxGridColumns = 63;
        auto v = r.attribute("val");
        auto n = v ? ooxml::parse_u8(*v) : std::nullopt;
        // A span of 0 becomes 1 and 100 becomes 63; a missing or unparsable value counts as 1.
        return std::clamp<std::size_t>(n.value_or(1), 1, kMaxGridColumns);
    }

    // The link's runs are gathered apart from the paragraph's so that they can become one label at
    // the end tag. A link without a relationship id gets no target and no warning; one whose id is
    // unknown gets a warning. In both cases the text is kept, without link syntax.
    void open_hyperlink(const xml::Reader& r) {
        m_p.hyperlink_runs.clear();
        m_p.hyperlink_target.reset();
        if (auto id = relationship_attr(r, "id")) {
            std::string key = leaf::utf8::lossy(*id);
            if (const Relationship* rel = lookup_relationship(m_rels, key))
                m_p.hyperlink_target = rel->target;
            else
                warn("hyperlink relationship '" + key + "' not found in rels", key);
        }
        m_p.in_hyperlink = true;
    }

    // `end` is the offset just past the text.
    void on_text(std::string_view raw, std::size_t end) {
        if (!m_p.in_text || !m_p.in_run) return;
        std::string text;
        // Text with a bad reference is still added, and the warning is extra. The cap is tested
        // before the position is worked out, which spares the scan once warnings are full. The
        // position is the start of the text: an end of 120 and 20 raw bytes give offset 100, and
        // `std::min` keeps the unsigned subtraction from wrapping.
        if (!xml::decode_text(raw, text) && m_result.warnings.size() < kMaxWarnings) {
            std::string where = location_of(end - std::min(end, raw.size()));
            m_result.warnings.push_back(ConversionWarning{
                WarningCode::MalformedXml,
                "malformed XML at " + where + ": a bad character reference became U+FFFD", where});
        }
        current_runs().add(Run{text, m_p.bold, m_p.italic}, Run{text, m_p.bold, m_p.italic});
    }

    // Flags that merely mark a region are cleared without a check, which is harmless if they were
    // not set. Ends that hand on content are guarded, so an end tag whose start was ignored adds
    // nothing.
    void on_end(std::string_view name) {
        if (name == "body") {
            m_in_body = false;
        } else if (name == "t") {
            m_p.in_text = false;
        } else if (name == "r") {
            m_p.in_run = m_p.in_text = false;
            m_p.bold = m_p.italic = false;
        } else if (name == "rPr") {
            m_p.in_rpr = false;
        } else if (name == "pPr") {
            m_p.in_ppr = false;
        } else if (name == "numPr") {
            m_p.in_numpr = false;
        } else if (name == "hyperlink") {
            if (m_p.in_hyperlink) close_hyperlink();
        } else if (name == "drawing") {
            if (m_in_drawing) {
                // This must come before the resets below, because it reads both the id and the
                // alternative text.
                picture_step();
                m_alt.reset();
                m_picture_id.reset();
                m_in_drawing = false;
            }
        } else if (name == "pict") {
            m_in_pict = false;
        } else if (name == "txbxContent") {
            if (!m_saved.empty()) {
                // Brings back the outer paragraph with its flags, so text after the box goes on in
                // the same run with the same formatting.
                m_p = std::move(m_saved.back());
                m_saved.pop_back();
            }
        } else if (name == "p") {
            if (m_p.in_paragraph) paragraph_step();
        } else if (name == "tc") {
            if (!m_tables.empty() && m_tables.back().in_cell) {
                auto& t = m_tables.back();
                // Just the outermost table collects cells and rows. Text from a nested cell has
                // already joined the outermost cell through `paragraph_step`, and writing it here
                // too would double it.
                if (m_tables.size() == 1) t.end_cell();
                t.cell_md.clear();
                t.cell_plain.clear();
                t.in_cell = false;
            }
        } else if (name == "trPr") {
            if (!m_tables.empty()) m_tables.back().in_row_props = false;
        } else if (name == "tcPr") {
            if (!m_tables.empty()) m_tables.back().in_cell_props = false;
        } else if (name == "tr") {
            if (!m_tables.empty() && m_tables.back().in_row) {
                auto& t = m_tables.back();
                if (m_tables.size() == 1) {
                    t.rows_md.push_back(std::move(t.row_md));
                    t.rows_plain.push_back(std::move(t.row_plain));
                }
                t.row_md.clear();
                t.row_plain.clear();
                t.in_row = false;
            }
        } else if (name == "tbl") {
            if (!m_tables.empty()) close_table();
        }
    }

    void close_hyperlink() {
        std::string md = markdown::render_runs(m_p.hyperlink_runs.md);
        if (m_p.hyperlink_target) md = "[" + md + "](" + *m_p.hyperlink_target + ")";
        std::string plain = markdown::runs_plain_text(m_p.hyperlink_runs.plain);
        // Adds to `runs` directly, because `current_runs` would still pick the hyperlink's own
        // list. The label "docs" with target "a.html" becomes "[docs](a.html)" in Markdown and
        // "docs" in plain text. The new run carries no bold or italic, since the rendered label
        // already contains its emphasis marks.
        m_p.runs.add(Run{std::move(md)}, Run{std::move(plain)});
        m_p.hyperlink_runs.clear();
        m_p.hyperlink_target.reset();
        m_p.in_hyperlink = false;
    }

    void picture_step() {
        // A drawing without an embedded picture leaves no trace and no warning.
        if (!m_picture_id) return;
        const std::string& id = *m_picture_id;
        const Relationship* rel = lookup_relationship(m_rels, id);
        std::string_view name = rel ? ooxml::media_file_name(rel->target) : std::string_view();
        if (name.empty()) {
            warn("image relationship '" + id + "' not found in rels", id);
            return;
        }
        // The counter moves on only once a file name is known, so a picture with a broken
        // relationship uses up no number. The same placeholder goes into the record and both
        // texts, which is what ties an image to its place.
        std::string placeholder = "__img_" + std::to_string(m_counter++) + "__";
        m_result.images.push_back(
            ImageRecord{placeholder, m_alt.value_or(""), std::string(name), rel->target});
        current_runs().add(Run{"![" + placeholder + "](" + std::string(name) + ")"},
                           Run{placeholder});
    }

    void paragraph_step() {
        // Numbering is applied after the style, so a numbered heading becomes a list item. It
        // waits until the paragraph's end because the id and the level arrive in separate
        // elements.
        if (m_p.num_id && m_p.level_valid) {
            auto format = lookup_list_format(m_numbering, *m_p.num_id, m_p.level);
            m_p.kind =
                ParagraphKind::list_item(*m_p.num_id, m_p.level, format == ListFormat::Ordered);
        }
        std::string md = markdown::render_runs(m_p.runs.md);
        std::string plain = markdown::runs_plain_text(m_p.runs.plain);
        if (!m_tables.empty() && m_tables.back().in_cell) {
            // Only the outermost table is written; paragraphs of tables nested in its cell
            // join that cell's text directly, so nesting depth costs no copying.
            if (m_tables.front().in_cell) m_tables.front().add_to_cell(md, plain);
        } else {
            markdown::emit_paragraph(m_p.kind, md, plain, m_out, m_previous_was_list_item);
            // Updated after the call, which needs the flag of the paragraph before this one.
            m_previous_was_list_item = m_p.kind.type == ParagraphKind::Type::ListItem;
        }
        m_p.runs.clear();
        m_p.num_id.reset();
        m_p.level_valid = false;
        m_p.in_paragraph = false;
    }

    void close_table() {
        TableState table = std::move(m_tables.back());
        m_tables.pop_back();
        // A nested table's text is already in the enclosing cell.
        if (!m_tables.empty() || table.rows_md.empty()) return;
        // The header spans every column that any row reaches.
        std::size_t width = 0;
        for (const auto& row : table.rows_md) width = std::max(width, row.size());
        // The first row serves as the header. If it has 2 cells and a later row has 3, it gets one
        // empty cell in both forms; the other rows keep their length.
        table.rows_md.front().resize(width);
        table.rows_plain.front().resize(width);
        std::vector<std::string> header_md = std::move(table.rows_md.front());
        std::vector<std::string> header_plain = std::move(table.rows_plain.front());
        table.rows_md.erase(table.rows_md.begin());
        table.rows_plain.erase(table.rows_plain.begin());
        // A table right after a list item would be read back as part of the item.
        if (m_previous_was_list_item) {
            m_out.markdown += '\n';
            m_out.plain += '\n';
        }
        m_out.markdown += markdown::render_markdown_table(header_md, table.rows_md);
        m_out.markdown += '\n';
        m_out.plain += markdown::render_plain_table(header_plain, table.rows_plain);
        m_out.plain += '\n';
        markdown::end_list(m_out);
        // The table separates what follows from any list before it, so the next paragraph must not
        // be handled as coming right after a list item.
        m_previous_was_list_item = false;
    }

    BodyResult finish() {
        auto tidy = [](std::string& text) {
            // `trim_end` yields a leading part of the same text, so shortening to its length is
            // enough. "a\n\n" ends up as "a\n", while a text of white space alone becomes empty
            // and gets no newline.
            text.resize(ooxml::trim_end(text).size());
            if (!text.empty()) text += '\n';
        };
        tidy(m_out.markdown);
        tidy(m_out.plain);
        m_result.markdown = std::move(m_out.markdown);
        m_result.plain_text = std::move(m_out.plain);
        m_result.title = std::move(m_out.title);
        // The result is a member, so without the explicit move the return would copy all its text
        // and lists.
        return std::move(m_result);
    }

    const StyleMap& m_styles;
    const Relationships& m_rels;
    const NumberingMap& m_numbering;
    std::uint64_t& m_counter;

    // A view of the caller's text, kept so that `location_of` can count lines; the text must stay
    // alive during `run`.
    std::string_view m_xml;
    std::size_t m_loc_offset = 0;  // location_of's resume point
    std::size_t m_loc_line = 1;
    std::size_t m_loc_line_start = 0;
    BodyResult m_result;
    markdown::Output m_out;
    ParagraphState m_p;
    std::vector<ParagraphState> m_saved;  // one per open text box
    std::vector<TableState> m_tables;     // innermost last
    bool m_in_body = false;
    bool m_in_drawing = false;
    std::optional<std::string> m_alt;
    std::optional<std::string> m_picture_id;
    bool m_in_pict = false;
    // 0 means events are handled; above 0 it is the number of elements still open within the
    // skipped part, its root included.
    std::size_t m_skip_depth = 0;
    bool m_previous_was_list_item = false;
};

}  // namespace

// Builds a new walker for the call, so nothing but `picture_counter` carries over. Converting a
// second part with the same counter therefore continues the placeholder numbers instead of
// repeating them.
BodyResult convert_document_body(std::string_view xml, const StyleMap& styles,
                                 const Relationships& rels, const NumberingMap& numbering,
                                 std::uint64_t& picture_counter,
                                 const std::function<bool()>& cancelled) {
    return Walker(styles, rels, numbering, picture_counter).run(xml, cancelled);
}

}  // namespace dovetext::docx
