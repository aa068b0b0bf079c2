/*
 * Reads the document's outline into a tree of titles with page numbers. read_outline finds the
 * first top-level item and hands it to read_outline_items, which walks siblings in a loop and
 * children by recursion, while dest_page_number turns each destination into a page number. One
 * visited set is shared by the whole walk, so an item reached by two routes is read once. The page
 * list has to be loaded before any object handle is taken.
 */
#include "parser/outline.h"

#include "parser/document_impl.h"
#include "parser/metadata.h"
#include "parser/pdf_parser.h"

namespace leafscan {
namespace detail {

std::optional<std::uint32_t> dest_page_number(const PdfParser& parser, QPDFObjectHandle dest) {
    // Accepts an array written in place whose first element refers to a page object; a named
    // destination is no array and gives nullopt.
    if (dest.isIndirect() || !dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
    QPDFObjectHandle target = dest.getArrayItem(0);
    if (!target.isIndirect()) return std::nullopt;
    const auto ref = to_ref(target.getObjGen());
    if (!ref) return std::nullopt;
    Document& doc = parser.backend().document();
    // The page list maps numbers to objects, so the reverse map is built at the first lookup and
    // kept on the document. Later outline items then cost one search each instead of a scan of the
    // pages. If an object is listed under two numbers, emplace keeps the first one met.
    if (!doc.page_numbers) {
        std::map<ObjectRef, std::uint32_t> numbers;
        for (const auto& [number, page] : parser.backend().pages()) numbers.emplace(page, number);
        doc.page_numbers = std::move(numbers);
    }
    auto it = doc.page_numbers->find(*ref);
    if (it == doc.page_numbers->end()) return std::nullopt;
    return it->second;
}

void read_outline_items(const PdfParser& parser, ObjectRef id, std::uint8_t depth,
                        std::vector<OutlineItem>& list, std::set<ObjectRef>& visited) {
    QPDF& qpdf = *parser.backend().document().qpdf;
    std::optional<ObjectRef> next = id;
    while (next) {
        const ObjectRef current = *next;
        // Cleared before the item is read, so the loop ends unless a /Next reference sets it
        // again.
        next.reset();
        // Marking the item before its children are read is what stops a /First or /Next link that
        // leads back to it.
        if (!visited.insert(current).second) return;
        // Also keeps depth + 1 within eight bits for the recursive call below, as depth is at most
        // 64 from here on.
        if (depth >= kMaxOutlineDepth) return;
        QPDFObjectHandle item = lookup(qpdf, current);
        if (!item.isDictionary()) return;

        OutlineItem out;
        out.depth = depth;
        out.title = info_text_value(item.hasKey("/Title")
                                        ? std::optional<Operand>(to_operand(item.getKey("/Title")))
                                        : std::nullopt)
                        .value_or(std::string());
        // When /Dest is present it decides alone: if it can't be resolved, the page stays absent
        // and /A is not tried.
        if (item.hasKey("/Dest")) {
            out.page = dest_page_number(parser, item.getKey("/Dest"));
        } else {
            QPDFObjectHandle action = item.getKey("/A");
            if (action.isIndirect() && action.isDictionary() && action.hasKey("/D")) {
                out.page = dest_page_number(parser, action.getKey("/D"));
            }
        }
        QPDFObjectHandle first = item.getKey("/First");
        if (first.isIndirect()) {
            if (auto ref = to_ref(first.getObjGen())) {
                read_outline_items(parser, *ref, static_cast<std::uint8_t>(depth + 1), out.children,
                                   visited);
            }
        }
        // The item joins the list after its children are complete. If reading throws inside the
        // subtree, the siblings finished earlier are still in the list.
        list.push_back(std::move(out));

        QPDFObjectHandle sibling = item.getKey("/Next");
        if (sibling.isIndirect()) next = to_ref(sibling.getObjGen());
    }
}

}  // namespace detail

std::optional<std::vector<OutlineItem>> read_outline(const PdfParser& parser) {
    // The page list first: reading it may reopen the document, which no handle below may
    // outlive.
    (void)parser.backend().pages();
    detail::Document& doc = parser.backend().document();
    std::vector<OutlineItem> items;
    try {
        QPDFObjectHandle root = doc.qpdf->getTrailer().getKey("/Root");
        if (!root.isIndirect() || !root.isDictionary()) return std::nullopt;
        QPDFObjectHandle outlines = root.getKey("/Outlines");
        if (!outlines.isIndirect() || !outlines.isDictionary()) return std::nullopt;
        QPDFObjectHandle first = outlines.getKey("/First");
        if (!first.isIndirect()) return std::nullopt;
        const auto ref = detail::to_ref(first.getObjGen());
        if (!ref) return std::nullopt;
        std::set<ObjectRef> visited;
        // Fills the vector in place, so top-level items finished before an exception survive the
        // catch below.
        detail::read_outline_items(parser, *ref, 0, items, visited);
    } catch (const std::exception&) {
        // Best effort: keep what was read.
    }
    doc.drain_warnings();
    // A chain that yields no item is reported the same way as a file without an outline.
    if (items.empty()) return std::nullopt;
    return items;
}

}  // namespace leafscan
