// detail::Document: the loaded qpdf document behind ObjectModelBackend, with the bytes it reads
// from and the backend's caches. Single-threaded; caches change through const access.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/backend.h"
#include "parser/font_decoder.h"
#include "parser/font_metrics.h"
#include "parser/qpdf_access.h"
#include "parser/to_unicode.h"

namespace leafscan::detail {

struct Document {
    // qpdf reads from this buffer for as long as it lives: declared before `qpdf`.
    std::string bytes;
    std::unique_ptr<QPDF> qpdf;
    std::string version;

    // Page number to page object, filled on first use.
    mutable std::optional<std::map<std::uint32_t, ObjectRef>> page_map;
    // Page object to its first page number, filled on first use.
    mutable std::optional<std::map<ObjectRef, std::uint32_t>> page_numbers;
    // Own ToUnicode maps by font object; nullptr marks a font without a usable map.
    mutable std::map<ObjectRef, std::shared_ptr<const ToUnicodeMap>> to_unicode_cache;

    // First-stage decoders of the page last asked about, by font resource name.
    struct PageFonts {
        ObjectRef page;
        bool readable = false;
        std::map<std::string, QPDFObjectHandle> fonts;
        std::map<std::string, std::shared_ptr<const FontDecoder>> decoders;
        std::map<std::string, std::shared_ptr<const FontMetrics>> metrics;
    };
    mutable std::optional<PageFonts> stage1_page;
    // First-stage decoders of indirect font dictionaries, shared across pages.
    mutable std::map<QPDFObjGen, std::shared_ptr<const FontDecoder>> font_decoders;
    // Metrics of indirect font dictionaries, shared across pages.
    mutable std::map<QPDFObjGen, std::shared_ptr<const FontMetrics>> font_metrics;

    // The page's font cache, read on first use.
    PageFonts& page_fonts_of(ObjectRef page) const;

    mutable std::size_t warnings_logged = 0;

    // Moves qpdf's collected warnings to the debug log (capped), so that they never pile up.
    void drain_warnings() const;

    // qpdf keeps every object it has parsed until it closes, and resolving one object parses
    // its whole object stream. Counts one page read; every batch of pages (see limits.h) the
    // document reopens over the same bytes, which drops those objects. Object numbers stay
    // valid, and the caches above keep only what holds no qpdf handle. No handle may be
    // kept across this call. True when the document reopened.
    bool page_done();
    // Set when the walk of the page tree made an object of its own (a direct page): the
    // document then never reopens, since that object would be lost.
    bool pinned = false;
    std::size_t pages_since_open = 0;
    // What a reopening reads again: the cross-reference entries, and the kids of the page
    // tree branches above a page (its inherited entries lead through them).
    std::size_t object_count = 0;
    std::size_t branch_kids = 0;
};

// Makes `doc.qpdf` a fresh reader over `doc.bytes`. Throws qpdf's exceptions.
void open_qpdf(Document& doc);

// The reader's page-fonts operation: resource name to font dictionary, from the page's own
// Resources and every indirect Resources up the /Parent chain, nearest first, first name wins.
std::map<std::string, QPDFObjectHandle> reader_page_fonts(QPDFObjectHandle page);

}  // namespace leafscan::detail
