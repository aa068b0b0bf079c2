// Markdown emission for converted documents: run groups with bold and italic marks,
// paragraphs, headings and list items with the blank lines between blocks and the counters
// of numbered lists, and pipe tables. Each writer has a plain-text twin.
//
// Pure functions over an Output value; one Output per converted document.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovetext::markdown {

struct Run {
    std::string text;
    bool bold = false;
    bool italic = false;
};

struct ParagraphKind {
    enum class Type { Plain, Heading, ListItem };
    Type type = Type::Plain;
    std::uint8_t level = 0;  // heading 1..6, or list level
    std::string num_id;      // list items
    bool ordered = false;    // list items

    static ParagraphKind plain() { return {}; }
    static ParagraphKind heading(std::uint8_t level) { return {Type::Heading, level, {}, false}; }
    static ParagraphKind list_item(std::string num_id, std::uint8_t level, bool ordered) {
        return {Type::ListItem, level, std::move(num_id), ordered};
    }
};

// Everything written for one document so far.
struct Output {
    std::string markdown;
    std::string plain;
    std::optional<std::string> title;
    // Item counters by (numbering id, level); never reset within a document.
    std::map<std::pair<std::string, std::uint8_t>, std::uint64_t> counters;
    // Content column width of the latest item at each level of the list being written;
    // a nested item is indented to its parent's content column. Emptied by any other block.
    std::vector<std::size_t> list_columns;
};

// Groups runs of equal formatting; formatted groups are trimmed and wrapped in "*", "**"
// or "***" with the trimmed white space kept outside; a formatted group of white space only
// is dropped. No character is escaped.
std::string render_runs(const std::vector<Run>& runs);
std::string runs_plain_text(const std::vector<Run>& runs);

// Writes one paragraph of the given kind (trimmed; nothing when empty).
void emit_paragraph(const ParagraphKind& kind, std::string_view md, std::string_view pt,
                    Output& out, bool previous_was_list_item);

// A block other than a paragraph (a table) was written: the open list ends.
void end_list(Output& out);

std::string escape_table_cell(std::string_view cell);
// Header line, separator, then each body row padded or cut to the header's width.
std::string render_markdown_table(const std::vector<std::string>& header,
                                  const std::vector<std::vector<std::string>>& rows);
std::string render_plain_table(const std::vector<std::string>& header,
                               const std::vector<std::vector<std::string>>& rows);

}  // namespace dovetext::markdown
