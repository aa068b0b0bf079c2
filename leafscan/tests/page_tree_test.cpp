// The page list read from hand-made page trees, damaged ones included, and whole conversions
// of documents long enough to span several batches of parsed objects.
#include <gtest/gtest.h>

#include <functional>

#include "leafscan/convert.h"
#include "parser/limits.h"
#include "parser/metadata.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

using testing::PdfBuilder;
using testing::ref;

// Builds a document whose catalog is object 1; pages show their label in font F1.
struct Tree {
    // Must stay declared before `catalog`, whose initializer calls reserve() on it; members are
    // initialized in declaration order.
    PdfBuilder b;
    int catalog = b.reserve();

    // Returns the page's object number. `extra` replaces the /Type entry, so "" gives a node
    // without a type. The label goes into a PDF literal string as it is, so it must not hold
    // unbalanced parentheses or backslashes.
    int page(const std::string& label, int parent, const std::string& extra = "/Type /Page") {
        const int content = b.add_stream("BT /F1 12 Tf 72 700 Td (" + label + ") Tj ET");
        return b.add("<< " + extra + " /Parent " + ref(parent) + " /Contents " + ref(content) +
                     " >>");
    }
    // `parent` 0: none.
    void branch(int number, const std::string& kids, int parent = 0,
                const std::string& extra = "/Type /Pages") {
        // Kids name their parent and the parent names its kids, so `number` has to be reserved
        // before the pages are added; set() then fills it in once all the numbers are known.
        const std::string up = parent != 0 ? " /Parent " + ref(parent) : "";
        b.set(number, "<< " + extra + up + " /Kids [" + kids + "] >>");
    }
    // `pages_entry` is raw PDF text, which lets a case point /Pages at something other than the
    // root.
    std::string build(const std::string& pages_entry, const std::string& catalog_extra = "") {
        b.set(catalog, "<< /Type /Catalog /Pages " + pages_entry + " " + catalog_extra + " >>");
        return b.build(catalog);
    }
};

// The decoded label of every listed page in order, or "none".
std::string listed(const std::string& pdf) {
    const auto parser = testing::open_ok(pdf);
    std::string out;
    for (const auto& [number, page] : parser.backend().pages()) {
        if (!out.empty()) out += ' ';
        // page_text gives "error: ..." for a page whose content cannot be read, so such a page
        // shows up in the comparison instead of vanishing.
        out += testing::page_text(parser, number);
    }
    return out.empty() ? "none" : out;
}

// `differences` is a code followed by glyph names: "90 /X" makes code 90, the letter Z, read as X.
std::string font(const std::string& differences) {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [" +
           differences + "] >> >>";
}

// A font whose ToUnicode map reads code 0x41 as the character of UTF-16 hex `unit`.
int mapped_font(PdfBuilder& b, const std::string& unit) {
    const int map = b.add_stream(
        "begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
        "1 beginbfchar <41> <" +
        unit + "> endbfchar endcmap");
    return b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Custom /ToUnicode " + ref(map) + " >>");
}

// Returns dictionary text, not an object number; callers add it as an object when several nodes
// are to refer to it.
std::string resources(int font_number) {
    return "<< /Font << /F1 " + ref(font_number) + " >> >>";
}

// Each case builds its tree in a fresh Tree and compares the labels in page order. A damaged node
// costs only itself in some cases, while a repeated branch or a loop empties the whole list.
TEST(PageTreeTest, DamagedTreesListTheirPages) {
    struct Case {
        const char* name;
        std::function<std::string(Tree&)> make;
        const char* expected;
    };
    const Case cases[] = {
        {"nested branches keep tree order",
         [](Tree& t) {
             const int root = t.b.reserve(), mid = t.b.reserve();
             const int a = t.page("A", root), b1 = t.page("B1", mid), b2 = t.page("B2", mid);
             const int c = t.page("C", root);
             t.branch(mid, ref(b1) + " " + ref(b2), root);
             t.branch(root, ref(a) + " " + ref(mid) + " " + ref(c));
             return t.build(ref(root));
         },
         "A B1 B2 C"},
        {"a wrong /Count is not relied on",
         [](Tree& t) {
             const int root = t.b.reserve(), mid = t.b.reserve();
             const int a = t.page("A", root), b = t.page("B", mid);
             // Neither count matches: 0 would hide B and 7 would promise pages that are not there.
             // Both pages are found through /Kids.
             t.branch(mid, ref(b), root, "/Type /Pages /Count 0");
             t.branch(root, ref(a) + " " + ref(mid), 0, "/Type /Pages /Count 7");
             return t.build(ref(root));
         },
         "A B"},
        {"nodes without /Type",
         [](Tree& t) {
             const int root = t.b.reserve(), mid = t.b.reserve();
             // Below the root, /Kids decides what a node is: B is a page despite its /Pages type,
             // and the untyped `mid` is a branch because it has kids. The root is read as a branch
             // although it says /Page.
             const int a = t.page("A", mid, ""), b = t.page("B", root, "/Type /Pages");
             t.branch(mid, ref(a), root, "");
             t.branch(root, ref(mid) + " " + ref(b), 0, "/Type /Page");
             return t.build(ref(root));
         },
         "A B"},
        {"direct kids that are no dictionary are left out",
         [](Tree& t) {
             const int root = t.b.reserve();
             const int a = t.page("A", root), b = t.page("B", root);
             t.branch(root, ref(a) + " null 42 (x) [1] " + ref(b));
             return t.build(ref(root));
         },
         "A B"},
        {"a page listed twice appears twice",
         [](Tree& t) {
             const int root = t.b.reserve();
             const int a = t.page("A", root);
             // Unlike a repeated branch, a repeated page is accepted, and each mention takes a
             // page number of its own.
             t.branch(root, ref(a) + " " + ref(a));
             return t.build(ref(root));
         },
         "A A"},
        {"a page written inside its parent",
         [](Tree& t) {
             const int root = t.b.reserve();
             const int a = t.page("A", root);
             const int content = t.b.add_stream("BT /F1 12 Tf (D) Tj ET");
             // D is a dictionary inside /Kids, with no object number and no /Parent, and is still
             // listed after A.
             t.branch(root, ref(a) + " << /Type /Page /Contents " + ref(content) + " >>");
             return t.build(ref(root));
         },
         "A D"},
        {"a catalog naming a page climbs to the root",
         [](Tree& t) {
             const int root = t.b.reserve();
             const int a = t.page("A", root), b = t.page("B", root);
             t.branch(root, ref(a) + " " + ref(b));
             // /Pages names B, yet A is expected too: the reader follows /Parent up to the root
             // and lists from there.
             return t.build(ref(b));
         },
         "A B"},
        {"a loop in /Kids",
         [](Tree& t) {
             const int root = t.b.reserve(), mid = t.b.reserve();
             const int a = t.page("A", root);
             // `mid` has the root as its kid. A comes before the loop in tree order and is lost
             // all the same.
             t.branch(mid, ref(root), root);
             t.branch(root, ref(a) + " " + ref(mid));
             return t.build(ref(root));
         },
         "none"},
        {"a subtree listed twice",
         [](Tree& t) {
             const int root = t.b.reserve(), mid = t.b.reserve();
             const int a = t.page("A", mid);
             t.branch(mid, ref(a), root);
             // There is no loop here, but reaching `mid` a second time still voids the list, A
             // included.
             t.branch(root, ref(mid) + " " + ref(mid));
             return t.build(ref(root));
         },
         "none"},
        {"a root without /Kids",
         [](Tree& t) {
             // The /Count of 1 does not help, and the root itself is not taken for a page.
             const int root = t.b.add("<< /Type /Pages /Count 1 >>");
             return t.build(ref(root));
         },
         "none"},
        {"resources inherited from the nearest ancestor that has them",
         [](Tree& t) {
             const int root = t.b.reserve(), mid = t.b.reserve(), low = t.b.reserve();
             const int far = t.b.add(resources(mapped_font(t.b, "005A")));
             const int near = t.b.add(resources(mapped_font(t.b, "0059")));
             // Both pages show code 0x41, so the output tells which font was used. A climbs from
             // `low`, which has no resources, to `mid` and reads 0059, "Y"; B sits right under the
             // root and reads 005A, "Z".
             const int a = t.page("A", low), b = t.page("A", root);
             t.branch(low, ref(a), mid);
             t.branch(mid, ref(low), root, "/Type /Pages /Resources " + ref(near));
             t.branch(root, ref(mid) + " " + ref(b), 0, "/Type /Pages /Resources " + ref(far));
             return t.build(ref(root));
         },
         "Y Z"},
    };
    for (const Case& c : cases) {
        Tree t;
        EXPECT_EQ(listed(c.make(t)), c.expected) << c.name;
    }
}

// Pages "P1".."Pn" under branches of ten, sharing one font held by the root. `kid_of` may
// replace the reference to a page in its branch; `finish` may add objects and catalog entries.
std::string long_document(int pages, const std::function<std::string(Tree&, int, int)>& kid_of,
                          const std::function<std::string(Tree&)>& finish = {}) {
    Tree t;
    const int root = t.b.reserve();
    // Pages have no resources of their own, so a Z that shows as X proves that the root's font was
    // inherited.
    const int shared = t.b.add(resources(t.b.add(font("90 /X"))));
    std::string branches;
    // With 23 pages the branches start at 1, 11 and 21, and the last one holds three pages.
    for (int first = 1; first <= pages; first += 10) {
        const int branch = t.b.reserve();
        std::string kids;
        for (int n = first; n < first + 10 && n <= pages; ++n) {
            kids += kid_of(t, branch, n) + " ";
        }
        t.branch(branch, kids, root);
        branches += ref(branch) + " ";
    }
    t.branch(root, branches, 0, "/Type /Pages /Resources " + ref(shared));
    // `finish` runs after every kid_of call, so it can use object numbers noted while the pages
    // were made.
    return t.build(ref(root), finish ? finish(t) : "");
}

std::string plain_page(Tree& t, int branch, int n) {
    return ref(t.page("P" + std::to_string(n) + "Z", branch));
}

Result<std::string, PdfError> convert(const std::string& pdf) {
    return pdf_to_markdown(pdf, import_pdf_options(), import_render_options());
}

// Each page's text in order, read through the shared font ("Z" shows as "X").
void expect_all_pages(const Result<std::string, PdfError>& md, int pages) {
    ASSERT_TRUE(md.ok()) << md.error().display();
    // Each search starts behind the last match, which makes page order part of the check. The
    // closing X keeps "P1X" from matching inside "P10X".
    std::size_t at = 0;
    for (int n = 1; n <= pages; ++n) {
        const std::string want = "P" + std::to_string(n) + "X";
        const std::size_t found = md->find(want, at);
        ASSERT_NE(found, std::string::npos) << want;
        at = found + want.size();
    }
}

TEST(PageTreeTest, LongDocumentsConvertAcrossBatches) {
    // Two full batches and 50 pages more, so the conversion has to cross a batch boundary twice.
    const int pages = static_cast<int>(2 * detail::kPagesPerObjectBatch + 50);
    expect_all_pages(convert(long_document(pages, plain_page)), pages);

    // A direct page past the first batch keeps the document open from there on.
    const int direct_at = static_cast<int>(detail::kPagesPerObjectBatch + 20);
    const auto with_direct = [&](Tree& t, int branch, int n) {
        if (n != direct_at) return plain_page(t, branch, n);
        const int content = t.b.add_stream("BT /F1 12 Tf (P" + std::to_string(n) + "Z) Tj ET");
        // Returns the dictionary itself where plain_page returns a reference, so this page has no
        // object number.
        return "<< /Type /Page /Parent " + ref(branch) + " /Contents " + ref(content) + " >>";
    };
    expect_all_pages(convert(long_document(pages, with_direct)), pages);

    // An outline read before anything else finds its page past the first batch.
    int target = 0;
    const auto remember = [&](Tree& t, int branch, int n) {
        std::string kid = plain_page(t, branch, n);
        // stoi stops at the first space, so "123 0 R" gives object number 123.
        if (n == direct_at) target = std::stoi(kid);
        return kid;
    };
    // Passed as `finish`, so `target` is already set when the destination is written; it is
    // captured by reference for that reason.
    const auto outline = [&](Tree& t) {
        const int outlines = t.b.reserve();
        const int item = t.b.add("<< /Title (Far) /Parent " + ref(outlines) + " /Dest [" +
                                 ref(target) + " /Fit] >>");
        t.b.set(outlines,
                "<< /Type /Outlines /First " + ref(item) + " /Last " + ref(item) + " /Count 1 >>");
        return "/Outlines " + ref(outlines);
    };
    const auto parser = testing::open_ok(long_document(pages, remember, outline));
    const auto items = read_outline(parser);
    ASSERT_TRUE(items && items->size() == 1);
    // The destination names an object, and the outline must turn it into the page's place in the
    // document, counted from 1.
    EXPECT_EQ(items->front().page, static_cast<std::uint32_t>(direct_at));

    // A loop found after pages were converted still makes the whole document unreadable.
    const int loop_at = static_cast<int>(detail::kPagesPerObjectBatch + 30);
    const auto with_loop = [&](Tree& t, int branch, int n) {
        if (n != loop_at) return plain_page(t, branch, n);
        // This kid is a branch whose only kid is the branch that holds it. It lies past the first
        // batch, so the pages before it look sound until the walk gets there.
        return ref(t.b.add("<< /Type /Pages /Kids [" + ref(branch) + "] >>"));
    };
    const auto looped = convert(long_document(pages, with_loop));
    // The result is an error with no text, not the Markdown of the pages before the loop.
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().display(),
              "Corrupted PDF structure: no page of the document could be read");
}

}  // namespace
}  // namespace leafscan
