// Page layout: the positioned text spans of a page, their lines, columns, heading marks and
// paragraph groups. Pure functions over values, except extract_text_spans, read_page_text and
// page_text_spans, which read the page through a PdfBackend.
//
// Coordinates are points with y growing upward (a larger y is higher on the page). Every
// reading-order sort is stable and treats NaN as equal to everything; non-finite or absurd
// coordinates never crash or overflow (integer keys saturate).
// Threading: no shared state; logs at debug level under "leafscan::parser::layout".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "leafscan/error.h"
#include "leafscan/result.h"
#include "model/backend.h"

namespace leafscan {

// One shown piece of text: glyphs that follow each other on one baseline in one font, with
// word gaps read as spaces. x, y: start of the baseline; width: the advance of its glyphs.
struct TextSpan {
    std::string text;  // as decoded, never blank
    std::string font;  // base font name; empty before the first Tf
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float size = 0.0f;
    float space_width = 0.0f;  // the font's space advance here; 0 when unknown
    bool bold = false;
    bool italic = false;
    bool operator==(const TextSpan&) const = default;
};

// The spans of a page in content order. Positions and sizes come from the text matrix times
// the current transformation matrix (cm, q, Q are tracked).
// Errors: PageOutOfRange when the backend has no such page; backend errors unchanged.
Result<std::vector<TextSpan>, PdfError> extract_text_spans(const PdfBackend& backend,
                                                           std::uint32_t page_number);

// What extract_text_spans reads of a page: its fonts' names, its content, and, when read
// ahead, what shows its strings, so that its spans can be made on another thread.
struct PageText {
    ObjectRef page;
    std::unordered_map<std::string, std::string> fonts;  // resource name to base font
    std::string content;
    std::unique_ptr<const GlyphSource> fonts_ahead;  // null: shown through the backend
};
// The page's text; with `ahead`, its fonts read ahead where the backend can.
// Errors: those of extract_text_spans before the content is tokenized.
Result<PageText, PdfError> read_page_text(const PdfBackend& backend, std::uint32_t page_number,
                                          bool ahead);
// The spans of read text, as extract_text_spans makes them. Reads the document only when
// the fonts were not read ahead.
Result<std::vector<TextSpan>, PdfError> page_text_spans(const PdfBackend& backend,
                                                        const PageText& text);

// (bold, italic) guessed from a font name by substring.
std::pair<bool, bool> font_style_from_name(std::string_view font_name);
// True when the font name reads as a monospaced (typewriter) face.
bool font_is_monospaced(std::string_view font_name);
// Appends the space a TJ kerning number stands for, unless the text is empty or already ends
// with a space, U+00A0 or a CJK character.
void push_word_space(std::string& text);
bool is_cjk(char32_t cp);

// ---- lines ----

struct TextLine {
    std::vector<TextSpan> spans;  // x ascending
    float y = 0.0f;
    float x = 0.0f;
    float size = 0.0f;  // byte-length-weighted mean span size
    bool is_heading = false;
    std::uint8_t heading_level = 0;
};

std::vector<TextLine> group_spans_into_lines(std::vector<TextSpan> spans);
TextLine build_line(std::vector<TextSpan> spans);
std::string line_text(const std::vector<TextSpan>& spans);
// How a paragraph's lines are set, from their right edges (the last line left out): every
// line flush within rounding, but for one short line in four where paragraphs were merged, is
// Justified; edges an em or more apart otherwise are Ragged; fewer than three lines, or spans
// without widths, are Unknown.
enum class Setting { Unknown, Justified, Ragged };
Setting paragraph_setting(const std::vector<TextLine>& lines);
// The setting of a column whose paragraphs that tell agree; Unknown when none tells or they
// differ.
Setting column_setting(const std::vector<Setting>& paragraphs);
// Line texts joined with one space, or across a line-end hyphen (join_hyphenated, with
// kHyphenKept in place of kHyphenJoin when the paragraph is ragged; `fallback` stands in
// when its own lines cannot tell, and kHyphenUnsure when neither can).
std::string lines_text(const std::vector<TextLine>& lines, Setting fallback = Setting::Unknown);
// Appends `next` to `out` without a space when `out` ends with a hyphen (U+002D, U+00AD,
// U+2010) after a letter and `next` goes on with a lower-case letter: the hyphen gives way to
// kHyphenJoin (a soft hyphen to nothing). False, and `out` unchanged, otherwise.
bool join_hyphenated(std::string& out, std::string_view next);

// ---- font statistics and headings ----

struct FontStatistics {
    std::vector<float> heading_sizes;  // descending
    std::unordered_map<std::int32_t, std::uint64_t> size_counts;
    float body_size = 12.0f;
};

// size * 10 truncated, saturated to i32 (NaN gives 0).
std::int32_t font_size_key(float size);
void font_size_histogram_add(FontStatistics& stats, float size, std::uint64_t weight = 1);
// Ties between equally frequent sizes go to the smallest size.
void body_and_heading_sizes(FontStatistics& stats);
void assign_heading_levels(std::vector<TextLine>& lines, const FontStatistics& stats);

// ---- columns ----

struct TextColumn {
    std::uint64_t index = 0;
    float left = 0.0f;
    float right = 0.0f;
};

// Text wider than this (or with a non-finite extent) is taken as one column.
inline constexpr float kMaxColumnExtent = 14400.0f;

// The columns the spans stand in (one or two).
std::vector<TextColumn> find_columns(const std::vector<TextSpan>& spans);
// The spans of each column, left column first (one list for a single column).
std::vector<std::vector<TextSpan>> split_into_columns(std::vector<TextSpan> spans);
// The page's lines in reading order: with two columns, every line of the left column comes
// before the lines of the right column, each column top to bottom.
std::vector<TextLine> detect_columns(std::vector<TextSpan> spans);

// ---- paragraph groups ----

enum class BlockType { Heading, Paragraph };
std::string_view block_type_name(BlockType type);

struct LineGroup {
    std::vector<TextLine> lines;
    BlockType block_type = BlockType::Paragraph;
    std::uint8_t heading_level = 0;
};

std::vector<LineGroup> group_lines_into_blocks(std::vector<TextLine> lines);

// A list marker at the start of a text: a bullet ("•", "–", "-", ...) or a number or letter
// ("1.", "2)", "(3)", "a)") followed by white space. `length`: bytes of the marker.
struct ListMarker {
    bool unordered = false;
    bool lower_alpha = false;
    std::uint32_t number = 1;
    std::size_t length = 0;
};
std::optional<ListMarker> list_marker_of(std::string_view text);
// True when every non-blank span of the line is bold.
bool line_is_bold(const TextLine& line);

// Joins the words a line-end hyphen split: kHyphenJoin stands where the hyphen was until the
// whole document is known (resolve_hyphen_joins). In a ragged-right paragraph, which is not
// hyphenated automatically, kHyphenKept stands there instead; kHyphenUnsure where neither the
// paragraph nor its column tells.
inline constexpr char kHyphenJoin = '\x01';
inline constexpr char kHyphenKept = '\x02';
inline constexpr char kHyphenUnsure = '\x03';
inline constexpr const char* kHyphenMarks = "\x01\x02\x03";
// Rewrites each mark in `texts`: a kHyphenJoin becomes a hyphen again when the document spells
// the pair with a hyphen elsewhere and never without. With neither spelling found in a
// document that reads as English, the word list decides where it can: a compound it holds
// ("co-operate"), or two words it does not hold closed ("long-run"), keep the hyphen; a closed
// word it holds ("highest") joins. Otherwise the hyphen stays when the piece before it starts
// other hyphenated words of the document ("well-" of "well-being", three letters or more) or
// the piece after it ends some ("-time" of "part-time", four letters or more), and the parts
// join when neither does. A kHyphenKept joins the parts when the document spells
// them closed and never hyphenated, and otherwise becomes a hyphen. A kHyphenUnsure reads as
// kHyphenKept in a document set ragged (`document`, the setting most of its paragraphs show),
// else as kHyphenJoin.
void resolve_hyphen_joins(std::vector<std::string*>& texts, Setting document = Setting::Unknown);

}  // namespace leafscan
