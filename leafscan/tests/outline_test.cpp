/*
 * Checks what read_outline makes of hand-written outline items: titles, page numbers, nesting, and
 * the cases where no outline comes back. outline_pdf relies on PdfBuilder numbering objects from 1
 * in the order of its add calls, so items can name each other as 6, 7, 8 and on, while objects 4
 * and 5 are pages 1 and 2. Each file goes through open_ok, which throws if it does not open,
 * before the outline is read.
 */
#include <gtest/gtest.h>

#include "parser/metadata.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

using testing::open_ok;
using testing::PdfBuilder;
using testing::ref;

// Catalog 1 with Outlines 3; Pages 2 with two pages 4 and 5; outline items from `items`
// (object bodies, numbered from 6 on).
std::string outline_pdf(const std::vector<std::string>& items,
                        const std::string& outlines = "<< /First 6 0 R >>") {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    b.add("<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>");
    b.add(outlines);
    b.add("<< /Type /Page /Parent 2 0 R >>");
    b.add("<< /Type /Page /Parent 2 0 R >>");
    for (const auto& item : items) b.add(item);
    return b.build(1);
}

// Object 6 leads to child 8 and sibling 7, and 8 leads to 9, hence two top items and two children.
// The hex title is UTF-16BE after a byte order mark: 0054 0077 006F reads as "Two".
TEST(OutlineTest, TitlesPagesAndChildren) {
    const auto parser = open_ok(outline_pdf({
        "<< /Title (One) /Dest [5 0 R /XYZ 0 0 0] /First 8 0 R /Next 7 0 R >>",  // 6
        "<< /Title <FEFF00540077006F> /A 10 0 R >>",                             // 7
        "<< /Title (Child A) /Dest [4 0 R /Fit] /Next 9 0 R >>",                 // 8
        "<< /A << /S /GoTo /D [5 0 R /Fit] >> >>",                               // 9
        "<< /S /GoTo /D [4 0 R /Fit] >>",                                        // 10
    }));
    const auto outline = read_outline(parser);
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->size(), 2u);
    const auto& one = (*outline)[0];
    EXPECT_EQ(one.title, "One");
    EXPECT_EQ(one.page, 2u);
    EXPECT_EQ(one.depth, 0);
    ASSERT_EQ(one.children.size(), 2u);
    EXPECT_EQ(one.children[0].title, "Child A");
    EXPECT_EQ(one.children[0].page, 1u);
    EXPECT_EQ(one.children[0].depth, 1);
    EXPECT_EQ(one.children[1].title, "");
    EXPECT_FALSE(one.children[1].page);  // direct action dictionary: not looked at
    EXPECT_EQ((*outline)[1].title, "Two");
    EXPECT_EQ((*outline)[1].page, 1u);  // action by reference
}

TEST(OutlineTest, DestinationForms) {
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"[4 0 R /Fit]", 1u},       {"[5 0 R]", 2u},
        {"[0 /Fit]", std::nullopt}, {"[3 0 R /Fit]", std::nullopt},  // not a page
        {"(named)", std::nullopt},  {"/Named", std::nullopt},
        {"11 0 R", std::nullopt},  // reference to an array is not followed
        {"[]", std::nullopt},
    };
    for (const auto& [dest, page] : cases) {
        std::vector<std::string> items = {"<< /Title (x) /Dest " + dest + " >>"};
        // Four nulls take numbers 7 to 10, so the array lands on 11, the object that the "11 0 R"
        // case names.
        for (int i = 7; i < 11; ++i) items.push_back("null");
        items.push_back("[4 0 R /Fit]");
        const auto outline = read_outline(open_ok(outline_pdf(items)));
        ASSERT_TRUE(outline) << dest;
        EXPECT_EQ(outline->at(0).page, page) << dest;
    }
}

// Object 6 is reached again from 7 and from its own child 8, and 8 from itself. A repeated item
// ends its chain, which leaves a and b on top and c alone below a.
TEST(OutlineTest, CyclesAreReadOnce) {
    const auto outline = read_outline(open_ok(outline_pdf({
        "<< /Title (a) /Next 7 0 R /First 8 0 R >>",  // 6
        "<< /Title (b) /Next 6 0 R >>",               // 7: back to the first
        "<< /Title (c) /First 6 0 R /Next 8 0 R >>",  // 8: child pointing up, and to itself
    })));
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->size(), 2u);
    EXPECT_EQ((*outline)[0].title, "a");
    ASSERT_EQ((*outline)[0].children.size(), 1u);
    EXPECT_TRUE((*outline)[0].children[0].children.empty());
    EXPECT_EQ((*outline)[1].title, "b");
}

TEST(OutlineTest, DepthLimit) {
    std::vector<std::string> items;
    for (int i = 0; i < 100; ++i) {
        // Item i is object 6 + i and names 7 + i as its child, so the chain runs deeper than the
        // limit.
        items.push_back("<< /Title (d" + std::to_string(i) + ") /First " + ref(7 + i) + " >>");
    }
    const auto outline = read_outline(open_ok(outline_pdf(items)));
    ASSERT_TRUE(outline);
    int levels = 0;
    const OutlineItem* item = &outline->at(0);
    while (true) {
        EXPECT_EQ(item->depth, levels);
        ++levels;
        if (item->children.empty()) break;
        item = &item->children[0];
    }
    // 65 levels are depths 0 to 64; what lies deeper is dropped without failing the read.
    EXPECT_EQ(levels, 65);
}

// A long Next chain is a loop, not a recursion.
TEST(OutlineTest, LongSiblingChain) {
    constexpr int kItems = 100000;
    std::vector<std::string> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        // Only the last item lacks /Next, so "last" at the back shows that the chain was read to
        // its end.
        items.push_back(i + 1 < kItems ? "<< /Title (t) /Next " + ref(7 + i) + " >>"
                                       : "<< /Title (last) >>");
    }
    const auto outline = read_outline(open_ok(outline_pdf(items)));
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->size(), static_cast<size_t>(kItems));
    EXPECT_EQ(outline->back().title, "last");
}

// Absent means an empty result, not an empty list: no /First, a /First naming an object that does
// not exist, or one naming a string.
TEST(OutlineTest, AbsentOutlines) {
    EXPECT_FALSE(read_outline(open_ok(outline_pdf({"<< /Title (x) >>"}, "<< >>"))));
    EXPECT_FALSE(read_outline(open_ok(outline_pdf({"<< /Title (x) >>"}, "<< /First 99 0 R >>"))));
    EXPECT_FALSE(read_outline(open_ok(outline_pdf({"(not an item)"}))));
    // An /Outlines dictionary written inside the catalog also counts as absent, although its
    // /First names a usable item.
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R /Outlines << /First 3 0 R >> >>");
    b.add("<< /Type /Pages /Kids [] /Count 0 >>");
    b.add("<< /Title (x) >>");
    EXPECT_FALSE(read_outline(open_ok(b.build(1))));
}

}  // namespace
}  // namespace leafscan
