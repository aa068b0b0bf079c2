// PdfError: the one error type of the PDF converter. Every fallible operation returns its
// value or one PdfError; display() gives the fixed English text shown to the user.
// Plain value type; copyable; no allocation beyond its detail text.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace leafscan {

class PdfError {
  public:
    enum class Kind {
        Io,
        UnknownFormat,
        UnsupportedVersion,
        Parse,
        Encrypted,
        InvalidPassword,
        CorruptedStructure,
        MissingObject,
        FontDecoding,
        ImageExtraction,
        Rendering,
        TextExtraction,
        PageOutOfRange,
        InvalidPageRange,
        ResourceNotFound,
        Encoding,
        Other,
        Cancelled,
    };

    static PdfError io(std::string system_text) { return {Kind::Io, std::move(system_text)}; }
    static PdfError io(const std::error_code& ec) { return {Kind::Io, ec.message()}; }
    static PdfError unknown_format() { return {Kind::UnknownFormat, {}}; }
    static PdfError unsupported_version(std::string v) {
        return {Kind::UnsupportedVersion, std::move(v)};
    }
    static PdfError parse(std::string text) { return {Kind::Parse, std::move(text)}; }
    static PdfError encrypted() { return {Kind::Encrypted, {}}; }
    static PdfError invalid_password() { return {Kind::InvalidPassword, {}}; }
    static PdfError corrupted_structure(std::string t) {
        return {Kind::CorruptedStructure, std::move(t)};
    }
    static PdfError missing_object(std::string t) { return {Kind::MissingObject, std::move(t)}; }
    static PdfError font_decoding(std::string t) { return {Kind::FontDecoding, std::move(t)}; }
    static PdfError image_extraction(std::string t) {
        return {Kind::ImageExtraction, std::move(t)};
    }
    static PdfError rendering(std::string t) { return {Kind::Rendering, std::move(t)}; }
    static PdfError text_extraction(std::string t) { return {Kind::TextExtraction, std::move(t)}; }
    static PdfError page_out_of_range(std::uint32_t page, std::uint32_t page_count) {
        PdfError e{Kind::PageOutOfRange, {}};
        e.m_page = page;
        e.m_page_count = page_count;
        return e;
    }
    static PdfError invalid_page_range(std::string t) {
        return {Kind::InvalidPageRange, std::move(t)};
    }
    static PdfError resource_not_found(std::string t) {
        return {Kind::ResourceNotFound, std::move(t)};
    }
    static PdfError encoding(std::string t) { return {Kind::Encoding, std::move(t)}; }
    static PdfError other(std::string t) { return {Kind::Other, std::move(t)}; }
    static PdfError cancelled() { return {Kind::Cancelled, {}}; }

    Kind kind() const { return m_kind; }
    // The carried text (empty for variants that carry none or carry page numbers).
    const std::string& detail() const { return m_detail; }
    std::uint32_t page() const { return m_page; }
    std::uint32_t page_count() const { return m_page_count; }

    // The display text, placeholders filled with the carried values.
    std::string display() const;

    bool operator==(const PdfError&) const = default;

  private:
    PdfError(Kind kind, std::string detail) : m_kind(kind), m_detail(std::move(detail)) {}

    Kind m_kind;
    std::string m_detail;
    std::uint32_t m_page = 0;
    std::uint32_t m_page_count = 0;
};

}  // namespace leafscan
