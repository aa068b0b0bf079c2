#include "parser/page_tree.h"

#include <algorithm>
#include <set>

#include "log_internal.h"
#include "parser/document_impl.h"
#include "parser/limits.h"

namespace leafscan::detail {
namespace {

using log::detail::kPdfParser;

// One branch on the walk's path, by reference so that it outlives a reopening. `node` holds
// the branch only while no reopening happened since it was read. The kids' references are
// read once, so that a reopening never makes the walk parse a long /Kids array again; a
// direct kid (nullopt) is read from the node.
struct Frame {
    ObjectRef ref;
    std::size_t next_kid = 0;
    std::optional<QPDFObjectHandle> node;
    std::vector<std::optional<ObjectRef>> kids;
};

Frame enter(ObjectRef ref, QPDFObjectHandle node) {
    Frame f{ref, 0, node, {}};
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return f;
    const int n = kids.getArrayNItems();
    f.kids.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle kid = kids.getArrayItem(i);
        f.kids.push_back(kid.isIndirect() ? std::optional(to_ref(kid.getObjGen())) : std::nullopt);
    }
    return f;
}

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
    std::vector<Frame> path;
    path.push_back(enter(root_ref.value_or(ObjectRef{}), root));
    std::vector<ObjectRef> pages;

    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next_kid >= top.kids.size()) {
            path.pop_back();
            continue;
        }
        const std::size_t index = top.next_kid++;
        QPDFObjectHandle kid;
        if (const std::optional<ObjectRef> kid_ref = top.kids[index]) {
            kid = lookup(*doc.qpdf, *kid_ref);
        } else {
            if (!top.node) top.node = lookup(*doc.qpdf, top.ref);
            kid = top.node->getKey("/Kids").getArrayItem(static_cast<int>(index));
        }
        // A damaged page object is still a page (its reading fails later); a direct value
        // that is no dictionary is nothing.
        if (!kid.isIndirect() && !kid.isDictionary()) continue;
        if (kid.isDictionary() && kid.hasKey("/Kids")) {
            const std::optional<ObjectRef> ref = ref_of(doc, kid);
            if (ref && !branches.insert(*ref).second) {
                LS_LOG_DEBUG(kPdfParser, "Page tree loops at object {}", ref->number);
                return std::nullopt;
            }
            path.push_back(enter(ref.value_or(ObjectRef{}), kid));
            continue;
        }
        std::optional<ObjectRef> ref = ref_of(doc, kid);
        if (!ref) {
            // A page written inside its parent: give it an object of its own.
            QPDFObjectHandle made = doc.qpdf->makeIndirectObject(kid);
            ref = to_ref(made.getObjGen());
            if (!ref) continue;
        }
        std::size_t kids = 0;
        for (const Frame& f : path) kids += f.kids.size();
        doc.branch_kids = std::max(doc.branch_kids, kids);
        pages.push_back(*ref);
        on_page(*ref);
        if (doc.page_done()) {
            for (Frame& f : path) f.node.reset();
        }
    }
    return pages;
}

}  // namespace leafscan::detail
