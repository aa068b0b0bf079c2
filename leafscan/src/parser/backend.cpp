/*
 * Reads pages, fonts, content and text from a PDF through qpdf. Text passes through up to three
 * stages: the font's decoder, then our own reading of its ToUnicode map, then the raw bytes; glyph
 * widths come from separate metrics. The Document behind the backend holds the shared state: the
 * page map, the fonts of the latest page and caches keyed by font object. page_done may replace
 * the qpdf reader between pages, so handles must not be kept across it, while an ObjectRef can be
 * looked up again. Exceptions from qpdf are logged or become an error or an empty answer.
 */
#include "parser/pdf_parser.h"

#include <algorithm>
#include <exception>
#include <set>

#include "log_internal.h"
#include "parser/content_tokenizer.h"
#include "parser/document_impl.h"
#include "parser/limits.h"
#include "parser/page_tree.h"
#include "parser/text_codec.h"

namespace leafscan {
namespace detail {
namespace {

using log::detail::kPdfParser;

// Counted over the life of a Document, not per page or per call to drain_warnings.
constexpr std::size_t kMaxLoggedWarnings = 200;

// "/" + name, written out to dodge a false -Wrestrict of GCC 12 on operator+.
std::string slash_name(std::string_view name) {
    std::string key;
    key.reserve(name.size() + 1);
    key.push_back('/');
    key.append(name);
    return key;
}

std::string describe(ObjectRef ref) {
    return std::to_string(ref.number) + " " + std::to_string(ref.generation) + " R";
}

// Adds the fonts of one Resources dictionary; earlier names win.
void collect_fonts(QPDFObjectHandle resources, std::map<std::string, QPDFObjectHandle>& fonts) {
    QPDFObjectHandle font_dict = resources.getKey("/Font");
    if (!font_dict.isDictionary()) return;
    for (const auto& key : font_dict.getKeys()) {
        QPDFObjectHandle font = font_dict.getKey(key);
        // emplace leaves a name that is already present untouched, so the order of calls sets the
        // priority. Dropping the first character turns "/F1" into "F1", the form in which content
        // names fonts.
        if (font.isDictionary()) fonts.emplace(key.substr(1), font);
    }
}

std::string base_font_of(QPDFObjectHandle font) {
    QPDFObjectHandle base = font.getKey("/BaseFont");
    // A /BaseFont given by reference yields "Unknown" even if it resolves to a name.
    if (!base.isIndirect() && base.isName()) return text::utf8_lossy(name_bytes(base));
    return "Unknown";
}

// The next ancestor through an indirect /Parent, or nullopt; guards against cycles.
std::optional<QPDFObjectHandle> parent_of(QPDFObjectHandle node, std::set<QPDFObjGen>& visited) {
    QPDFObjectHandle parent = node.getKey("/Parent");
    if (!parent.isIndirect()) return std::nullopt;
    // The set belongs to the caller and lives through the whole walk. Callers put an indirect page
    // in it first, so a /Parent leading back to the page ends the walk, and that page counts
    // towards the depth limit.
    if (!visited.insert(parent.getObjGen()).second || visited.size() > kMaxParentDepth) {
        return std::nullopt;
    }
    return parent;
}

// Step 3 of page_fonts: ancestors whose Resources are direct, fonts given by reference.
std::vector<PageFont> fonts_from_ancestors(QPDFObjectHandle page) {
    std::set<QPDFObjGen> visited;
    if (page.isIndirect()) visited.insert(page.getObjGen());
    auto node = parent_of(page, visited);
    while (node) {
        if (!node->isDictionary()) return {};
        // Starts afresh at each ancestor: fonts of different levels are not merged, and the
        // nearest level that yields at least one ends the walk.
        std::vector<PageFont> found;
        QPDFObjectHandle resources = node->getKey("/Resources");
        QPDFObjectHandle font_dict =
            resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull();
        if (font_dict.isDictionary()) {
            // getDictAsMap keeps entries that resolve to null (references to missing objects).
            for (auto& [key, font] : font_dict.getDictAsMap()) {
                if (!font.isIndirect()) continue;
                if (font.isNull()) {  // reference to a missing object
                    // One dangling reference discards the whole dictionary, including fonts found
                    // before it. With nothing found, the walk then goes on to the next ancestor.
                    found.clear();
                    break;
                }
                if (!font.isDictionary()) continue;
                found.push_back(PageFont{key.substr(1), base_font_of(font)});
            }
        }
        if (!found.empty()) return found;
        node = parent_of(*node, visited);
    }
    return {};
}

// Calls `fn` with the Font dictionary of the page's Resources, then with each ancestor's
// (inherited resources, direct or indirect), until it answers true.
template <class Fn>
void visit_font_dicts(QPDFObjectHandle page, const Fn& fn) {
    std::set<QPDFObjGen> visited;
    if (page.isIndirect()) visited.insert(page.getObjGen());
    // The walk begins at the page itself, and a node that is not a dictionary ends it quietly.
    std::optional<QPDFObjectHandle> node = page;
    while (node && node->isDictionary()) {
        QPDFObjectHandle resources = node->getKey("/Resources");
        if (resources.isDictionary()) {
            QPDFObjectHandle font_dict = resources.getKey("/Font");
            if (font_dict.isDictionary() && fn(font_dict)) return;
        }
        node = parent_of(*node, visited);
    }
}

// Stage 2: the font's object through the page's Resources, then its ancestors'.
std::optional<ObjectRef> font_ref_for(QPDFObjectHandle page, const std::string& name) {
    const std::string key = slash_name(name);
    std::optional<ObjectRef> found;
    visit_font_dicts(page, [&](QPDFObjectHandle font_dict) {
        QPDFObjectHandle font = font_dict.getKey(key);
        // A direct font under this name has no object number, so it does not end the search: an
        // ancestor may still supply a reference. font_dict_for differs, as it stops at the first
        // dictionary that has the key.
        if (font.isIndirect()) found = to_ref(font.getObjGen());
        return found.has_value();
    });
    return found;
}

// The font dictionary a page's content names, through the page's Resources and then its
// ancestors' (inherited resources), direct or indirect.
std::optional<QPDFObjectHandle> font_dict_for(QPDFObjectHandle page, const std::string& name) {
    const std::string key = slash_name(name);
    std::optional<QPDFObjectHandle> found;
    visit_font_dicts(page, [&](QPDFObjectHandle font_dict) {
        if (!font_dict.hasKey(key)) return false;
        QPDFObjectHandle font = font_dict.getKey(key);
        if (font.isDictionary()) found = font;
        // Ends the walk even when the value is no dictionary: the nearest entry hides those of the
        // ancestors, and the result is then nullopt.
        return true;
    });
    return found;
}

// The font resource names a page's content can reach: those of font_dict_for. Throws
// qpdf's exceptions.
std::set<std::string> reachable_font_names(QPDFObjectHandle page) {
    std::set<std::string> names;
    visit_font_dicts(page, [&](QPDFObjectHandle font_dict) {
        for (const auto& key : font_dict.getKeys()) names.insert(key.substr(1));
        // Answering false carries the walk through all levels, and the set folds names that
        // several levels share.
        return false;
    });
    return names;
}

// Returns null whenever there is no usable map: no font dictionary, no stream, a failed read or a
// map without entries. The caller caches that null as well, so such a font is not parsed again for
// each string.
std::shared_ptr<const ToUnicodeMap> build_own_map(QPDF& qpdf, ObjectRef font_ref) {
    QPDFObjectHandle font = lookup(qpdf, font_ref);
    if (!font.isDictionary()) return nullptr;
    QPDFObjectHandle tu = font.getKey("/ToUnicode");
    if (!tu.isStream()) return nullptr;
    std::string bytes;
    // A read that fails, for instance over the cap, gives no map at all rather than one parsed
    // from part of the data.
    if (!read_stream_bytes(tu, kToUnicodeCap, bytes)) return nullptr;
    auto map = std::make_shared<ToUnicodeMap>(ToUnicodeMap::parse(text::utf8_lossy(bytes)));
    if (map->empty()) return nullptr;
    return map;
}

// Tries UTF-16 with a byte order mark, then UTF-8, then Latin-1. FE FF 00 41 gives "A"; a lone E9
// is not valid UTF-8 and so becomes "é". Latin-1 accepts all byte values, so it has to come last.
std::string decode_raw(const std::string& bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // Once the mark is seen there is no falling back: malformed UTF-16 gives an empty string,
        // not Latin-1 text.
        return text::utf16_strict(text::utf16be_units(std::string_view(bytes).substr(2)))
            .value_or(std::string());
    }
    if (text::is_valid_utf8(bytes)) return bytes;
    return text::latin1_to_utf8(bytes);
}

}  // namespace

// Collects in two passes: first the page's own Resources if direct, then indirect Resources from
// the page upwards. An ancestor's direct Resources are passed over here; page_fonts turns to
// fonts_from_ancestors for them, and only when this map is empty.
std::map<std::string, QPDFObjectHandle> reader_page_fonts(QPDFObjectHandle page) {
    std::map<std::string, QPDFObjectHandle> fonts;
    QPDFObjectHandle own = page.getKey("/Resources");
    if (!own.isIndirect() && own.isDictionary()) collect_fonts(own, fonts);
    std::set<QPDFObjGen> visited;
    if (page.isIndirect()) visited.insert(page.getObjGen());
    std::optional<QPDFObjectHandle> node = page;
    while (node && node->isDictionary()) {
        QPDFObjectHandle resources = node->getKey("/Resources");
        if (resources.isIndirect() && resources.isDictionary()) collect_fonts(resources, fonts);
        node = parent_of(*node, visited);
    }
    return fonts;
}

// Keeps the fonts of one page at a time. The returned reference is good until another page is
// asked for or page_done clears the entry. The new entry is built in a local first, so a lookup
// that throws leaves the old one as it was.
Document::PageFonts& Document::page_fonts_of(ObjectRef page) const {
    if (!stage1_page || stage1_page->page != page) {
        PageFonts pf;
        pf.page = page;
        QPDFObjectHandle page_obj = lookup(*qpdf, page);
        if (page_obj.isDictionary()) {
            pf.fonts = reader_page_fonts(page_obj);
            // Stays false for an object that is no dictionary. That answer is cached too, and it
            // differs from a page that merely has no fonts.
            pf.readable = true;
        }
        stage1_page = std::move(pf);
    }
    return *stage1_page;
}

void Document::drain_warnings() const {
    if (!qpdf || qpdf->numWarnings() == 0) return;
    // getWarnings also empties qpdf's list, so a warning is handled once. The first 200 are
    // logged, the 201st is replaced by the notice, and later ones are only counted.
    for (const auto& w : qpdf->getWarnings()) {
        if (warnings_logged < kMaxLoggedWarnings) {
            LS_LOG_DEBUG(kPdfParser, "qpdf: {}", w.what());
        } else if (warnings_logged == kMaxLoggedWarnings) {
            LS_LOG_DEBUG(kPdfParser, "qpdf: further warnings not logged");
        }
        ++warnings_logged;
    }
}

// Called after a page is finished; true means the qpdf reader was replaced and handles from the
// old one must be dropped. The batch grows with the number of objects, so a large document is
// reopened less often. If the division gives 500 and the minimum is lower, the reader is replaced
// after the 500th page.
bool Document::page_done() {
    const std::size_t batch =
        std::max(kPagesPerObjectBatch, (object_count + branch_kids) / kObjectsPerReopenPage);
    if (++pages_since_open < batch || pinned) return false;
    // Must come before reopening: the pending warnings belong to the old reader, and so do the
    // font handles in stage1_page. If reopening fails, the cleared page entry is simply rebuilt on
    // the next request.
    drain_warnings();
    stage1_page.reset();
    try {
        open_qpdf(*this);
    } catch (const std::exception& e) {
        // The bytes opened once; should they not again, the current reader stays.
        LS_LOG_DEBUG(kPdfParser, "Reopening failed: {}", e.what());
        // Nothing here clears this again, so a single failure ends further attempts for this
        // document.
        pinned = true;
        return false;
    }
    pages_since_open = 0;
    return true;
}

}  // namespace detail

using detail::Document;

ObjectModelBackend::ObjectModelBackend(std::unique_ptr<Document> doc) : m_doc(std::move(doc)) {}
// Defined here because destroying the unique_ptr needs the complete Document type.
ObjectModelBackend::~ObjectModelBackend() = default;
ObjectModelBackend::ObjectModelBackend(ObjectModelBackend&&) noexcept = default;
ObjectModelBackend& ObjectModelBackend::operator=(ObjectModelBackend&&) noexcept = default;

const std::string& ObjectModelBackend::version() const {
    return m_doc->version;
}

const std::map<std::uint32_t, ObjectRef>& ObjectModelBackend::pages() const {
    // Walks the tree with a callback that does nothing, just to fill the map. The map is set
    // afterwards even if the tree was unreadable, in which case it is empty.
    if (!m_doc->page_map) visit_pages([](std::uint32_t, ObjectRef) {});
    return *m_doc->page_map;
}

// Calls fn for pages in order, numbered from 1. The first call reports each page while the tree is
// still being read; later calls replay the stored map. During that first walk page_map is already
// set but incomplete, so fn must not ask for pages() and expect the full set.
void ObjectModelBackend::visit_pages(
    const std::function<void(std::uint32_t, ObjectRef)>& fn) const {
    Document& doc = *m_doc;
    if (doc.page_map) {
        for (const auto& [number, page] : *doc.page_map) {
            fn(number, page);
            // May swap the reader between two pages. The replay is unaffected, because the map
            // holds object references and no qpdf handles.
            doc.page_done();
        }
        return;
    }
    // Thrown through the walk to tell an exception of `fn` from one of the page tree.
    struct Stop {};
    std::exception_ptr failed;
    auto& map = doc.page_map.emplace();
    std::uint32_t n = 0;
    try {
        const auto on_page = [&](ObjectRef page) {
            map.emplace(++n, page);
            try {
                fn(n, page);
            } catch (...) {
                failed = std::current_exception();
                // Stop does not derive from std::exception, so handlers for tree errors do not
                // take it for one. The real exception waits in failed.
                throw Stop{};
            }
        };
        // fn may already have seen pages when the tree turns out to be unreadable. The map is
        // emptied all the same, so later calls report no pages.
        if (!detail::read_page_tree(doc, on_page)) map.clear();
    } catch (const Stop&) {
        // The walk was cut short by the callback, not by the document, so the partial map is
        // thrown away and the next call starts over.
        doc.page_map.reset();
        std::rethrow_exception(failed);
    } catch (const std::exception& e) {
        LS_LOG_DEBUG(detail::kPdfParser, "Page tree unreadable: {}", e.what());
        // Cleared but still set: a broken tree counts as a document without pages and is not
        // walked again.
        map.clear();
    }
    doc.drain_warnings();
}

Result<std::vector<PageFont>, PdfError> ObjectModelBackend::page_fonts(ObjectRef page) const {
    try {
        QPDFObjectHandle page_obj = detail::lookup(*m_doc->qpdf, page);
        if (!page_obj.isDictionary()) {
            m_doc->drain_warnings();
            return Err{PdfError::parse("object " + detail::describe(page) +
                                       " is missing or not a dictionary")};
        }
        std::vector<PageFont> out;
        for (const auto& [name, font] : detail::reader_page_fonts(page_obj)) {
            out.push_back(PageFont{name, detail::base_font_of(font)});
        }
        // The fallback runs only when neither the page nor indirect inherited Resources gave a
        // font. An empty list after that is a valid answer, not an error.
        if (out.empty()) out = detail::fonts_from_ancestors(page_obj);
        m_doc->drain_warnings();
        return out;
    } catch (const std::exception& e) {
        m_doc->drain_warnings();
        return Err{PdfError::parse(e.what())};
    }
}

Result<std::string, PdfError> ObjectModelBackend::page_content(ObjectRef page) const {
    try {
        QPDFObjectHandle page_obj = detail::lookup(*m_doc->qpdf, page);
        if (!page_obj.isDictionary()) {
            m_doc->drain_warnings();
            return Err{PdfError::parse("object " + detail::describe(page) +
                                       " is missing or not a dictionary")};
        }
        QPDFObjectHandle contents = page_obj.getKey("/Contents");
        // No Contents (or a direct null) is a blank page; a reference to nothing is not.
        if (contents.isNull() && !contents.isIndirect()) return std::string();
        std::string out;
        if (!contents.isIndirect() && contents.isArray()) {
            const int n = contents.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle item = contents.getArrayItem(i);
                // Items that are direct or no streams are passed over without failing the page.
                if (!item.isIndirect() || !item.isStream()) continue;
                const std::size_t room = detail::kPageContentCap - out.size();
                // One byte of the room is kept for the space added below. With a cap of 100 and 97
                // bytes in out, room is 3: the stream may add 2 and the space makes 100. Testing
                // for 0 first matters, since room - 1 would wrap round to a huge limit.
                if (room == 0 || !detail::read_stream_bytes(item, room - 1, out)) {
                    LS_LOG_DEBUG(detail::kPdfParser,
                                 "Content of page {} over its size cap; stream {} skipped",
                                 detail::describe(page), i);
                    continue;
                }
                // Keeps tokens of neighbouring streams apart: "12" followed by "5 Td" would
                // otherwise read as "125 Td".
                out.push_back(' ');
            }
        } else if (contents.isIndirect() && contents.isStream()) {
            // Going over the cap is logged but is no error: the caller gets whatever out holds.
            if (!detail::read_stream_bytes(contents, detail::kPageContentCap, out)) {
                LS_LOG_DEBUG(detail::kPdfParser, "Content of page {} over its size cap",
                             detail::describe(page));
            }
        } else {
            m_doc->drain_warnings();
            return Err{PdfError::parse("Invalid content stream")};
        }
        m_doc->drain_warnings();
        return out;
    } catch (const std::exception& e) {
        m_doc->drain_warnings();
        return Err{PdfError::parse(e.what())};
    }
}

Result<std::vector<ContentOperation>, PdfError> ObjectModelBackend::content_operations(
    const std::string& content) const {
    return detail::tokenize_content(content);
}

namespace detail {
namespace {

// What the decoding stages and the metrics read of one font resource of a page.
struct FontReading {
    bool stage1_failed = false;  // reading stage 1 threw: the raw bytes then
    std::shared_ptr<const FontDecoder> decoder;
    bool stage2_failed = false;
    std::shared_ptr<const ToUnicodeMap> own_map;
    std::shared_ptr<const FontMetrics> metrics;
};

// Runs `read`, logging what it throws as a failure to read `what`; false when it threw.
template <class Read>
bool read_logged(Document& doc, std::string_view what, const Read& read) {
    bool read_all = true;
    try {
        read();
    } catch (const std::exception& e) {
        LS_LOG_DEBUG(kPdfParser, "{}: {}", what, e.what());
        read_all = false;
    }
    // Runs after success and failure alike, so warnings are logged next to the read that raised
    // them.
    doc.drain_warnings();
    return read_all;
}

// Stage 1: the reader's decoding through the font's encoding.
void read_stage1(Document& doc, ObjectRef page, const std::string& name, FontReading& r) {
    // Looks first in the page's decoders by name, then, for an indirect font, in the document's by
    // object, so pages sharing a font object can share its decoder. An unreadable page leaves the
    // decoder null without counting as a failure, and stage 2 is then still tried.
    r.stage1_failed = !read_logged(doc, "Font lookup failed", [&] {
        auto& pf = doc.page_fonts_of(page);
        if (pf.readable) {
            auto dec = pf.decoders.find(name);
            if (dec == pf.decoders.end()) {
                std::shared_ptr<const FontDecoder> decoder;
                auto font = pf.fonts.find(name);
                if (font != pf.fonts.end()) {
                    if (font->second.isIndirect()) {
                        auto& slot = doc.font_decoders[font->second.getObjGen()];
                        // The slot exists before the decoder is resolved. If that throws, the slot
                        // stays null and the next request tries again.
                        if (!slot) slot = resolve_font_decoder(font->second);
                        decoder = slot;
                    } else {
                        decoder = resolve_font_decoder(font->second);
                    }
                }
                // A null decoder is stored as well, so an unknown name is searched for once per
                // page entry.
                dec = pf.decoders.emplace(name, std::move(decoder)).first;
            }
            r.decoder = dec->second;
        }
    });
}

// Stage 2: our own reading of the font's ToUnicode map, cached per font.
void read_stage2(Document& doc, ObjectRef page, const std::string& name, FontReading& r) {
    r.stage2_failed = !read_logged(doc, "Font lookup failed", [&] {
        QPDFObjectHandle page_obj = lookup(*doc.qpdf, page);
        if (auto font_ref = font_ref_for(page_obj, name)) {
            auto it = doc.to_unicode_cache.find(*font_ref);
            if (it == doc.to_unicode_cache.end()) {
                // The map is built before the entry is made: an exception leaves nothing in the
                // cache, while a null result is kept.
                it = doc.to_unicode_cache.emplace(*font_ref, build_own_map(*doc.qpdf, *font_ref))
                         .first;
            }
            r.own_map = it->second;
        }
    });
}

void read_metrics(Document& doc, ObjectRef page, const std::string& name, FontReading& r) {
    const bool read_all = read_logged(doc, "Font metrics unreadable", [&] {
        auto& pf = doc.page_fonts_of(page);
        auto it = pf.metrics.find(name);
        if (it == pf.metrics.end()) {
            std::shared_ptr<const FontMetrics> metrics;
            // Searches through font_dict_for, not pf.fonts, so it also finds fonts in an
            // ancestor's direct Resources, which reader_page_fonts leaves out.
            auto font = font_dict_for(lookup(*doc.qpdf, page), name);
            if (font) {
                if (font->isIndirect()) {
                    auto& slot = doc.font_metrics[font->getObjGen()];
                    if (!slot) slot = FontMetrics::build(*font);
                    metrics = slot;
                } else {
                    metrics = FontMetrics::build(*font);
                }
            }
            it = pf.metrics.emplace(name, metrics).first;
        }
        r.metrics = it->second;
    });
    if (!read_all) r.metrics = nullptr;
}

std::optional<std::string> stage1_text(const FontReading& r, const std::string& bytes) {
    // nullopt sends the caller on to the later stages.
    if (r.stage1_failed || !r.decoder) return std::nullopt;
    return r.decoder->decode(bytes);
}

// Stages 2 and 3, once stage 1 gave nothing.
std::string later_stages_text(const FontReading& r, const std::string& bytes) {
    // If either stage threw, the map is not used and the raw bytes are decoded. A map that yields
    // no text leads there too.
    if (!r.stage1_failed && !r.stage2_failed && r.own_map) {
        std::string text = r.own_map->decode(bytes);
        if (!text.empty()) return text;
    }
    return decode_raw(bytes);
}

// The glyphs of one shown string through the font's metrics; `decode` gives a string's text
// through the decoding stages.
template <class Decode>
std::vector<ShownGlyph> show_through(const FontMetrics* metrics, const std::string& bytes,
                                     float& space_width, const Decode& decode) {
    // The decode callback runs only where the metrics give no text, so the decoding stages cost
    // nothing for strings whose glyphs already carry it.
    std::vector<ShownGlyph> out;
    if (!metrics) {
        // Half an em per character of the decoded text.
        std::string text = decode();
        std::size_t chars = 0;
        // Counts the bytes that do not continue a UTF-8 sequence. "Aé" has three bytes but two
        // characters, which gives a width of 1.0 em. An empty text still yields one glyph, of
        // width 0.
        for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
        space_width = 0.25f;
        out.push_back(ShownGlyph{std::move(text), 0.5f * static_cast<float>(chars), false});
        return out;
    }
    metrics->glyphs(bytes, out);
    space_width = metrics->space_width();
    // No code gave any text (e.g. an Identity font without a ToUnicode map): the decoding
    // stages read the string as a whole.
    bool any = false;
    for (const ShownGlyph& g : out) any = any || !g.text.empty();
    if (!any && !out.empty()) {
        std::string text = decode();
        // The single replacement glyph keeps the full advance, so text after it does not shift:
        // three glyphs of 0.5 become one of 1.5.
        float total = 0.0f;
        for (const ShownGlyph& g : out) total += g.width;
        out.clear();
        out.push_back(ShownGlyph{std::move(text), total, false});
    }
    return out;
}

// A page's fonts as the backend reads them, read ahead: a name outside them reads as nothing,
// as it does through the backend.
class FontsReadAhead final : public GlyphSource {
  public:
    explicit FontsReadAhead(std::map<std::string, FontReading> fonts) : m_fonts(std::move(fonts)) {}

    std::vector<ShownGlyph> show_text(const std::string& font_resource_name,
                                      const std::string& bytes, float& space_width) const override {
        const FontReading& r = reading(font_resource_name);
        return show_through(r.metrics.get(), bytes, space_width, [&] {
            // Follows the same order as ObjectModelBackend::decode_text, but works only from
            // readings already in m_fonts.
            if (auto text = stage1_text(r, bytes)) return std::move(*text);
            return later_stages_text(r, bytes);
        });
    }

  private:
    const FontReading& reading(const std::string& name) const {
        // Static, so the returned reference stays valid. Having neither metrics nor decoder, it
        // leads to estimated widths and raw decoding.
        static const FontReading kNone;
        auto it = m_fonts.find(name);
        return it == m_fonts.end() ? kNone : it->second;
    }

    std::map<std::string, FontReading> m_fonts;
};

}  // namespace
}  // namespace detail

std::vector<ShownGlyph> PdfBackend::show_text(ObjectRef page, const std::string& font_resource_name,
                                              const std::string& bytes, float& space_width) const {
    // Without metrics, this base version always returns the whole string as one glyph of estimated
    // width.
    return detail::show_through(nullptr, bytes, space_width,
                                [&] { return decode_text(page, font_resource_name, bytes); });
}

std::unique_ptr<const GlyphSource> PdfBackend::fonts_read_ahead(ObjectRef) const {
    // Null means that no fonts were read ahead, so a caller has to check for it and use show_text.
    return nullptr;
}

std::string ObjectModelBackend::decode_text(ObjectRef page, const std::string& font_resource_name,
                                            const std::string& bytes) const {
    detail::FontReading r;
    detail::read_stage1(*m_doc, page, font_resource_name, r);
    if (auto text = detail::stage1_text(r, bytes)) return std::move(*text);
    // Stage 2 is read only when stage 1 gave no text. After a throw in stage 1 it is skipped, as
    // later_stages_text would ignore its map.
    if (!r.stage1_failed) detail::read_stage2(*m_doc, page, font_resource_name, r);
    return detail::later_stages_text(r, bytes);
}

std::vector<ShownGlyph> ObjectModelBackend::show_text(ObjectRef page,
                                                      const std::string& font_resource_name,
                                                      const std::string& bytes,
                                                      float& space_width) const {
    detail::FontReading r;
    detail::read_metrics(*m_doc, page, font_resource_name, r);
    return detail::show_through(r.metrics.get(), bytes, space_width,
                                [&] { return decode_text(page, font_resource_name, bytes); });
}

std::unique_ptr<const GlyphSource> ObjectModelBackend::fonts_read_ahead(ObjectRef page) const {
    Document& doc = *m_doc;
    std::set<std::string> names;
    try {
        names = detail::reachable_font_names(detail::lookup(*doc.qpdf, page));
    } catch (const std::exception& e) {
        LS_LOG_DEBUG(detail::kPdfParser, "Fonts not read ahead: {}", e.what());
        doc.drain_warnings();
        // Only a failure to list the names gives null. A failure on a single font is caught by
        // read_logged and recorded in that font's reading.
        return nullptr;
    }
    std::map<std::string, detail::FontReading> fonts;
    for (const std::string& name : names) {
        detail::FontReading& r = fonts[name];
        detail::read_stage1(doc, page, name, r);
        // Unlike decode_text, this reads stage 2 even where stage 1 has a decoder: the strings are
        // not known yet, and one of them may need the map.
        if (!r.stage1_failed) detail::read_stage2(doc, page, name, r);
        detail::read_metrics(doc, page, name, r);
    }
    return std::make_unique<detail::FontsReadAhead>(std::move(fonts));
}

// The key comes without its slash: "Rotate" looks up "/Rotate". A missing page, a missing key and
// an exception all give nullopt.
std::optional<Operand> ObjectModelBackend::page_entry(ObjectRef page, std::string_view key) const {
    try {
        QPDFObjectHandle page_obj = detail::lookup(*m_doc->qpdf, page);
        if (!page_obj.isDictionary()) return std::nullopt;
        const std::string k = detail::slash_name(key);
        if (!page_obj.hasKey(k)) return std::nullopt;
        auto out = detail::to_operand(page_obj.getKey(k));
        m_doc->drain_warnings();
        return out;
    } catch (const std::exception&) {
        m_doc->drain_warnings();
        return std::nullopt;
    }
}

}  // namespace leafscan
