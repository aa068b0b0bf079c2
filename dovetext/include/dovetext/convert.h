// dovetext: document-to-Markdown conversion records and the conversion entry.
//
// Contract: `convert_bytes` works on bytes held by the caller, touches no file and keeps no
// state between calls; it is safe to call from several threads at once. It never throws:
// every failure comes back as a ConvertError value. Damaged parts of a document are
// recovered where possible and reported as capped warnings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "leaf/result.h"

namespace dovetext {

struct ConvertOptions {
    std::uint64_t max_total_image_bytes = 50ull * 1024 * 1024;
    std::uint64_t max_input_bytes = 100ull * 1024 * 1024;
    std::uint64_t max_uncompressed_zip_bytes = 500ull * 1024 * 1024;
    bool extract_images = false;
    bool strict = false;
    // Polled between body elements and pictures; true ends the conversion with Cancelled.
    std::function<bool()> cancelled;
};

// MalformedXml: the document's XML is damaged (a mismatched end tag, a bare "<", nesting
// past the reader's cap); reading stopped there and the result holds what came before.
// Its location is "<part>:<line>:<column>" of the damage.
enum class WarningCode { SkippedElement, UnsupportedFeature, ResourceLimitReached, MalformedXml };

// The code's name, e.g. "SkippedElement".
std::string_view to_string(WarningCode code);

struct ConversionWarning {
    WarningCode code = WarningCode::SkippedElement;
    std::string message;
    std::optional<std::string> location;  // the relationship id the warning is about
};

struct ExtractedImage {
    std::string name;
    std::string bytes;
};

struct ConversionResult {
    std::string markdown;
    std::string plain_text;
    std::vector<ExtractedImage> images;
    std::vector<ConversionWarning> warnings;
    std::optional<std::string> title;
};

// The converter's error. Inner errors (archive reader codes, read failures) are kept for
// diagnostics but are not part of the display text.
class ConvertError {
  public:
    enum class Kind { InputTooLarge, Zip, Io, MalformedDocument, Cancelled };

    static ConvertError input_too_large(std::uint64_t size, std::uint64_t limit);
    static ConvertError zip(std::string inner);
    static ConvertError io(std::string inner);
    static ConvertError malformed_document(std::string detail);
    static ConvertError cancelled();

    Kind kind() const { return m_kind; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t limit() const { return m_limit; }
    // The inner error (archive reader's or read failure's text) or the malformed detail.
    const std::string& detail() const { return m_detail; }

    // "input too large: {} bytes exceeds limit of {} bytes", "failed to read ZIP archive",
    // "I/O error", "malformed document: {}" or "conversion cancelled".
    std::string display() const;

  private:
    explicit ConvertError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    std::uint64_t m_size = 0;
    std::uint64_t m_limit = 0;
    std::string m_detail;
};

// A value or a ConvertError: the leaf library's Result, also built from a bare ConvertError.
template <class T>
class Result : public leaf::Result<T, ConvertError> {
  public:
    using leaf::Result<T, ConvertError>::Result;
    Result(ConvertError error)  // NOLINT: implicit
        : leaf::Result<T, ConvertError>(leaf::Err<ConvertError>{std::move(error)}) {}
};

// One converter object: stateless, answers for the extensions it handles.
class DocumentConverter {
  public:
    virtual ~DocumentConverter() = default;
    virtual std::string_view name() const = 0;
    virtual bool supports_extension(std::string_view extension) const = 0;
    virtual Result<ConversionResult> convert(std::string_view bytes,
                                             const ConvertOptions& options) const = 0;
};

// The entry: trims the format name, strips leading dots, lower-cases it (ASCII), checks
// `max_input_bytes` and runs the converter that supports the format. An unknown format is
// a MalformedDocument error ("unsupported format '{}'").
Result<ConversionResult> convert_bytes(std::string_view bytes, std::string_view format,
                                       const ConvertOptions& options);

}  // namespace dovetext
