// pdf_parser_parse: the driver that runs the layout stages over every selected page and
// assembles the document model.
#include "layout/page_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "layout/layout.h"
#include "layout/layout_util.h"
#include "layout/table_detector.h"
#include "log_internal.h"
#include "parser/document_impl.h"
#include "parser/metadata.h"
#include "parser/unicode_space.h"

namespace leafscan {
namespace {

using log::detail::kPdfParser;

constexpr std::size_t kPreviewChars = 50;

std::string preview(const std::string& text) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < kPreviewChars; ++n) {
        char32_t cp;
        i += layout::utf8_char_at(text, i, cp);
    }
    return text.substr(0, i);
}

void read_media_box(const ObjectModelBackend& backend, ObjectRef page, PdfPage& out) {
    auto box = backend.page_entry(page, "MediaBox");
    if (!box || !box->is(Operand::Kind::Array)) return;
    const auto& items = *box->as_array();
    if (items.size() < 4) return;
    out.width = items[2].as_number().value_or(612.0f);
    out.height = items[3].as_number().value_or(792.0f);
}

// A block for one group, or nothing when its text is blank.
std::optional<Block> build_block(const LineGroup& group, Setting setting, bool log_it,
                                 std::vector<float>& heading_sizes) {
    std::string text = lines_text(group.lines, setting);
    if (text::trim_white_space(text).empty()) return std::nullopt;
    if (log_it) {
        LS_LOG_DEBUG(kPdfParser, "Block type: {}, heading_level: {}, text preview: {}",
                     block_type_name(group.block_type), static_cast<int>(group.heading_level),
                     preview(text));
    }
    // Joined lines leave no double spaces.
    std::string collapsed;
    collapsed.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    text = std::move(collapsed);
    if (group.block_type == BlockType::Heading) {
        std::uint8_t level = group.heading_level;
        if (level == 0) level = 1;
        if (level > 6) level = 6;
        heading_sizes.push_back(group.lines.front().size);
        return Block{new_heading_block(std::move(text), level)};
    }
    if (auto marker = list_marker_of(text)) {
        const std::string_view trimmed = text::trim_white_space(text);
        std::string rest(text::trim_white_space(trimmed.substr(marker->length)));
        if (!rest.empty()) {
            TextBlock block = new_paragraph_block(std::move(rest));
            ListInfo info;
            info.unordered = marker->unordered;
            info.number = marker->number;
            info.style = marker->lower_alpha ? NumberStyle::LowerAlpha : NumberStyle::Decimal;
            block.list = info;
            return Block{std::move(block)};
        }
    }
    return Block{new_paragraph_block(std::move(text))};
}

// Heading marks and groups over the spans of one column.
std::vector<LineGroup> layout_groups(std::vector<TextSpan> spans, const FontStatistics& stats) {
    std::vector<TextLine> lines = group_spans_into_lines(std::move(spans));
    assign_heading_levels(lines, stats);
    std::vector<LineGroup> groups = group_lines_into_blocks(std::move(lines));
    // A short bold group at body size, not a sentence or an item, is a heading one level below
    // the sized ones.
    const auto level =
        static_cast<std::uint8_t>(std::min<std::size_t>(stats.heading_sizes.size() + 1, 6));
    for (LineGroup& g : groups) {
        if (g.block_type != BlockType::Paragraph || g.lines.size() > 2) continue;
        if (!std::all_of(g.lines.begin(), g.lines.end(), line_is_bold)) continue;
        const std::string text = lines_text(g.lines);
        const std::string_view t = text::trim_white_space(text);
        if (t.empty() || list_marker_of(t)) continue;
        const char last = t.back();
        if (last == '.' || last == ',' || last == ';' || last == ':') continue;
        std::size_t words = 1;
        for (char c : t) words += c == ' ';
        if (words > 12) continue;
        g.block_type = BlockType::Heading;
        g.heading_level = level;
    }
    return groups;
}

// True when every span of the group with text is set in a monospaced font.
bool monospaced_throughout(const LineGroup& group) {
    bool any = false;
    for (const TextLine& line : group.lines) {
        for (const TextSpan& s : line.spans) {
            if (text::trim_white_space(s.text).empty()) continue;
            if (!font_is_monospaced(s.font)) return false;
            any = true;
        }
    }
    return any;
}

// How the column's paragraphs are set, for those too short to tell by themselves; those that
// tell are counted on the page, listings left out.
Setting groups_setting(const std::vector<LineGroup>& groups, PdfPage& page) {
    std::vector<Setting> settings;
    for (const LineGroup& g : groups) {
        if (g.block_type != BlockType::Paragraph) continue;
        settings.push_back(paragraph_setting(g.lines));
        if (settings.back() == Setting::Unknown || monospaced_throughout(g)) continue;
        page.justified_paragraphs += settings.back() == Setting::Justified;
        page.ragged_paragraphs += settings.back() == Setting::Ragged;
    }
    return column_setting(settings);
}

// A listing's lines as a fenced code block, each indented by its distance from the leftmost
// line in the font's character widths.
Block code_block(const std::vector<const TextLine*>& lines) {
    float left = lines.front()->x;
    float advance = 0.0f;
    for (const TextLine* line : lines) {
        left = std::min(left, line->x);
        for (const TextSpan& s : line->spans) {
            const std::size_t chars = layout::char_count(s.text);
            if (chars > 0 && s.width > 0.0f) advance = std::max(advance, s.width / chars);
        }
    }
    std::string text = "```\n";
    for (const TextLine* line : lines) {
        if (advance > 0.0f) {
            const auto indent = layout::saturating_round<std::size_t>((line->x - left) / advance);
            text.append(std::min<std::size_t>(indent, 80), ' ');
        }
        std::string body = line_text(line->spans);
        while (!body.empty() && body.back() == ' ') body.pop_back();
        text += body;
        text += '\n';
    }
    text += "```";
    return Block{RawBlock{std::move(text)}};
}

// The blocks of a column's groups, each with the y of its first line. Consecutive groups in
// a monospaced font throughout, two lines or more together, are one code block.
std::vector<PageItem> group_blocks(const std::vector<LineGroup>& groups, Setting setting,
                                   bool log_it, std::vector<float>& heading_sizes) {
    std::vector<PageItem> items;
    std::vector<const TextLine*> code;
    float code_y = 0.0f;
    std::vector<const LineGroup*> code_groups;
    const auto flush = [&] {
        if (code.size() >= 2) {
            items.push_back(PageItem{code_y, code_block(code)});
        } else {
            for (const LineGroup* g : code_groups) {
                if (auto b = build_block(*g, setting, log_it, heading_sizes))
                    items.push_back(PageItem{g->lines.front().y, std::move(*b)});
            }
        }
        code.clear();
        code_groups.clear();
    };
    for (const LineGroup& g : groups) {
        if (g.block_type == BlockType::Paragraph && !g.lines.empty() && monospaced_throughout(g)) {
            if (code.empty()) code_y = g.lines.front().y;
            for (const TextLine& line : g.lines) code.push_back(&line);
            code_groups.push_back(&g);
            continue;
        }
        flush();
        const float y = g.lines.empty() ? 0.0f : g.lines.front().y;
        if (auto b = build_block(g, setting, log_it, heading_sizes))
            items.push_back(PageItem{y, std::move(*b)});
    }
    flush();
    return items;
}

// The blocks of one column: its tables among its text, top to bottom.
void column_blocks(std::vector<TextSpan> spans, const FontStatistics& stats,
                   std::vector<Block>& blocks, PdfPage& page) {
    TableDetector detector;
    TableDetection found = detector.detect(std::move(spans));
    if (found.regions.empty()) {
        // The detector hands back every span unchanged; the layout reuses them.
        const std::vector<LineGroup> groups = layout_groups(std::move(found.remaining), stats);
        for (PageItem& item :
             group_blocks(groups, groups_setting(groups, page), true, page.heading_sizes)) {
            blocks.push_back(std::move(item.block));
        }
        return;
    }
    LS_LOG_DEBUG(kPdfParser, "Detected {} tables on page {}", found.regions.size(), page.number);
    std::vector<PageItem> tables;
    for (const TableRegion& region : found.regions) {
        tables.push_back(PageItem{region.top_y, Block{build_table(region)}});
    }
    std::vector<PageItem> texts;
    if (!found.remaining.empty()) {
        const std::vector<LineGroup> groups = layout_groups(std::move(found.remaining), stats);
        texts = group_blocks(groups, groups_setting(groups, page), false, page.heading_sizes);
    }
    for (Block& b : merge_page_items(std::move(tables), std::move(texts))) {
        blocks.push_back(std::move(b));
    }
}

// The sizes the text is set in, each weighted by its characters, so that many short spans
// (a listing's tokens, a table's figures) do not outvote the prose. Monospaced text, a
// listing's, stays out of the vote unless the page holds nothing else.
void add_body_text_sizes(FontStatistics& stats, const std::vector<TextSpan>& spans) {
    const bool proportional = std::any_of(
        spans.begin(), spans.end(), [](const TextSpan& s) { return !font_is_monospaced(s.font); });
    for (const TextSpan& s : spans) {
        if (proportional && font_is_monospaced(s.font)) continue;
        font_size_histogram_add(stats, s.size,
                                std::max<std::size_t>(layout::char_count(s.text), 1));
    }
}

// True when the page reads as two columns only because of a table: a short table alone on
// a page leaves a gutter between its columns, and split there no column holds the table.
// Then the table is found over the whole page and the rest of the page is one column.
bool columns_are_a_table(const std::vector<TextSpan>& spans) {
    if (find_columns(spans).size() < 2) return false;
    TableDetection found = TableDetector{}.detect(spans);
    return !found.regions.empty() && find_columns(found.remaining).size() < 2;
}

// The structured path: the page's blocks (possibly none). Columns come first, so that tables
// are looked for within a column and never across the gutter.
std::vector<Block> structured_blocks(std::vector<TextSpan> spans, PdfPage& page) {
    std::vector<Block> blocks;
    if (spans.empty()) return blocks;
    FontStatistics stats;
    add_body_text_sizes(stats, spans);
    body_and_heading_sizes(stats);
    if (columns_are_a_table(spans)) {
        column_blocks(std::move(spans), stats, blocks, page);
        return blocks;
    }
    for (auto& column : split_into_columns(std::move(spans))) {
        column_blocks(std::move(column), stats, blocks, page);
    }
    return blocks;
}

// What the conversion of a page reads from the document: its size and its text, and the
// text's spans where they had to be made while reading (the fonts not read ahead).
struct PageRead {
    PdfPage page;
    Result<PageText, PdfError> text;
    std::optional<Result<std::vector<TextSpan>, PdfError>> spans;

    // The text could not be read: the page fails unless failed pages are skipped.
    const PdfError* error() const {
        if (!text) return &text.error();
        if (spans && !*spans) return &spans->error();
        return nullptr;
    }
};

// With `ahead`, the page's spans can then be made on another thread.
PageRead read_page(const PdfParser& parser, std::uint32_t number, ObjectRef page_ref, bool ahead) {
    PdfPage page;
    page.number = number;
    read_media_box(parser.backend(), page_ref, page);
    PageRead read{std::move(page), read_page_text(parser.backend(), number, ahead), std::nullopt};
    if (read.text && !read.text->fonts_ahead) {
        read.spans = page_text_spans(parser.backend(), *read.text);
    }
    return read;
}

Result<std::vector<TextSpan>, PdfError> spans_of(const PdfBackend& backend, PageRead& read) {
    if (read.spans) return std::move(*read.spans);
    if (!read.text) return Err{std::move(read.text).error()};
    return page_text_spans(backend, *read.text);
}

// The page's blocks from what was read: the structured path, or the plain text where that
// gives nothing. Reads nothing of the document.
Result<PdfPage, PdfError> lay_out_page(const PdfParser& parser, PageRead read) {
    const PdfOptions& options = parser.options();
    auto spans = spans_of(parser.backend(), read);
    PdfPage page = std::move(read.page);
    if (spans && options.extraction_mode != 2) {
        page.blocks = structured_blocks(*spans, page);
        if (!page.blocks.empty()) return page;
    }
    page.heading_sizes.clear();
    page.justified_paragraphs = page.ragged_paragraphs = 0;
    auto fallback = page_text_fallback(options, std::move(spans), page.blocks, page.number);
    if (!fallback) return Err{std::move(fallback).error()};
    return page;
}

// True when the page tree names pages (Kids or Count) or is missing: a document with none
// readable is then damaged, not empty.
bool page_tree_claims_pages(const ObjectModelBackend& backend) {
    try {
        QPDFObjectHandle pages = backend.document().qpdf->getRoot().getKey("/Pages");
        if (!pages.isDictionary()) return true;
        QPDFObjectHandle kids = pages.getKey("/Kids");
        QPDFObjectHandle count = pages.getKey("/Count");
        return (kids.isArray() && kids.getArrayNItems() > 0) ||
               (count.isInteger() && count.getIntValue() > 0);
    } catch (const std::exception&) {
        return true;
    }
}

// The text of a plain paragraph (one text run, no heading, no list), or nullptr.
std::string* paragraph_text(Block& block) {
    auto* t = std::get_if<TextBlock>(&block);
    if (!t || t->heading_level || t->list || t->runs.size() != 1) return nullptr;
    auto* run = std::get_if<TextRun>(&t->runs.front());
    return run ? &run->text : nullptr;
}

// A paragraph that ends with a word broken at a hyphen (where a column or page ends, or where
// its lines were taken for two blocks) goes on in the next block when that is a paragraph
// going on in lower case: the two are one paragraph, the word joined across the break. Any
// other next block (a table, a heading, an item) leaves the paragraph as it is.
void join_paragraphs_across_breaks(PdfDocument& doc) {
    std::string* open = nullptr;  // the text of the last block kept, when it is a paragraph
    for (PdfPage& page : doc.pages) {
        std::vector<Block> kept;
        kept.reserve(page.blocks.size());
        for (Block& block : page.blocks) {
            std::string* text = paragraph_text(block);
            if (open && text) {
                const std::size_t end = open->find_last_not_of(' ');
                std::string joined = open->substr(0, end == std::string::npos ? 0 : end + 1);
                if (join_hyphenated(joined, *text)) {
                    *open = std::move(joined);
                    continue;
                }
            }
            kept.push_back(std::move(block));  // within the reserved room: `open` stays valid
            open = paragraph_text(kept.back());
        }
        page.blocks = std::move(kept);
    }
}

// Settles the words broken at line ends, with the whole document's words and setting to go by.
void resolve_document_hyphens(PdfDocument& doc) {
    std::vector<std::string*> texts;
    const auto add_runs = [&](TextBlock& b) {
        for (InlineRun& run : b.runs) {
            if (auto* t = std::get_if<TextRun>(&run)) texts.push_back(&t->text);
        }
    };
    for (PdfPage& page : doc.pages) {
        for (Block& block : page.blocks) {
            if (auto* t = std::get_if<TextBlock>(&block)) add_runs(*t);
            if (auto* table = std::get_if<Table>(&block)) {
                for (Row& row : table->rows) {
                    for (Cell& cell : row.cells) {
                        for (TextBlock& b : cell.content) add_runs(b);
                    }
                }
            }
        }
    }
    std::uint64_t justified = 0, ragged = 0;
    for (const PdfPage& page : doc.pages) {
        justified += page.justified_paragraphs;
        ragged += page.ragged_paragraphs;
    }
    // Ragged where at most one paragraph in five that tell is justified: ragged lines look
    // justified now and then by chance.
    const Setting setting = ragged > 0 && ragged >= 4 * justified ? Setting::Ragged
                            : justified > 0                       ? Setting::Justified
                                                                  : Setting::Unknown;
    resolve_hyphen_joins(texts, setting);
}

// Heading levels by font size over the whole document: a page without the title's size
// keeps its sections at the level they have on the first page.
void assign_document_heading_levels(PdfDocument& doc) {
    std::vector<float> sizes;
    for (const PdfPage& page : doc.pages) {
        sizes.insert(sizes.end(), page.heading_sizes.begin(), page.heading_sizes.end());
    }
    if (sizes.empty()) return;
    std::sort(sizes.begin(), sizes.end(), std::greater<float>());
    std::vector<float> levels;  // one size per level, descending
    for (float s : sizes) {
        if (levels.empty() || levels.back() - s > 0.5f) levels.push_back(s);
    }
    for (PdfPage& page : doc.pages) {
        std::size_t next = 0;
        for (Block& block : page.blocks) {
            auto* t = std::get_if<TextBlock>(&block);
            if (!t || !t->heading_level || next >= page.heading_sizes.size()) continue;
            const float size = page.heading_sizes[next++];
            std::size_t rank = 0;
            while (rank + 1 < levels.size() && levels[rank] - size > 0.5f) ++rank;
            t->heading_level = static_cast<std::uint8_t>(std::min<std::size_t>(rank + 1, 6));
        }
    }
}

// Read pages on their way from the thread that reads the document to the one that lays them
// out, a few at a time.
class PageQueue {
  public:
    // False once the layout has stopped: no more pages are wanted.
    bool push(PageRead read) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_pages.size() < kPagesAhead || m_stopped; });
        if (m_stopped) return false;
        m_pages.push_back(std::move(read));
        m_ready.notify_one();
        return true;
    }
    // The next page, or nullopt once the reading has ended and every page was taken.
    std::optional<PageRead> pop() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_pages.empty() || m_closed; });
        if (m_pages.empty()) return std::nullopt;
        PageRead read = std::move(m_pages.front());
        m_pages.pop_front();
        m_room.notify_one();
        return read;
    }
    // The reading has ended.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.notify_one();
    }
    // The layout has stopped.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_one();
    }

  private:
    static constexpr std::size_t kPagesAhead = 4;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<PageRead> m_pages;
    bool m_closed = false;
    bool m_stopped = false;
};

// Reads the selected pages in order and hands each to `lay_out`; ends at the first page that
// fails (its error in `failed`) or finds the import cancelled, or once `lay_out` answers false.
// Pages convert as the page tree is read; a tree found unreadable on the way drops them.
void read_pages(const PdfParser& parser, bool ahead, std::optional<PdfError>& failed,
                const std::function<bool(PageRead)>& lay_out) {
    const PdfOptions& options = parser.options();
    bool stopped = false;
    parser.backend().visit_pages([&](std::uint32_t number, ObjectRef page_ref) {
        if (stopped || failed || !page_selection_contains(options.pages, number)) return;
        if (options.cancelled && options.cancelled()) {
            failed = PdfError::cancelled();
            return;
        }
        PageRead read = read_page(parser, number, page_ref, ahead);
        // Text that cannot be read fails the page, unless failed pages are skipped.
        if (const PdfError* error = read.error(); error && !options.skip_failed_pages) {
            failed = *error;
            return;
        }
        stopped = !lay_out(std::move(read));
    });
}

// Lays out one read page into `doc`; false when the page failed (its error in `failed`).
bool add_page(const PdfParser& parser, PageRead read, PdfDocument& doc,
              std::optional<PdfError>& failed) {
    const PdfOptions& options = parser.options();
    const std::uint32_t number = read.page.number;
    auto page = lay_out_page(parser, std::move(read));
    if (!page) {
        if (!options.skip_failed_pages) {
            failed = std::move(page).error();
            return false;
        }
        LS_LOG_WARN(kPdfParser, "Skipping page {}: {}", number, page.error().display());
        return true;
    }
    doc.pages.push_back(std::move(page).value());
    return true;
}

// The pages read on the caller's thread and laid out on another, in the same order; the
// result is that of doing both in turn. False when no thread could be started.
bool convert_pages_pipelined(const PdfParser& parser, PdfDocument& doc,
                             std::optional<PdfError>& failed) {
    PageQueue queue;
    std::optional<PdfError> layout_failed;
    std::exception_ptr layout_threw;
    std::thread layout;
    try {
        layout = std::thread([&] {
            try {
                while (auto read = queue.pop()) {
                    if (!add_page(parser, std::move(*read), doc, layout_failed)) break;
                }
            } catch (...) {
                layout_threw = std::current_exception();
            }
            queue.stop();
        });
    } catch (const std::system_error& e) {
        LS_LOG_DEBUG(kPdfParser, "No layout thread: {}", e.what());
        return false;
    }
    try {
        read_pages(parser, true, failed,
                   [&](PageRead read) { return queue.push(std::move(read)); });
    } catch (...) {
        // What the layout met first came first: it only ever sees pages read before.
        queue.close();
        layout.join();
        if (layout_threw) std::rethrow_exception(layout_threw);
        if (!layout_failed) throw;
        failed = std::move(layout_failed);
        return true;
    }
    queue.close();
    layout.join();
    // The layout only ever sees pages before the one the reading ended at.
    if (layout_threw) std::rethrow_exception(layout_threw);
    if (layout_failed) failed = std::move(layout_failed);
    return true;
}

Result<PdfDocument, PdfError> parse_document(const PdfParser& parser, bool pipelined) {
    PdfDocument doc;
    const PdfOptions& options = parser.options();
    std::optional<PdfError> failed;
    if (!pipelined || !convert_pages_pipelined(parser, doc, failed)) {
        read_pages(parser, false, failed,
                   [&](PageRead read) { return add_page(parser, std::move(read), doc, failed); });
    }
    if (parser.backend().pages().empty() && page_tree_claims_pages(parser.backend())) {
        return Err{PdfError::corrupted_structure("no page of the document could be read")};
    }
    if (failed) return Err{std::move(*failed)};
    doc.metadata = read_metadata(parser);
    join_paragraphs_across_breaks(doc);
    resolve_document_hyphens(doc);
    assign_document_heading_levels(doc);
    auto outline = read_outline(parser);
    if (outline && !outline->empty()) doc.outline = std::move(outline);
    if (options.extract_images && options.extraction_mode != 2) {
        doc.images = extract_images(parser);
    }
    return doc;
}

}  // namespace

void sort_page_items(std::vector<PageItem>& items) {
    layout::stable_sort_by(items, [](const PageItem& a, const PageItem& b) { return a.y > b.y; });
}

std::vector<Block> merge_page_items(std::vector<PageItem> tables, std::vector<PageItem> texts) {
    sort_page_items(tables);
    std::vector<Block> out;
    out.reserve(tables.size() + texts.size());
    std::size_t t = 0;
    for (PageItem& text : texts) {
        while (t < tables.size() && tables[t].y >= text.y)
            out.push_back(std::move(tables[t++].block));
        out.push_back(std::move(text.block));
    }
    while (t < tables.size()) out.push_back(std::move(tables[t++].block));
    return out;
}

Result<std::monostate, PdfError> page_text_fallback(const PdfOptions& options,
                                                    Result<std::vector<TextSpan>, PdfError> spans,
                                                    std::vector<Block>& blocks,
                                                    std::uint32_t page_number) {
    if (!spans) {
        if (!options.skip_failed_pages) return Err{std::move(spans).error()};
        LS_LOG_WARN(kPdfParser, "Failed to extract text from page {}: {}", page_number,
                    spans.error().display());
        return std::monostate{};
    }
    if (spans->empty()) return std::monostate{};
    const std::vector<TextLine> lines = detect_columns(std::move(spans).value());
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += line_text(lines[i].spans);
    }
    if (!text::trim_white_space(text).empty()) {
        blocks.push_back(Block{new_paragraph_block(std::move(text))});
    }
    return std::monostate{};
}

Result<PdfDocument, PdfError> pdf_parser_parse(const PdfParser& parser) {
    return pdf_parser_parse(parser, true);
}

Result<PdfDocument, PdfError> pdf_parser_parse(const PdfParser& parser, bool pipelined) {
    try {
        return parse_document(parser, pipelined);
    } catch (const std::bad_alloc&) {
        return Err{PdfError::other("out of memory")};
    } catch (const std::exception& e) {
        return Err{PdfError::other(e.what())};
    }
}

}  // namespace leafscan
