/*
 * Turns the document's Info dictionary into plain metadata values. read_metadata fetches each
 * entry and passes it through info_text_value, which settles the text encoding; the two date
 * entries then go on to parse_pdf_date. An entry that is missing or can't be decoded stays absent
 * without affecting the others. The page count and version come from the backend instead, so they
 * do not depend on the Info dictionary.
 */
#include "parser/metadata.h"

#include "parser/document_impl.h"
#include "parser/pdf_parser.h"
#include "parser/text_codec.h"

namespace leafscan {
namespace {

// Reads `width` characters at `pos` as a decimal number with an optional leading sign.
std::optional<int> read_field(std::string_view text, std::size_t pos, std::size_t width,
                              bool allow_minus) {
    // This check comes first because substr throws when the position is past the end.
    if (pos + width > text.size()) return std::nullopt;
    std::string_view f = text.substr(pos, width);
    bool negative = false;
    // The sign takes up part of the width: "-001" read with width 4 gives -1, and a lone sign with
    // no digit after it is rejected.
    if (f.front() == '+' || (allow_minus && f.front() == '-')) {
        negative = f.front() == '-';
        f.remove_prefix(1);
    }
    if (f.empty()) return std::nullopt;
    int v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

bool is_leap(std::int32_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int days_in_month(std::int32_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be in 1 to 12, since it indexes the table directly.
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::string> info_text_value(const std::optional<Operand>& entry) {
    if (!entry) return std::nullopt;
    if (const std::string* name = entry->as_name()) {
        if (!text::is_valid_utf8(*name)) return std::nullopt;
        return *name;
    }
    const std::string* bytes = entry->as_string();
    if (!bytes) return std::nullopt;
    // An empty string counts as present but empty, unlike a missing entry.
    if (bytes->empty()) return std::string();
    if (bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0xFE &&
        static_cast<unsigned char>((*bytes)[1]) == 0xFF) {
        return text::utf16_strict(text::utf16be_units(std::string_view(*bytes).substr(2)));
    }
    // UTF-8 is tried before the single-byte reading, which would turn multi-byte characters into
    // several wrong ones. A lone E9 byte is not valid UTF-8 and so becomes é.
    if (text::is_valid_utf8(*bytes)) return *bytes;
    return text::latin1_to_utf8(*bytes);
}

std::optional<PdfDateTime> parse_pdf_date(std::string_view text) {
    if (text.size() < 6 || text.substr(0, 2) != "D:") return std::nullopt;
    const auto year = read_field(text, 2, 4, true);
    if (!year) return std::nullopt;
    PdfDateTime dt;
    dt.year = *year;
    // A field that is cut off or not numeric takes its default, so "D:2024" means midnight on 1
    // January 2024. A field that reads as a number but is out of range rejects the whole date
    // below.
    const int month = read_field(text, 6, 2, false).value_or(1);
    const int day = read_field(text, 8, 2, false).value_or(1);
    const int hour = read_field(text, 10, 2, false).value_or(0);
    const int minute = read_field(text, 12, 2, false).value_or(0);
    const int second = read_field(text, 14, 2, false).value_or(0);
    if (month < 1 || month > 12) return std::nullopt;
    // Must follow the month check, because days_in_month relies on it; "D:20230229" fails here, as
    // 2023 has 28 days in February.
    if (day < 1 || day > days_in_month(dt.year, month)) return std::nullopt;
    // Upper bounds are enough, since these fields were read without allowing a minus.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    dt.month = static_cast<std::uint8_t>(month);
    dt.day = static_cast<std::uint8_t>(day);
    dt.hour = static_cast<std::uint8_t>(hour);
    dt.minute = static_cast<std::uint8_t>(minute);
    dt.second = static_cast<std::uint8_t>(second);
    return dt;
}

PdfMetadata read_metadata(const PdfParser& parser) {
    const auto& backend = parser.backend();
    detail::Document& doc = backend.document();
    PdfMetadata meta;
    meta.pdf_version = backend.version();
    try {
        QPDFObjectHandle trailer = doc.qpdf->getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (info.isIndirect() && info.isDictionary()) {
            auto text_of = [&](const char* key) -> std::optional<std::string> {
                if (!info.hasKey(key)) return std::nullopt;
                return info_text_value(detail::to_operand(info.getKey(key)));
            };
            meta.title = text_of("/Title");
            meta.author = text_of("/Author");
            meta.subject = text_of("/Subject");
            meta.keywords = text_of("/Keywords");
            meta.creator = text_of("/Creator");
            meta.producer = text_of("/Producer");
            // Date strings go through the same decoding as text, so a UTF-16 date is parsed too.
            if (auto d = text_of("/CreationDate")) meta.creation_date = parse_pdf_date(*d);
            if (auto d = text_of("/ModDate")) meta.modification_date = parse_pdf_date(*d);
        }
        QPDFObjectHandle enc = trailer.getKey("/Encrypt");
        meta.encrypted = enc.isIndirect() && enc.isDictionary();
    } catch (const std::exception&) {
        // Best effort: what could not be read stays absent.
    }
    // Placed after the block so that an exception there still leaves a page count, and so that the
    // object handles are gone before the page list is read.
    meta.page_count = static_cast<std::uint32_t>(backend.pages().size());
    doc.drain_warnings();
    return meta;
}

}  // namespace leafscan
