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
        if (font.isDictionary()) fonts.emplace(key.substr(1), font);
    }
}

std::string base_font_of(QPDFObjectHandle font) {
    QPDFObjectHandle base = font.getKey("/BaseFont");
    if (!base.isIndirect() && base.isName()) return text::utf8_lossy(name_bytes(base));
    return "Unknown";
}

// The next ancestor through an indirect /Parent, or nullopt; guards against cycles.
std::optional<QPDFObjectHandle> parent_of(QPDFObjectHandle node, std::set<QPDFObjGen>& visited) {
    QPDFObjectHandle parent = node.getKey("/Parent");
    if (!parent.isIndirect()) return std::nullopt;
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
        std::vector<PageFont> found;
        QPDFObjectHandle resources = node->getKey("/Resources");
        QPDFObjectHandle font_dict =
            resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull();
        if (font_dict.isDictionary()) {
            // getDictAsMap keeps entries that resolve to null (references to missing objects).
            for (auto& [key, font] : font_dict.getDictAsMap()) {
                if (!font.isIndirect()) continue;
                if (font.isNull()) {  // reference to a missing object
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

// Stage 2: the font's object through the page's Resources, then its ancestors'.
std::optional<ObjectRef> font_ref_for(QPDFObjectHandle page, const std::string& name) {
    const std::string key = slash_name(name);
    std::set<QPDFObjGen> visited;
    if (page.isIndirect()) visited.insert(page.getObjGen());
    std::optional<QPDFObjectHandle> node = page;
    while (node && node->isDictionary()) {
        QPDFObjectHandle resources = node->getKey("/Resources");
        if (resources.isDictionary()) {
            QPDFObjectHandle font_dict = resources.getKey("/Font");
            if (font_dict.isDictionary()) {
                QPDFObjectHandle font = font_dict.getKey(key);
                if (font.isIndirect()) return to_ref(font.getObjGen());
            }
        }
        node = parent_of(*node, visited);
    }
    return std::nullopt;
}

// The font dictionary a page's content names, through the page's Resources and then its
// ancestors' (inherited resources), direct or indirect.
std::optional<QPDFObjectHandle> font_dict_for(QPDFObjectHandle page, const std::string& name) {
    const std::string key = slash_name(name);
    std::set<QPDFObjGen> visited;
    if (page.isIndirect()) visited.insert(page.getObjGen());
    std::optional<QPDFObjectHandle> node = page;
    while (node && node->isDictionary()) {
        QPDFObjectHandle resources = node->getKey("/Resources");
        if (resources.isDictionary()) {
            QPDFObjectHandle font_dict = resources.getKey("/Font");
            if (font_dict.isDictionary() && font_dict.hasKey(key)) {
                QPDFObjectHandle font = font_dict.getKey(key);
                if (font.isDictionary()) return font;
                return std::nullopt;
            }
        }
        node = parent_of(*node, visited);
    }
    return std::nullopt;
}

std::shared_ptr<const ToUnicodeMap> build_own_map(QPDF& qpdf, ObjectRef font_ref) {
    QPDFObjectHandle font = lookup(qpdf, font_ref);
    if (!font.isDictionary()) return nullptr;
    QPDFObjectHandle tu = font.getKey("/ToUnicode");
    if (!tu.isStream()) return nullptr;
    std::string bytes;
    if (!read_stream_bytes(tu, kToUnicodeCap, bytes)) return nullptr;
    auto map = std::make_shared<ToUnicodeMap>(ToUnicodeMap::parse(text::utf8_lossy(bytes)));
    if (map->empty()) return nullptr;
    return map;
}

std::string decode_raw(const std::string& bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return text::utf16_strict(text::utf16be_units(std::string_view(bytes).substr(2)))
            .value_or(std::string());
    }
    if (text::is_valid_utf8(bytes)) return bytes;
    return text::latin1_to_utf8(bytes);
}

}  // namespace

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

Document::PageFonts& Document::page_fonts_of(ObjectRef page) const {
    if (!stage1_page || stage1_page->page != page) {
        PageFonts pf;
        pf.page = page;
        QPDFObjectHandle page_obj = lookup(*qpdf, page);
        if (page_obj.isDictionary()) {
            pf.fonts = reader_page_fonts(page_obj);
            pf.readable = true;
        }
        stage1_page = std::move(pf);
    }
    return *stage1_page;
}

void Document::drain_warnings() const {
    if (!qpdf || qpdf->numWarnings() == 0) return;
    for (const auto& w : qpdf->getWarnings()) {
        if (warnings_logged < kMaxLoggedWarnings) {
            LS_LOG_DEBUG(kPdfParser, "qpdf: {}", w.what());
        } else if (warnings_logged == kMaxLoggedWarnings) {
            LS_LOG_DEBUG(kPdfParser, "qpdf: further warnings not logged");
        }
        ++warnings_logged;
    }
}

bool Document::page_done() {
    const std::size_t batch =
        std::max(kPagesPerObjectBatch, (object_count + branch_kids) / kObjectsPerReopenPage);
    if (++pages_since_open < batch || pinned) return false;
    drain_warnings();
    stage1_page.reset();
    try {
        open_qpdf(*this);
    } catch (const std::exception& e) {
        // The bytes opened once; should they not again, the current reader stays.
        LS_LOG_DEBUG(kPdfParser, "Reopening failed: {}", e.what());
        pinned = true;
        return false;
    }
    pages_since_open = 0;
    return true;
}

}  // namespace detail

using detail::Document;

std::vector<ShownGlyph> PdfBackend::show_text(ObjectRef page, const std::string& font_resource_name,
                                              const std::string& bytes, float& space_width) const {
    std::string text = decode_text(page, font_resource_name, bytes);
    std::size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    space_width = 0.25f;
    std::vector<ShownGlyph> out;
    out.push_back(ShownGlyph{std::move(text), 0.5f * static_cast<float>(chars), false});
    return out;
}

ObjectModelBackend::ObjectModelBackend(std::unique_ptr<Document> doc) : m_doc(std::move(doc)) {}
ObjectModelBackend::~ObjectModelBackend() = default;
ObjectModelBackend::ObjectModelBackend(ObjectModelBackend&&) noexcept = default;
ObjectModelBackend& ObjectModelBackend::operator=(ObjectModelBackend&&) noexcept = default;

const std::string& ObjectModelBackend::version() const {
    return m_doc->version;
}

const std::map<std::uint32_t, ObjectRef>& ObjectModelBackend::pages() const {
    if (!m_doc->page_map) visit_pages([](std::uint32_t, ObjectRef) {});
    return *m_doc->page_map;
}

void ObjectModelBackend::visit_pages(
    const std::function<void(std::uint32_t, ObjectRef)>& fn) const {
    Document& doc = *m_doc;
    if (doc.page_map) {
        for (const auto& [number, page] : *doc.page_map) {
            fn(number, page);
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
                throw Stop{};
            }
        };
        if (!detail::read_page_tree(doc, on_page)) map.clear();
    } catch (const Stop&) {
        doc.page_map.reset();
        std::rethrow_exception(failed);
    } catch (const std::exception& e) {
        LS_LOG_DEBUG(detail::kPdfParser, "Page tree unreadable: {}", e.what());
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
                if (!item.isIndirect() || !item.isStream()) continue;
                const std::size_t room = detail::kPageContentCap - out.size();
                if (room == 0 || !detail::read_stream_bytes(item, room - 1, out)) {
                    LS_LOG_DEBUG(detail::kPdfParser,
                                 "Content of page {} over its size cap; stream {} skipped",
                                 detail::describe(page), i);
                    continue;
                }
                out.push_back(' ');
            }
        } else if (contents.isIndirect() && contents.isStream()) {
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

std::string ObjectModelBackend::decode_text(ObjectRef page, const std::string& font_resource_name,
                                            const std::string& bytes) const {
    Document& doc = *m_doc;
    try {
        // Stage 1: the reader's decoding through the font's encoding.
        auto& pf = doc.page_fonts_of(page);
        if (pf.readable) {
            auto dec = pf.decoders.find(font_resource_name);
            if (dec == pf.decoders.end()) {
                std::shared_ptr<const detail::FontDecoder> decoder;
                auto font = pf.fonts.find(font_resource_name);
                if (font != pf.fonts.end()) {
                    if (font->second.isIndirect()) {
                        auto& slot = doc.font_decoders[font->second.getObjGen()];
                        if (!slot) slot = detail::resolve_font_decoder(font->second);
                        decoder = slot;
                    } else {
                        decoder = detail::resolve_font_decoder(font->second);
                    }
                }
                dec = pf.decoders.emplace(font_resource_name, std::move(decoder)).first;
            }
            if (dec->second) {
                if (auto text = dec->second->decode(bytes)) {
                    doc.drain_warnings();
                    return std::move(*text);
                }
            }
        }

        // Stage 2: our own reading of the font's ToUnicode map, cached per font.
        QPDFObjectHandle page_obj = detail::lookup(*doc.qpdf, page);
        if (auto font_ref = detail::font_ref_for(page_obj, font_resource_name)) {
            auto it = doc.to_unicode_cache.find(*font_ref);
            if (it == doc.to_unicode_cache.end()) {
                it = doc.to_unicode_cache
                         .emplace(*font_ref, detail::build_own_map(*doc.qpdf, *font_ref))
                         .first;
            }
            if (it->second) {
                std::string text = it->second->decode(bytes);
                if (!text.empty()) {
                    doc.drain_warnings();
                    return text;
                }
            }
        }
    } catch (const std::exception& e) {
        LS_LOG_DEBUG(detail::kPdfParser, "Font lookup failed: {}", e.what());
    }
    doc.drain_warnings();
    // Stage 3: the raw bytes.
    return detail::decode_raw(bytes);
}

std::vector<ShownGlyph> ObjectModelBackend::show_text(ObjectRef page,
                                                      const std::string& font_resource_name,
                                                      const std::string& bytes,
                                                      float& space_width) const {
    Document& doc = *m_doc;
    std::shared_ptr<const detail::FontMetrics> metrics;
    try {
        auto& pf = doc.page_fonts_of(page);
        auto it = pf.metrics.find(font_resource_name);
        if (it == pf.metrics.end()) {
            auto font = detail::font_dict_for(detail::lookup(*doc.qpdf, page), font_resource_name);
            if (font) {
                if (font->isIndirect()) {
                    auto& slot = doc.font_metrics[font->getObjGen()];
                    if (!slot) slot = detail::FontMetrics::build(*font);
                    metrics = slot;
                } else {
                    metrics = detail::FontMetrics::build(*font);
                }
            }
            it = pf.metrics.emplace(font_resource_name, metrics).first;
        }
        metrics = it->second;
    } catch (const std::exception& e) {
        LS_LOG_DEBUG(detail::kPdfParser, "Font metrics unreadable: {}", e.what());
        metrics = nullptr;
    }
    doc.drain_warnings();
    if (!metrics) return PdfBackend::show_text(page, font_resource_name, bytes, space_width);
    std::vector<ShownGlyph> out;
    metrics->glyphs(bytes, out);
    space_width = metrics->space_width();
    // No code gave any text (e.g. an Identity font without a ToUnicode map): the decoding
    // stages read the string as a whole.
    bool any = false;
    for (const ShownGlyph& g : out) any = any || !g.text.empty();
    if (!any && !out.empty()) {
        std::string text = decode_text(page, font_resource_name, bytes);
        float total = 0.0f;
        for (const ShownGlyph& g : out) total += g.width;
        out.clear();
        out.push_back(ShownGlyph{std::move(text), total, false});
    }
    return out;
}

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
