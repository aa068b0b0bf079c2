// The document model: what the parse builds from a PDF file and the Markdown renderer reads.
// Plain data owned top-down by PdfDocument; nothing changes it after the parse returns.
// Texts are UTF-8; byte payloads are raw bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace leafscan {

// A calendar date and time of day without time zone, whole seconds.
struct PdfDateTime {
    std::int32_t year = 0;
    std::uint8_t month = 1;  // 1..12
    std::uint8_t day = 1;    // 1..31, valid for the month
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    bool operator==(const PdfDateTime&) const = default;
};

struct PdfMetadata {
    std::string pdf_version;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::optional<std::string> keywords;
    std::optional<std::string> creator;
    std::optional<std::string> producer;
    std::optional<PdfDateTime> creation_date;
    std::optional<PdfDateTime> modification_date;
    std::uint32_t page_count = 0;
    bool encrypted = false;
    bool operator==(const PdfMetadata&) const = default;
};

enum class NumberStyle { Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

struct ListInfo {
    std::optional<std::uint32_t> number;  // absent counts as 1
    bool unordered = false;
    NumberStyle style = NumberStyle::Decimal;
    std::uint8_t depth = 0;
    bool operator==(const ListInfo&) const = default;
};

struct TextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool superscript = false;
    bool subscript = false;
    bool operator==(const TextRun&) const = default;
};

struct LineBreakRun {
    bool operator==(const LineBreakRun&) const = default;
};

struct LinkRun {
    std::string text;
    std::string url;
    std::optional<std::string> title;
    bool operator==(const LinkRun&) const = default;
};

struct ImageRun {
    std::string src;
    std::optional<std::string> alt;
    bool operator==(const ImageRun&) const = default;
};

using InlineRun = std::variant<TextRun, LineBreakRun, LinkRun, ImageRun>;

struct TextBlock {
    std::vector<InlineRun> runs;
    std::optional<ListInfo> list;
    std::optional<std::uint8_t> heading_level;  // 1 (top) .. 6
    bool operator==(const TextBlock&) const = default;
};

enum class CellAlignment { Left, Center, Right, Justify };

struct Cell {
    std::vector<TextBlock> content;
    CellAlignment alignment = CellAlignment::Left;
    std::uint8_t rowspan = 1;
    std::uint8_t colspan = 1;
    bool operator==(const Cell&) const = default;
};

struct Row {
    std::vector<Cell> cells;
    bool operator==(const Row&) const = default;
};

struct Table {
    std::vector<Row> rows;
    std::uint8_t header_rows = 0;
    bool operator==(const Table&) const = default;
};

struct ImageBlock {
    std::optional<std::string> alt;
    std::string src;
    bool operator==(const ImageBlock&) const = default;
};

struct PageBreakBlock {
    bool operator==(const PageBreakBlock&) const = default;
};
struct SpacerBlock {
    bool operator==(const SpacerBlock&) const = default;
};
struct RawBlock {
    std::string text;
    bool operator==(const RawBlock&) const = default;
};

// One element of a page: Text, Table, Image, PageBreak, Spacer or Raw.
using Block = std::variant<TextBlock, Table, ImageBlock, PageBreakBlock, SpacerBlock, RawBlock>;

struct PdfPage {
    std::vector<Block> blocks;  // reading order
    std::uint32_t number = 0;   // from 1
    float width = 612.0f;
    float height = 792.0f;
    std::vector<float> heading_sizes;  // font size of each heading block, in order
    // Paragraphs whose own lines show them justified or ragged.
    std::uint32_t justified_paragraphs = 0;
    std::uint32_t ragged_paragraphs = 0;
    bool operator==(const PdfPage&) const = default;
};

struct OutlineItem {
    std::string title;
    std::vector<OutlineItem> children;
    std::optional<std::uint32_t> page;
    std::uint8_t depth = 0;
    bool operator==(const OutlineItem&) const = default;
};

struct ExtractedImage {
    std::vector<std::uint8_t> data;
    std::string mime_type;  // "image/jpeg", "image/jp2" or "application/octet-stream"
    std::optional<std::string> colour_space;
    std::optional<std::uint32_t> width;  // width and height: both present or both absent
    std::optional<std::uint32_t> height;
    std::optional<std::uint8_t> bits_per_component;
    bool operator==(const ExtractedImage&) const = default;
};

struct PdfDocument {
    PdfMetadata metadata;
    std::vector<PdfPage> pages;  // ascending page number
    std::optional<std::vector<OutlineItem>> outline;
    std::unordered_map<std::string, ExtractedImage> images;  // id "page{n}_{name}"
};

// One unstyled Text run holding `text`; no list, no heading level.
TextBlock new_paragraph_block(std::string text);
// As new_paragraph_block, with heading_level = level (callers pass 1..6).
TextBlock new_heading_block(std::string text, std::uint8_t level);

}  // namespace leafscan
