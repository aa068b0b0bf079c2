#include "parser/page_tree.h"

#include <set>

#include "log_internal.h"
#include "parser/document_impl.h"
#include "parser/limits.h"

namespace leafscan::detail {
namespace {

using log::detail::kPdfParser;

// One branch on the walk's path, by reference so that it outlives a reopening. `node` holds
// the branch only while no reopening happened since it was read.
struct Frame {
    ObjectRef ref;
    int next_kid = 0;
    std::optional<QPDFObjectHandle> node;
};

// An indirect object's reference, or nullopt (the document is then pinned, since a direct
// object can't be found again after a reopening).
std::optional<ObjectRef> ref_of(Document& doc, QPDFObjectHandle h) {
    if (!h.isIndirect()) {
        doc.pinned = true;
        return std::nullopt;
    }
    return to_ref(h.getObjGen());
}

QPDFObjectHandle tree_root(Document& doc) {
    QPDFObjectHandle pages = doc.qpdf->getRoot().getKey("/Pages");
    std::set<QPDFObjGen> seen;
    // Some writers point the catalog at a page: climb to the top of its tree.
    while (pages.isDictionary() && pages.hasKey("/Parent")) {
        if (!pages.isIndirect() || !seen.insert(pages.getObjGen()).second ||
            seen.size() > kMaxParentDepth) {
            return QPDFObjectHandle::newNull();
        }
        pages = pages.getKey("/Parent");
    }
    return pages;
}

}  // namespace

std::optional<std::vector<ObjectRef>> read_page_tree(
    Document& doc, const std::function<void(ObjectRef)>& on_page) {
    QPDFObjectHandle root = tree_root(doc);
    if (!root.isDictionary() || !root.getKey("/Kids").isArray()) {
        LS_LOG_DEBUG(kPdfParser, "Page tree root has no /Kids array");
        return std::nullopt;
    }
    // A direct root pins the document; its frame then always holds the node.
    const std::optional<ObjectRef> root_ref = ref_of(doc, root);
    std::set<ObjectRef> branches;
    if (root_ref) branches.insert(*root_ref);
    std::vector<Frame> path{Frame{root_ref.value_or(ObjectRef{}), 0, root}};
    std::vector<ObjectRef> pages;

    while (!path.empty()) {
        Frame& top = path.back();
        if (!top.node) top.node = lookup(*doc.qpdf, top.ref);
        QPDFObjectHandle kids = top.node->getKey("/Kids");
        if (!kids.isArray() || top.next_kid >= kids.getArrayNItems()) {
            path.pop_back();
            continue;
        }
        QPDFObjectHandle kid = kids.getArrayItem(top.next_kid++);
        // A damaged page object is still a page (its reading fails later); a direct value
        // that is no dictionary is nothing.
        if (!kid.isIndirect() && !kid.isDictionary()) continue;
        if (kid.isDictionary() && kid.hasKey("/Kids")) {
            const std::optional<ObjectRef> ref = ref_of(doc, kid);
            if (ref && !branches.insert(*ref).second) {
                LS_LOG_DEBUG(kPdfParser, "Page tree loops at object {}", ref->number);
                return std::nullopt;
            }
            path.push_back(Frame{ref.value_or(ObjectRef{}), 0, kid});
            continue;
        }
        std::optional<ObjectRef> ref = ref_of(doc, kid);
        if (!ref) {
            // A page written inside its parent: give it an object of its own.
            QPDFObjectHandle made = doc.qpdf->makeIndirectObject(kid);
            ref = to_ref(made.getObjGen());
            if (!ref) continue;
        }
        pages.push_back(*ref);
        on_page(*ref);
        if (doc.page_done()) {
            for (Frame& f : path) f.node.reset();
        }
    }
    return pages;
}

}  // namespace leafscan::detail
