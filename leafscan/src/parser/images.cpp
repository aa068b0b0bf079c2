/*
 * Collects the image XObjects named in each page's own Resources into one map, keyed by page
 * number and resource name. All pages share a single byte budget, which read_image lowers for each
 * image it returns, so large images early on can leave later ones out. DCT and JPX data is kept as
 * stored, while Flate, LZW and unfiltered data goes through the decoding read. An exception costs
 * only the images of the page it came from.
 */
#include "parser/document_impl.h"
#include "parser/limits.h"
#include "parser/metadata.h"
#include "parser/pdf_parser.h"
#include "parser/text_codec.h"

namespace leafscan {
namespace {

// Gives nullopt for a name held through a reference, so the callers treat that entry as if it were
// no name.
std::optional<std::string> name_of(QPDFObjectHandle h) {
    if (h.isIndirect() || !h.isName()) return std::nullopt;
    return detail::name_bytes(h);
}

// One image XObject, or nullopt when the entry is skipped or over the remaining budget.
std::optional<ExtractedImage> read_image(QPDFObjectHandle value, std::size_t& budget) {
    if (!value.isIndirect() || !value.isStream()) return std::nullopt;
    QPDFObjectHandle dict = value.getDict();
    // A stream without any Subtype is still taken as an image; one with another Subtype, such as a
    // form, is skipped.
    if (dict.hasKey("/Subtype")) {
        auto subtype = name_of(dict.getKey("/Subtype"));
        if (!subtype || *subtype != "Image") return std::nullopt;
    }
    ExtractedImage img;
    QPDFObjectHandle w = dict.getKey("/Width");
    QPDFObjectHandle h = dict.getKey("/Height");
    // Width and height are set together or not at all.
    if (!w.isIndirect() && w.isInteger() && !h.isIndirect() && h.isInteger()) {
        img.width = static_cast<std::uint32_t>(w.getIntValue());
        img.height = static_cast<std::uint32_t>(h.getIntValue());
    }
    QPDFObjectHandle bpc = dict.getKey("/BitsPerComponent");
    if (!bpc.isIndirect() && bpc.isInteger()) {
        img.bits_per_component = static_cast<std::uint8_t>(bpc.getIntValue());
    }
    const bool has_filter = dict.hasKey("/Filter");
    // A filter array is no name and gives nullopt, which leads to the decoding branch below.
    const auto filter = has_filter ? name_of(dict.getKey("/Filter")) : std::nullopt;
    std::string data;
    const std::size_t cap = std::min(budget, detail::kStreamCap);
    bool read = false;
    if (filter && (*filter == "DCTDecode" || *filter == "JPXDecode")) {
        img.mime_type = *filter == "DCTDecode" ? "image/jpeg" : "image/jp2";
        read = detail::read_stored_bytes(value, cap, data);
    } else if (!has_filter || !filter || filter->empty() || *filter == "FlateDecode" ||
               *filter == "LZWDecode") {
        img.mime_type = "application/octet-stream";
        read = detail::read_stream_bytes(value, cap, data);
    } else {
        // Data under any other single filter stays encoded, although the type is the same generic
        // one.
        img.mime_type = "application/octet-stream";
        read = detail::read_stored_bytes(value, cap, data);
    }
    if (!read) return std::nullopt;
    budget -= data.size();
    img.data.assign(data.begin(), data.end());

    QPDFObjectHandle cs = dict.getKey("/ColorSpace");
    if (auto n = name_of(cs)) {
        img.colour_space = text::utf8_lossy(*n);
    } else if (!cs.isIndirect() && cs.isArray() && cs.getArrayNItems() > 0) {
        if (auto first = name_of(cs.getArrayItem(0))) img.colour_space = text::utf8_lossy(*first);
    }
    return img;
}

}  // namespace

std::unordered_map<std::string, ExtractedImage> extract_images(const PdfParser& parser) {
    std::unordered_map<std::string, ExtractedImage> images;
    detail::Document& doc = parser.backend().document();
    std::size_t budget = detail::kImagePassCap;
    for (const auto& [number, ref] : parser.backend().pages()) {
        // Has to come before the lookup: it may replace doc.qpdf, which is why the reader is
        // fetched anew for each page.
        doc.page_done();  // no handle of the page before lives on
        try {
            QPDFObjectHandle page = detail::lookup(*doc.qpdf, ref);
            if (!page.isDictionary()) continue;
            QPDFObjectHandle resources = page.getKey("/Resources");
            if (!resources.isDictionary()) continue;
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            if (!xobjects.isDictionary()) continue;
            // Held back until the whole page is read, so an exception halfway leaves no partial
            // page in the result.
            std::vector<std::pair<std::string, ExtractedImage>> found;
            for (const auto& key : xobjects.getKeys()) {
                auto img = read_image(xobjects.getKey(key), budget);
                if (!img) continue;
                found.emplace_back(
                    "page" + std::to_string(number) + "_" + text::utf8_lossy(key.substr(1)),
                    std::move(*img));
            }
            // Two resource names can become the same id once invalid UTF-8 is replaced; the later
            // image then wins.
            for (auto& [id, img] : found) images.insert_or_assign(id, std::move(img));
        } catch (const std::exception&) {
            // Best effort: no images from this page.
        }
        doc.drain_warnings();
    }
    return images;
}

}  // namespace leafscan
