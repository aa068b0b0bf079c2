/*
 * Turns Markdown into blocks, pictures and link targets by listening to the md4c parser. Inline
 * events collect runs in m_runs, and block events turn them into paragraphs through
 * flush_paragraph, which adds heading style, alignment or indentation from the current state.
 * Paragraphs go to the body or, while a cell is open, to the last cell of the table being built.
 * Pictures are only registered during the parse; finish decodes them afterwards and moves the
 * results out. So a builder serves one document: parse once, then finish once.
 */
#include "docx_builder.h"

#include <md4c.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "entities.h"
#include "identifiers.h"
#include "paragraph_joiner.h"
#include "picture_decoder.h"

namespace quillet::docx_export {
namespace {

constexpr std::string_view kPicturePrefix = "export-image-";
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";
// Indents are in twips, 1440 to the inch, so a list level takes half an inch. The cap of 31680 is
// reached at level 44.
constexpr std::uint32_t kIndentStep = 720;
constexpr std::uint32_t kMaxIndent = 31680;  // 22 inches, the most a paragraph may take
constexpr std::uint32_t kCodeIndent = 360;
// In half points, so code blocks are set in 10 pt.
constexpr std::uint32_t kCodeSize = 20;
// An inch is 914400 EMU, and at 96 pixels per inch that makes 9525 for each pixel.
constexpr std::uint64_t kEmuPerPixel = 9525;

std::string rule_text() {
    std::string s;
    for (int i = 0; i < 50; ++i) s += "\xE2\x94\x80";  // U+2500
    return s;
}

// Joins the pieces md4c splits an attribute into, decoding references on the way. For "a&amp;b"
// the offsets are 0, 1, 6, 7. The last offset equals the size, which ends the loop and makes
// reading entry i + 1 valid for the last piece.
std::string attribute_text(const MD_ATTRIBUTE& attr) {
    std::string out;
    if (!attr.text || attr.size == 0) return out;
    for (unsigned i = 0; attr.substr_offsets[i] < attr.size; ++i) {
        std::string_view piece(attr.text + attr.substr_offsets[i],
                               attr.substr_offsets[i + 1] - attr.substr_offsets[i]);
        switch (attr.substr_types[i]) {
            case MD_TEXT_ENTITY:
                append_entity(out, piece);
                break;
            case MD_TEXT_NULLCHAR:
                out += kReplacementChar;
                break;
            default:
                out.append(piece);
                break;
        }
    }
    return out;
}

Align cell_align(const MD_BLOCK_TD_DETAIL* detail) {
    if (!detail) return Align::Default;
    switch (detail->align) {
        case MD_ALIGN_LEFT:
            return Align::Left;
        case MD_ALIGN_CENTER:
            return Align::Center;
        case MD_ALIGN_RIGHT:
            return Align::Right;
        default:
            return Align::Default;
    }
}

// The writer's state for one call. Field names follow the event mapping they implement.
class Builder {
  public:
    // Keeps a reference to the images, and the pending pictures point into them, so the vector
    // must stay alive and unchanged until finish returns.
    explicit Builder(const std::vector<ExportImage>& images) : m_images(images) {}

    int parse(std::string_view markdown) {
        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
        // md4c takes plain C function pointers, so the lambdas capture nothing and get the builder
        // back from the user data pointer, which is passed as this below.
        parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) {
            return static_cast<Builder*>(u)->guard(
                [&] { static_cast<Builder*>(u)->enter_block(t, d); });
        };
        parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* u) {
            return static_cast<Builder*>(u)->guard(
                [&] { static_cast<Builder*>(u)->leave_block(t, d); });
        };
        parser.enter_span = [](MD_SPANTYPE t, void* d, void* u) {
            return static_cast<Builder*>(u)->guard(
                [&] { static_cast<Builder*>(u)->enter_span(t, d); });
        };
        parser.leave_span = [](MD_SPANTYPE t, void* d, void* u) {
            return static_cast<Builder*>(u)->guard(
                [&] { static_cast<Builder*>(u)->leave_span(t, d); });
        };
        parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
            return static_cast<Builder*>(u)->guard(
                [&] { static_cast<Builder*>(u)->text(t, std::string_view(s, n)); });
        };
        // MD_SIZE is narrower than size_t on 64-bit systems; without this check the cast below
        // would cut the length and silently export only part of the text.
        if (markdown.size() > std::numeric_limits<MD_SIZE>::max()) {
            m_error = DocxExportError{DocxExportError::Kind::Generation, "document is too large"};
            return -1;
        }
        return md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, this);
    }

    Result<BuiltDocument, DocxExportError> finish(int parse_result) {
        // Checked first because a failure inside a callback also makes the parse result nonzero,
        // and the stored error tells the actual cause. A nonzero result without one comes from the
        // parser itself.
        if (m_error) return make_err(std::move(*m_error));
        if (parse_result != 0)
            return make_err(DocxExportError{DocxExportError::Kind::Generation,
                                            "the Markdown parser ran out of memory"});
        // One picture that can't be decoded fails the whole export. This has to run before
        // m_pictures is moved out below.
        auto decoded = decode_pictures(m_pending);
        if (!decoded.ok()) return make_err(std::move(decoded).error());
        flush_paragraph();
        // A document ends with a paragraph, never with a table.
        if (!m_body.empty() && std::holds_alternative<Table>(m_body.back())) add_empty_paragraph();
        return BuiltDocument{std::move(m_body), std::move(m_pictures), std::move(m_links)};
    }

  private:
    // Runs one event handler and turns an exception into a stored error, since exceptions must not
    // unwind through the parser's C code. The nonzero return makes md4c stop, and the first error
    // is the one kept.
    template <class F>
    int guard(F&& fn) {
        if (m_error) return 1;
        try {
            fn();
        } catch (const std::exception& e) {
            m_error = DocxExportError{DocxExportError::Kind::Generation, e.what()};
        } catch (...) {
            m_error = DocxExportError{DocxExportError::Kind::Generation, "unexpected failure"};
        }
        return m_error ? 1 : 0;
    }

    // --- blocks -------------------------------------------------------------------------

    void enter_block(MD_BLOCKTYPE type, void* detail) {
        // A block boundary ends the current text run, so later text can't be joined to a run from
        // before it.
        m_text_open = false;
        switch (type) {
            case MD_BLOCK_QUOTE:
                m_in_quote = true;
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL: {
                // A tight item's own text is closed before its nested list starts.
                flush_paragraph();
                ++m_list_depth;
                const auto* ol =
                    type == MD_BLOCK_OL ? static_cast<const MD_BLOCK_OL_DETAIL*>(detail) : nullptr;
                // Keeps the start number from the source: a list that begins with 3 yields "3. ",
                // then "4. ". Each open list has its own counter, so an outer list resumes its
                // numbering after a nested one.
                m_lists.push_back(ListFrame{type == MD_BLOCK_OL, ol ? ol->start : 1u});
                break;
            }
            // The marker becomes a run of its own ahead of the item's text, so it doesn't take on
            // the text's bold or italic. Items at the first level get a solid bullet, deeper ones
            // two spaces and a hollow one.
            case MD_BLOCK_LI:
                if (!m_lists.empty() && m_lists.back().ordered)
                    append_text_run(std::to_string(m_lists.back().next++) + ". ");
                else
                    append_text_run(m_list_depth < 2 ? "\xE2\x80\xA2 " : "  \xE2\x97\xA6 ");
                break;
            case MD_BLOCK_HR: {
                flush_paragraph();
                Run run;
                run.content = rule_text();
                run.color = "999999";
                // Built directly and not through flush_paragraph, so the rule has no indentation
                // even inside a list or quote.
                Paragraph p;
                p.para_id = next_paragraph_id();
                p.runs.push_back(std::move(run));
                push_paragraph(std::move(p));
                break;
            }
            case MD_BLOCK_H: {
                unsigned level = detail ? static_cast<MD_BLOCK_H_DETAIL*>(detail)->level : 1;
                m_in_heading = true;
                m_heading_level = static_cast<std::uint8_t>(std::clamp(level, 1u, 6u));
                break;
            }
            case MD_BLOCK_CODE:
                m_in_code_block = true;
                // Code is gathered here as plain text and only split into paragraphs when the
                // block ends.
                m_code_text.clear();
                break;
            case MD_BLOCK_TABLE: {
                flush_paragraph();
                Table table;
                table.indent = indentation();
                if (detail) table.columns = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
                // The table stays apart from the body until it is complete, while rows and cells
                // are added to its end.
                m_table = std::move(table);
                break;
            }
            case MD_BLOCK_THEAD:
                m_in_thead = true;
                break;
            case MD_BLOCK_TR:
                if (m_table) m_table->rows.push_back(TableRow{m_in_thead, {}});
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                if (m_table && !m_table->rows.empty()) {
                    m_table->rows.back().cells.push_back(
                        TableCell{cell_align(static_cast<MD_BLOCK_TD_DETAIL*>(detail)), {}});
                    // From here on push_paragraph sends paragraphs to this cell. It is set only
                    // after the cell exists, because push_paragraph relies on a last row and a
                    // last cell.
                    m_in_cell = true;
                }
                break;
            default:
                break;  // document, paragraph, HTML block, table body
        }
    }

    void leave_block(MD_BLOCKTYPE type, void*) {
        m_text_open = false;
        switch (type) {
            case MD_BLOCK_QUOTE:
                m_in_quote = false;
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL:
                if (m_list_depth > 0) --m_list_depth;
                // Uncovers the enclosing list's frame, whose counter continues where it stopped.
                if (!m_lists.empty()) m_lists.pop_back();
                break;
            case MD_BLOCK_LI:
            case MD_BLOCK_P:
                flush_paragraph();
                break;
            case MD_BLOCK_H:
                flush_paragraph();
                // flush_paragraph already clears this when it writes a paragraph. An empty heading
                // has no runs and writes none, so without this line the next paragraph would take
                // the heading style.
                m_in_heading = false;
                break;
            case MD_BLOCK_CODE:
                m_in_code_block = false;
                // Runs still waiting, such as the marker of a list item that starts with code, get
                // their own paragraph before the code lines.
                flush_paragraph();
                add_code_lines();
                break;
            case MD_BLOCK_THEAD:
                m_in_thead = false;
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                if (m_in_cell) {
                    // Must come before m_in_cell is cleared, or the cell's text would end up in
                    // the body.
                    flush_paragraph();
                    TableCell& cell = m_table->rows.back().cells.back();
                    // An empty cell still gets one paragraph, with the column's alignment.
                    if (cell.paragraphs.empty()) {
                        Paragraph p;
                        p.para_id = next_paragraph_id();
                        p.align = cell.align;
                        cell.paragraphs.push_back(std::move(p));
                    }
                    m_in_cell = false;
                }
                break;
            case MD_BLOCK_TABLE:
                if (m_table) {
                    flush_paragraph();
                    // Adjacent tables would run together: keep a paragraph between them.
                    if (!m_body.empty() && std::holds_alternative<Table>(m_body.back()))
                        add_empty_paragraph();
                    m_body.emplace_back(std::move(*m_table));
                    // Moving the table out leaves the optional engaged, so it has to be reset for
                    // the table checks to see that none is open.
                    m_table.reset();
                }
                break;
            default:
                break;
        }
    }

    // --- spans --------------------------------------------------------------------------

    void enter_span(MD_SPANTYPE type, void* detail) {
        m_text_open = false;
        // Inside a picture's alt text, spans change no formatting. Nested images are counted so
        // that the right closing event ends the picture: one image inside the alt text takes the
        // depth from 1 to 2, back to 1, then to 0.
        if (m_in_export_image) {
            if (type == MD_SPAN_IMG) ++m_image_depth;  // an image inside a picture's alt text
            return;
        }
        switch (type) {
            case MD_SPAN_EM:
                m_italic = true;
                break;
            case MD_SPAN_STRONG:
                m_bold = true;
                break;
            case MD_SPAN_CODE:
                m_in_code_span = true;
                m_code_span.clear();
                break;
            case MD_SPAN_IMG:
                if (detail) start_image(*static_cast<MD_SPAN_IMG_DETAIL*>(detail));
                break;
            case MD_SPAN_A:
                if (detail)
                    m_link =
                        link_index(attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href));
                break;
            default:
                break;  // strikethrough keeps only its text
        }
    }

    void leave_span(MD_SPANTYPE type, void*) {
        m_text_open = false;
        if (m_in_export_image) {
            if (type == MD_SPAN_IMG && --m_image_depth == 0) m_in_export_image = false;
            return;
        }
        switch (type) {
            case MD_SPAN_EM:
                m_italic = false;
                break;
            case MD_SPAN_STRONG:
                m_bold = false;
                break;
            case MD_SPAN_A:
                m_link = 0;
                break;
            // The code span becomes one run when it closes. It keeps the surrounding link but
            // takes no bold or italic.
            case MD_SPAN_CODE: {
                m_in_code_span = false;
                Run run;
                run.link = m_link;
                run.font = "Consolas";
                run.content = std::move(m_code_span);
                m_code_span.clear();
                m_runs.push_back(std::move(run));
                break;
            }
            default:
                break;
        }
    }

    // --- text ---------------------------------------------------------------------------

    void text(MD_TEXTTYPE type, std::string_view s) {
        // The flag is read and cleared first, so every early return below leaves the run closed;
        // only stored body text sets it again.
        bool continues = m_text_open;
        m_text_open = false;
        if (m_in_export_image) return;  // a picture's alt text is not shown
        std::string decoded;
        switch (type) {
            case MD_TEXT_NORMAL:
            case MD_TEXT_CODE:
                decoded.assign(s);
                break;
            case MD_TEXT_ENTITY:
                append_entity(decoded, s);
                break;
            case MD_TEXT_NULLCHAR:
                decoded.assign(kReplacementChar);
                break;
            case MD_TEXT_SOFTBR:
                // A line end inside a paragraph reads as a space. It is a separate run, and the
                // text after it starts another.
                if (!m_in_code_block && !m_in_code_span) append_text_run(" ");
                return;
            case MD_TEXT_BR:
                if (!m_in_code_block && !m_in_code_span) {
                    Run run;
                    run.link = m_link;
                    run.content = LineBreak{};
                    m_runs.push_back(std::move(run));
                }
                return;
            default:
                return;  // raw HTML is dropped
        }
        if (m_in_code_block) {
            m_code_text += decoded;
        } else if (m_in_code_span) {
            m_code_span += decoded;
        } else {
            // Consecutive text events (text, references) form one run.
            if (continues && !m_runs.empty()) {
                // "a &amp; b" arrives as three events and becomes the single run "a & b". The
                // pointer is null when the last run is a line break or a picture, and the text
                // then starts a new run.
                if (auto* t = std::get_if<std::string>(&m_runs.back().content)) {
                    *t += decoded;
                    m_text_open = true;
                    return;
                }
            }
            Run run;
            run.bold = m_bold;
            run.italic = m_italic;
            run.link = m_link;
            run.content = std::move(decoded);
            m_runs.push_back(std::move(run));
            m_text_open = true;
        }
    }

    // --- pictures -----------------------------------------------------------------------

    void start_image(const MD_SPAN_IMG_DETAIL& detail) {
        long long index = picture_link_index(attribute_text(detail.src), m_images.size());
        if (index < 0) return;  // the alt text stays as ordinary runs
        // A picture stands in a paragraph of its own: text before it is written out here, and text
        // after it forms a further paragraph.
        flush_paragraph();
        auto picture = picture_for(static_cast<std::size_t>(index));
        const ExportImage& record = m_images[static_cast<std::size_t>(index)];
        Run run;
        // The shown size is used, not the bitmap's: 200 x 100 pixels become 1905000 x 952500 EMU.
        // The product is 64 bits wide; in 32 bits a width above 450915 pixels would wrap.
        run.content = PictureRef{picture, std::uint64_t{record.width} * kEmuPerPixel,
                                 std::uint64_t{record.height} * kEmuPerPixel};
        Paragraph p;
        p.para_id = next_paragraph_id();
        p.runs.push_back(std::move(run));
        push_paragraph(std::move(p));
        // Set only now, so that the picture's own paragraph is already stored when the following
        // alt text starts being dropped.
        m_in_export_image = true;
        m_image_depth = 1;
    }

    // The picture of a record, decoded after the parse (decode_pictures).
    std::shared_ptr<const Picture> picture_for(std::size_t index) {
        // Several links to one record share one picture, so its data is decoded and listed just
        // once.
        auto found = m_picture_by_record.find(index);
        if (found != m_picture_by_record.end()) return found->second;
        auto picture = std::make_shared<Picture>(Picture{next_picture_id(), {}});
        // Stores a pointer to the base64 text and not a copy of it.
        m_pending.push_back(PendingPicture{picture, &m_images[index].data});
        m_picture_by_record.emplace(index, picture);
        m_pictures.push_back(picture);
        return picture;
    }

    // --- links --------------------------------------------------------------------------

    // The link number of a target (1 + its index in m_links), one per distinct target;
    // 0 for an empty target, which stays plain text.
    std::uint32_t link_index(std::string target) {
        if (target.empty()) return 0;
        auto found = m_link_by_target.find(target);
        if (found != m_link_by_target.end()) return found->second;
        m_links.push_back(target);
        // Taken after the push, so the first target is number 1 and 0 stays free to mean no link.
        // link_relationship_id expects the same numbering.
        auto n = static_cast<std::uint32_t>(m_links.size());
        m_link_by_target.emplace(std::move(target), n);
        return n;
    }

    // --- paragraphs ---------------------------------------------------------------------

    void append_text_run(std::string text) {
        Run run;
        run.link = m_link;
        run.content = std::move(text);
        m_runs.push_back(std::move(run));
    }

    // A list takes precedence over a quote. Depth 1 gives 720, depth 2 gives 1440, and from depth
    // 44 on the value stays at 31680. The 64-bit product can't wrap before the cap is applied.
    std::uint32_t indentation() const {
        if (m_list_depth != 0)
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{m_list_depth} * kIndentStep, kMaxIndent));
        return m_in_quote ? kIndentStep : 0;
    }

    void push_paragraph(Paragraph p) {
        if (m_in_cell) {
            m_table->rows.back().cells.back().paragraphs.push_back(std::move(p));
        } else {
            m_body.emplace_back(std::move(p));
        }
    }

    void flush_paragraph() {
        // With no runs there is nothing to write, so the handlers can call this at any boundary
        // without creating empty paragraphs.
        if (m_runs.empty()) return;
        Paragraph p;
        p.para_id = next_paragraph_id();
        p.runs = std::move(m_runs);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before it
        // collects the next runs.
        m_runs.clear();
        m_text_open = false;
        if (m_in_heading) {
            p.style = "Heading" + std::to_string(m_heading_level);
            // The style applies to a single paragraph; whatever follows within the same heading is
            // written as normal text.
            m_in_heading = false;
        }
        // Cell paragraphs take the column's alignment and no indentation, since the table as a
        // whole carries the indent.
        if (m_in_cell) {
            const TableCell& cell = m_table->rows.back().cells.back();
            p.align = cell.align;
            if (m_table->rows.back().header) {
                // Header text is bold; code keeps its plain face.
                for (Run& r : p.runs)
                    if (std::holds_alternative<std::string>(r.content) && r.font.empty())
                        r.bold = true;
            }
        } else {
            p.indent = indentation();
        }
        push_paragraph(std::move(p));
    }

    void add_empty_paragraph() {
        Paragraph p;
        p.para_id = next_paragraph_id();
        m_body.emplace_back(std::move(p));
    }

    // Writes one paragraph per code line. "a\n\nb\n" gives "a", an empty paragraph and "b"; the
    // final line end adds none. The view points into m_code_text, so that string may only be
    // cleared after the loop.
    void add_code_lines() {
        std::string_view code = m_code_text;
        while (!code.empty()) {
            std::size_t end = code.find('\n');
            std::string_view line = code.substr(0, end);
            // Only a carriage return directly before a line feed is dropped; one at the end of an
            // unterminated last line stays.
            if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            Run run;
            run.font = "Consolas";
            run.size_half_pts = kCodeSize;
            run.content = std::string(line);
            Paragraph p;
            p.para_id = next_paragraph_id();
            p.indent = kCodeIndent;
            p.runs.push_back(std::move(run));
            push_paragraph(std::move(p));
            if (end == std::string_view::npos) break;
            code.remove_prefix(end + 1);
        }
        m_code_text.clear();
    }

    const std::vector<ExportImage>& m_images;
    std::optional<DocxExportError> m_error;

    std::vector<Block> m_body;
    // Runs collected for the next paragraph; flush_paragraph empties it.
    std::vector<Run> m_runs;
    std::string m_code_text;
    std::uint32_t m_list_depth = 0;
    bool m_in_heading = false;
    std::uint8_t m_heading_level = 1;
    bool m_bold = false;
    bool m_italic = false;
    bool m_in_code_block = false;
    bool m_in_quote = false;
    bool m_in_export_image = false;

    struct ListFrame {
        bool ordered = false;
        std::uint64_t next = 1;  // the number of the next ordered item
    };
    std::vector<ListFrame> m_lists;  // open lists, innermost last
    std::uint32_t m_link = 0;        // the link the current runs belong to, 0 for none
    std::vector<std::string> m_links;
    std::map<std::string, std::uint32_t> m_link_by_target;

    std::uint32_t m_image_depth = 0;  // images open inside a picture link, itself included
    bool m_in_code_span = false;
    std::string m_code_span;
    bool m_text_open = false;  // the last event was text that the next text may extend
    // Holds a value only between the start and end events of a table.
    std::optional<Table> m_table;
    bool m_in_thead = false;
    bool m_in_cell = false;
    std::map<std::size_t, std::shared_ptr<const Picture>> m_picture_by_record;
    std::vector<std::shared_ptr<const Picture>> m_pictures;
    std::vector<PendingPicture> m_pending;
};

}  // namespace

// Returns the record number of a picture link, or -1 for any other target, which is then treated
// as an ordinary image. "export-image-007" and "export-image-+7" both give 7; a missing number or
// a trailing letter gives -1.
long long picture_link_index(std::string_view target, std::size_t count) {
    if (target.substr(0, kPicturePrefix.size()) != kPicturePrefix) return -1;
    std::string_view digits = target.substr(kPicturePrefix.size());
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return -1;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n can't overflow. With n at 1844674407370955161 a further 5
        // still fits in 64 bits, while a 6 is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return -1;
        n = n * 10 + d;
    }
    // With three images the numbers 0 to 2 are accepted, so a caller can index the vector with any
    // result that isn't negative.
    if (n >= count) return -1;
    return static_cast<long long>(n);
}

Result<BuiltDocument, DocxExportError> build_document(std::string_view markdown,
                                                      const std::vector<ExportImage>& images) {
    Builder builder(images);
    // An empty optional means the text is parsed as given. Otherwise the joined string has to live
    // until the parse is over, because the parser works on a view of it.
    std::optional<std::string> joined = join_long_paragraphs(markdown);
    int rc = builder.parse(joined ? std::string_view(*joined) : markdown);
    return builder.finish(rc);
}

}  // namespace quillet::docx_export
