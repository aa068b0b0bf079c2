// Opening a PDF: pdf_parser_open loads the bytes with the object-model reader (libqpdf) and
// gives a PdfParser that owns a copy of the bytes, the loaded document and the options.
//
// Ownership: the caller may drop its bytes once pdf_parser_open returns.
// Threading: a PdfParser and its backend are used from one thread at a time.
// Errors: opening fails with Encrypted (the reader cannot decrypt), Io, or Parse carrying the
// reader's message. No exception leaves the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "leafscan/error.h"
#include "leafscan/options.h"
#include "leafscan/result.h"
#include "model/backend.h"

namespace leafscan {

namespace detail {
struct Document;  // the loaded document and its caches (qpdf stays behind this)
}

// The PdfBackend over the loaded document.
class ObjectModelBackend final : public PdfBackend {
  public:
    explicit ObjectModelBackend(std::unique_ptr<detail::Document> doc);
    ~ObjectModelBackend() override;
    ObjectModelBackend(ObjectModelBackend&&) noexcept;
    ObjectModelBackend& operator=(ObjectModelBackend&&) noexcept;

    const std::map<std::uint32_t, ObjectRef>& pages() const override;
    // Calls `fn` with each page number and page in tree order. Where pages() was not read yet,
    // reads the page tree as it goes (pages() then holds the pages visited so far), so that
    // each batch of parsed objects serves the walk and `fn` at once. Exceptions of `fn`
    // propagate; an unreadable page tree leaves pages() empty.
    void visit_pages(const std::function<void(std::uint32_t, ObjectRef)>& fn) const;
    Result<std::vector<PageFont>, PdfError> page_fonts(ObjectRef page) const override;
    Result<std::string, PdfError> page_content(ObjectRef page) const override;
    Result<std::vector<ContentOperation>, PdfError> content_operations(
        const std::string& content) const override;
    std::string decode_text(ObjectRef page, const std::string& font_resource_name,
                            const std::string& bytes) const override;
    std::vector<ShownGlyph> show_text(ObjectRef page, const std::string& font_resource_name,
                                      const std::string& bytes, float& space_width) const override;
    std::unique_ptr<const GlyphSource> fonts_read_ahead(ObjectRef page) const override;

    // The text after "%PDF-" on the header line.
    const std::string& version() const;
    // An entry of the page's own dictionary (nothing inherited), converted as a content
    // operand would be (references become Other). nullopt: no such page or entry.
    std::optional<Operand> page_entry(ObjectRef page, std::string_view key) const;

    detail::Document& document() const { return *m_doc; }

  private:
    std::unique_ptr<detail::Document> m_doc;
};

class PdfParser {
  public:
    PdfParser(ObjectModelBackend backend, PdfOptions options)
        : m_backend(std::move(backend)), m_options(std::move(options)) {}

    const ObjectModelBackend& backend() const { return m_backend; }
    const PdfOptions& options() const { return m_options; }

  private:
    ObjectModelBackend m_backend;
    PdfOptions m_options;
};

Result<PdfParser, PdfError> pdf_parser_open(std::string_view bytes, PdfOptions options);
inline Result<PdfParser, PdfError> pdf_parser_open(std::span<const std::uint8_t> bytes,
                                                   PdfOptions options) {
    return pdf_parser_open(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        std::move(options));
}

}  // namespace leafscan
