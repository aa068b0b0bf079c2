/*
 * Builds Markdown and a parallel plain text from runs, paragraphs and table cells. render_runs()
 * and runs_plain_text() make the two strings that emit_paragraph() trims and appends to an Output,
 * updating the list state that later calls read. Item numbers and indents therefore depend on the
 * order of calls. The table functions return their text and do not touch an Output, so their
 * caller also has to call end_list().
 */
#include "markdown/emitter.h"

#include "converter/ooxml_utils.h"

namespace dovetext::markdown {

using ooxml::trim;
using ooxml::trim_end;
using ooxml::trim_start;

std::string render_runs(const std::vector<Run>& runs) {
    std::string out;
    std::string group;
    std::size_t i = 0;
    while (i < runs.size()) {
        const bool bold = runs[i].bold;
        const bool italic = runs[i].italic;
        group.clear();
        // Neighbours of equal formatting are joined first: bold "a" and bold "b" give "**ab**",
        // where marking them one by one would give "**a****b**".
        while (i < runs.size() && runs[i].bold == bold && runs[i].italic == italic) {
            group += runs[i].text;
            ++i;
        }
        if (!bold && !italic) {
            out += group;
            continue;
        }
        std::string_view core = trim(group);
        if (core.empty()) continue;
        // Markdown does not take "** x **" as emphasis, so the marks must touch the text: " x " in
        // bold becomes " **x** ".
        std::string_view lead =
            std::string_view(group).substr(0, group.size() - trim_start(group).size());
        std::string_view tail = std::string_view(group).substr(trim_end(group).size());
        const char* mark = bold && italic ? "***" : bold ? "**" : "*";
        out.append(lead).append(mark).append(core).append(mark).append(tail);
    }
    return out;
}

std::string runs_plain_text(const std::vector<Run>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.text;
    return out;
}

void end_list(Output& out) {
    // The counters stay, so a numbered list that goes on after a paragraph continues with the next
    // number.
    out.list_columns.clear();
}

void emit_paragraph(const ParagraphKind& kind, std::string_view md_in, std::string_view pt_in,
                    Output& out, bool previous_was_list_item) {
    std::string_view md = trim(md_in);
    std::string_view pt = trim(pt_in);
    // The Markdown text alone decides. An empty paragraph returns before end_list(), so the list
    // around it stays open.
    if (md.empty()) return;
    switch (kind.type) {
        case ParagraphKind::Type::Plain:
            // A list item ends in one line feed. The second one makes a blank line, without which
            // Markdown would read this text as part of the item.
            if (previous_was_list_item) {
                out.markdown += '\n';
                out.plain += '\n';
            }
            out.markdown.append(md).append("\n\n");
            out.plain.append(pt).append("\n\n");
            end_list(out);
            return;
        case ParagraphKind::Type::Heading:
            if (previous_was_list_item) {
                out.markdown += '\n';
                out.plain += '\n';
            }
            out.markdown.append(kind.level, '#').append(" ").append(md).append("\n\n");
            out.plain.append(pt).append("\n\n");
            // The first non-empty level 1 heading gives the title, without formatting marks.
            if (kind.level == 1 && !out.title) out.title = std::string(pt);
            end_list(out);
            return;
        case ParagraphKind::Type::ListItem:
            break;
    }
    const std::size_t level = kind.level;
    std::size_t indent = 0;
    // Adds up the marker widths of the levels above: under "10. " a child is indented by 4, under
    // "- " by 2. A level with no item yet counts as 2.
    for (std::size_t l = 0; l < level; ++l)
        indent += l < out.list_columns.size() ? out.list_columns[l] : 2;
    std::string marker;
    if (kind.ordered) {
        // A new key starts at zero, so the first item gets 1.
        auto& counter = out.counters[{kind.num_id, kind.level}];
        ++counter;
        marker = std::to_string(counter) + ". ";
    } else {
        marker = "- ";
    }
    // Cuts off the widths of deeper levels, which belonged to an earlier branch of the list, and
    // fills skipped levels with 2. This has to follow the indent computation, which reads the old
    // widths.
    out.list_columns.resize(level + 1, 2);
    out.list_columns[level] = marker.size();
    out.markdown.append(indent, ' ').append(marker).append(md).append("\n");
    out.plain.append(level * 2, ' ').append(pt).append("\n");
}

std::string escape_table_cell(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        char c = cell[i];
        // Backslashes are doubled as well, so that one standing before a '|' cannot undo the
        // escape: a\|b becomes a\\\|b.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '|') {
            out += "\\|";
        } else if (c == '\r') {
            // A CR LF pair gives one <br>; a CR on its own is dropped.
            if (i + 1 < cell.size() && cell[i + 1] == '\n') {
                out += "<br>";
                ++i;
            }
        } else if (c == '\n') {
            out += "<br>";
        } else {
            out += c;
        }
    }
    return out;
}

std::string render_markdown_table(const std::vector<std::string>& header,
                                  const std::vector<std::vector<std::string>>& rows) {
    const std::size_t n = header.size();
    if (n == 0) return {};
    std::string out = "|";
    for (const auto& cell : header) out.append(" ").append(escape_table_cell(cell)).append(" |");
    out += "\n|";
    for (std::size_t i = 0; i < n; ++i) out += "---|";
    out += "\n";
    for (const auto& row : rows) {
        out += "|";
        for (std::size_t i = 0; i < n; ++i) {
            out += " ";
            // A missing cell still gets its spaces and bar, so short rows keep the column count;
            // cells beyond the header are not written.
            if (i < row.size()) out += escape_table_cell(row[i]);
            out += " |";
        }
        out += "\n";
    }
    return out;
}

std::string render_plain_table(const std::vector<std::string>& header,
                               const std::vector<std::vector<std::string>>& rows) {
    const std::size_t n = header.size();
    if (n == 0) return {};
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += '\t';
        out += header[i];
    }
    out += '\n';
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < n; ++i) {
            // The tab is written even when the cell is missing, which keeps columns aligned. Cell
            // text goes in unescaped.
            if (i) out += '\t';
            if (i < row.size()) out += row[i];
        }
        out += '\n';
    }
    return out;
}

}  // namespace dovetext::markdown
