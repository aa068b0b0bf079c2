// The conversion entry, the error and warning displays, and the log hook.
#include "dovetext/convert.h"

#include <array>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "converter/log_internal.h"
#include "converter/ooxml_utils.h"
#include "dovetext/docx.h"
#include "dovetext/log.h"

namespace dovetext {

std::string_view to_string(WarningCode code) {
    switch (code) {
        case WarningCode::SkippedElement:
            return "SkippedElement";
        case WarningCode::UnsupportedFeature:
            return "UnsupportedFeature";
        case WarningCode::ResourceLimitReached:
            return "ResourceLimitReached";
        case WarningCode::MalformedXml:
            return "MalformedXml";
    }
    // Reached when the value matches none of the cases above, for example an integer cast to the
    // enum.
    return "SkippedElement";
}

// Both numbers stay as integers in the error and become text when display() is called.
ConvertError ConvertError::input_too_large(std::uint64_t size, std::uint64_t limit) {
    ConvertError e(Kind::InputTooLarge);
    e.m_size = size;
    e.m_limit = limit;
    return e;
}

// The inner text goes into m_detail, which display() leaves out for this kind; a caller that wants
// the cause has to read the detail itself.
ConvertError ConvertError::zip(std::string inner) {
    ConvertError e(Kind::Zip);
    e.m_detail = std::move(inner);
    return e;
}

ConvertError ConvertError::io(std::string inner) {
    ConvertError e(Kind::Io);
    e.m_detail = std::move(inner);
    return e;
}

ConvertError ConvertError::malformed_document(std::string detail) {
    ConvertError e(Kind::MalformedDocument);
    e.m_detail = std::move(detail);
    return e;
}

ConvertError ConvertError::cancelled() {
    return ConvertError(Kind::Cancelled);
}

// Zip and Io give a fixed sentence without m_detail, while MalformedDocument appends it: a detail
// of "out of memory" reads "malformed document: out of memory".
std::string ConvertError::display() const {
    switch (m_kind) {
        case Kind::InputTooLarge:
            return "input too large: " + std::to_string(m_size) + " bytes exceeds limit of " +
                   std::to_string(m_limit) + " bytes";
        case Kind::Zip:
            return "failed to read ZIP archive";
        case Kind::Io:
            return "I/O error";
        case Kind::MalformedDocument:
            return "malformed document: " + m_detail;
        case Kind::Cancelled:
            return "conversion cancelled";
    }
    return "I/O error";
}

namespace {

// Takes the name after convert_bytes has trimmed and lowercased it. The converters are function
// statics, so the returned pointer stays valid after the call; nullptr means that no converter
// accepts the name.
const DocumentConverter* converter_for(std::string_view format) {
    static const DocxConverter docx;
    static const std::array<const DocumentConverter*, 1> all{&docx};
    for (const DocumentConverter* c : all)
        if (c->supports_extension(format)) return c;
    return nullptr;
}

}  // namespace

Result<ConversionResult> convert_bytes(std::string_view bytes, std::string_view format,
                                       const ConvertOptions& options) {
    // White space goes first, then every leading dot, so " .DOCX " ends up as "docx". White space
    // that follows a dot stays in the name.
    std::string_view trimmed = ooxml::trim(format);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    const std::string name = ooxml::ascii_lower(trimmed);

    // Tested before the format, so oversized input in an unknown format reports its size. Input of
    // exactly the limit passes.
    if (bytes.size() > options.max_input_bytes)
        return ConvertError::input_too_large(bytes.size(), options.max_input_bytes);
    const DocumentConverter* converter = converter_for(name);
    if (!converter) return ConvertError::malformed_document("unsupported format '" + name + "'");
    // Turns exceptions from the converter into error results. bad_alloc derives from
    // std::exception, so its handler has to come first to be reached.
    try {
        return converter->convert(bytes, options);
    } catch (const std::bad_alloc&) {
        detail::log(log::Level::Warn, "conversion ran out of memory");
        return ConvertError::malformed_document("out of memory");
    } catch (const std::exception& e) {
        detail::log(log::Level::Warn, std::string("conversion failed unexpectedly: ") + e.what());
        return ConvertError::malformed_document("unexpected failure");
    }
}

}  // namespace dovetext
