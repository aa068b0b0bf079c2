/*
 * Builds the message text for a PdfError from its kind. Some kinds have a fixed sentence and drop
 * m_detail, the page kind formats two numbers, and the others put a prefix before m_detail or
 * return it bare.
 */
#include "leafscan/error.h"

namespace leafscan {

std::string PdfError::display() const {
    switch (m_kind) {
        case Kind::Io:
            return "I/O error: " + m_detail;
        case Kind::UnknownFormat:
            return "Unknown file format: not a valid PDF";
        case Kind::UnsupportedVersion:
            return "Unsupported PDF version: " + m_detail;
        case Kind::Parse:
            return "PDF parsing error: " + m_detail;
        case Kind::Encrypted:
            return "Document is encrypted";
        case Kind::InvalidPassword:
            return "Invalid password";
        case Kind::CorruptedStructure:
            return "Corrupted PDF structure: " + m_detail;
        case Kind::MissingObject:
            return "Missing required object: " + m_detail;
        case Kind::FontDecoding:
            return "Font decoding error: " + m_detail;
        case Kind::ImageExtraction:
            return "Image extraction error: " + m_detail;
        case Kind::Rendering:
            return "Rendering error: " + m_detail;
        case Kind::TextExtraction:
            return "Text extraction error: " + m_detail;
        case Kind::PageOutOfRange:
            // The one case that reads m_page and m_page_count: 12 and 10 give "Page 12 is out of
            // range (document has 10 pages)".
            return "Page " + std::to_string(m_page) + " is out of range (document has " +
                   std::to_string(m_page_count) + " pages)";
        case Kind::InvalidPageRange:
            return "Invalid page range: " + m_detail;
        case Kind::ResourceNotFound:
            return "Resource not found: " + m_detail;
        case Kind::Encoding:
            return "Encoding error: " + m_detail;
        case Kind::Other:
            return m_detail;
        case Kind::Cancelled:
            return "Conversion cancelled";
    }
    // Reached only when m_kind holds a value outside the cases above. As the switch has no default
    // label, compilers that check enum switches can point out a new kind that lacks a message.
    return m_detail;
}

}  // namespace leafscan
