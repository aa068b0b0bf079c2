// The package as a whole: its parts, their content types and relationships, the heading
// styles, page setup and settings, and well-formed XML in every part.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "package_reader.h"
#include "test_images.h"

namespace quillet::docx_export::testing {
namespace {

// Fourteen fixed parts that do not depend on the input. The picture's media part is left out
// because its name carries a number that changes from export to export.
// PicturesAreStoredAndXmlIsDeflated counts 14 deflated entries, so a part added here changes that
// number too.
const char* const kParts[] = {
    "[Content_Types].xml",       "_rels/.rels",         "docProps/app.xml",
    "docProps/core.xml",         "docProps/custom.xml", "word/_rels/document.xml.rels",
    "word/document.xml",         "word/styles.xml",     "word/settings.xml",
    "word/fontTable.xml",        "word/comments.xml",   "word/numbering.xml",
    "word/commentsExtended.xml", "word/footnotes.xml",
};

TEST(Package, HoldsEveryPartWithContentTypesFirst) {
    auto parts = convert("# Title\n\n![](export-image-0)", {image_of(make_png(2, 2), 2, 2)});
    for (const char* name : kParts) EXPECT_EQ(parts.count(name), 1u) << name;
    // The "#order" entry is no part of the package: it lists the entry names in archive order, one
    // per line. Searching backwards from position 0 can only match at the start, so this is a
    // prefix test, and the newline keeps a longer first name from passing.
    EXPECT_EQ(parts["#order"].rfind("[Content_Types].xml\n", 0), 0u);

    XmlNode types = parse_xml(parts["[Content_Types].xml"]);
    std::set<std::string> overrides, defaults;
    for (const XmlNode& c : types.children) {
        if (c.name == "Override") overrides.insert(*c.attr("PartName"));
        if (c.name == "Default") defaults.insert(*c.attr("Extension"));
    }
    for (const char* name : kParts) {
        std::string part = name;
        // Relationship parts get their type from the "rels" default, and the content types part
        // does not list itself, so neither has an override. Override names are absolute, hence the
        // slash added in front of the zip name below.
        if (part.find(".rels") != std::string::npos || part[0] == '[') continue;
        EXPECT_EQ(overrides.count("/" + part), 1u) << part;
    }
    // Equality rather than inclusion: a stray extension fails as well. "png" is expected because
    // the converted text shows a picture.
    EXPECT_EQ(defaults, (std::set<std::string>{"rels", "xml", "png"}));
}

TEST(Package, EveryXmlPartIsWellFormed) {
    // Markup characters go into the heading. The second block holds the control characters 1 to
    // 31, the noncharacters U+FFFE and U+FFFF, an encoded surrogate (ED A0 80) and an overlong
    // slash (C0 AF). XML 1.0 forbids most of these even when escaped, so escaping alone would not
    // make the parts parse.
    std::string hostile = "# <&>\"'\n\n";
    for (int c = 1; c < 32; ++c) hostile += static_cast<char>(c);
    hostile += "\xef\xbf\xbe\xef\xbf\xbf \xed\xa0\x80 \xc0\xaf text";
    auto parts = convert(hostile);
    for (const auto& [name, data] : parts) {
        if (name == "#order" || name.rfind("word/media/", 0) == 0) continue;
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_TRUE(XmlParser(data).parse(error).has_value()) << error;
    }
}

TEST(Package, RelationshipsPointAtPartsThatExist) {
    auto parts = convert("![](export-image-0)", {image_of(make_png(2, 2), 2, 2)});
    // Checks one relationships part and returns its ids, so that the caller can look up references
    // from the document. Targets are relative to the folder of the part that owns the
    // relationships, so "media/x.png" with base "word/" must exist as "word/media/x.png". The
    // input has no links, because an external target would fail the lookup.
    auto check = [&](const std::string& rels, const std::string& base) {
        XmlNode root = parse_xml(parts[rels]);
        std::set<std::string> ids;
        for (const XmlNode& r : root.children) {
            // The insertion reports false for an id already seen, which makes this the uniqueness
            // check.
            EXPECT_TRUE(ids.insert(*r.attr("Id")).second) << *r.attr("Id");
            std::string target = base + *r.attr("Target");
            EXPECT_EQ(parts.count(target), 1u) << rels << " -> " << target;
        }
        return ids;
    };
    check("_rels/.rels", "");
    auto ids = check("word/_rels/document.xml.rels", "word/");
    // Every picture the document shows is related.
    XmlNode doc = parse_xml(parts["word/document.xml"]);
    std::vector<const XmlNode*> blips;
    doc.find_all("a:blip", blips);
    ASSERT_EQ(blips.size(), 1u);
    // The r:embed value is the only tie between the drawing and its media part; an id without a
    // relationship would leave the picture unresolvable.
    EXPECT_EQ(ids.count(*blips[0]->attr("r:embed")), 1u);
}

TEST(Package, LinksAreExternalRelationshipsWithUriTargets) {
    auto parts = convert(
        "[a](http://example.com/x?q=1&r=2) [b](<other file.md>) [c](https://ex.org/caf\u00e9)"
        " [d](#top)");
    XmlNode root = parse_xml(parts["word/_rels/document.xml.rels"]);
    std::map<std::string, std::string> targets;
    for (const XmlNode& r : root.children) {
        // The same part also relates styles, settings and the like, which have no place in the
        // comparison below.
        if (r.attr("Type")->find("/hyperlink") == std::string::npos) continue;
        EXPECT_EQ(*r.attr("TargetMode"), "External");
        targets[*r.attr("Id")] = *r.attr("Target");
    }
    // Ids count up from 1 in document order. The space becomes %20 and é becomes its two UTF-8
    // bytes, %C3%A9, while "&" and "=" stay as written. Comparing whole maps also pins the number
    // of links at four.
    std::map<std::string, std::string> expected{{"rIdLink1", "http://example.com/x?q=1&r=2"},
                                                {"rIdLink2", "other%20file.md"},
                                                {"rIdLink3", "https://ex.org/caf%C3%A9"},
                                                {"rIdLink4", "#top"}};
    EXPECT_EQ(targets, expected);
    // Linked runs carry the character style the style part defines.
    XmlNode styles = parse_xml(parts["word/styles.xml"]);
    bool defined = false;
    // Children of the style part need not be styles, so the attribute is tested for null before it
    // is read.
    for (const XmlNode& st : styles.children)
        if (st.attr("w:styleId") && *st.attr("w:styleId") == "Hyperlink") defined = true;
    EXPECT_TRUE(defined);
    EXPECT_NE(parts["word/document.xml"].find("<w:rStyle w:val=\"Hyperlink\"/>"),
              std::string::npos);
}

TEST(Package, HeadingStylesAreDefinedWithNamesAndOutlineLevels) {
    auto parts = convert("# a");
    XmlNode styles = parse_xml(parts["word/styles.xml"]);
    for (int level = 1; level <= 6; ++level) {
        SCOPED_TRACE(level);
        const XmlNode* style = nullptr;
        // The element name is compared first, so w:styleId is read from w:style elements alone.
        // The pointer refers into the parsed tree, which has to outlive its use below.
        for (const XmlNode& s : styles.children)
            if (s.name == "w:style" && *s.attr("w:styleId") == "Heading" + std::to_string(level))
                style = &s;
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(*style->attr("w:type"), "paragraph");
        // The id and the name differ on purpose: the id is "Heading1", the name is "heading 1" in
        // lower case with a space.
        EXPECT_EQ(*style->child("w:name")->attr("w:val"), "heading " + std::to_string(level));
        const XmlNode* outline = style->find("w:outlineLvl");
        ASSERT_NE(outline, nullptr);
        // Outline levels count from zero, so Heading 1 has level 0 and Heading 6 has level 5.
        EXPECT_EQ(*outline->attr("w:val"), std::to_string(level - 1));
    }
}

TEST(Package, PageSetupAndSettings) {
    auto parts = convert("text");
    XmlNode doc = parse_xml(parts["word/document.xml"]);
    const XmlNode* size = doc.find("w:pgSz");
    const XmlNode* margins = doc.find("w:pgMar");
    ASSERT_NE(size, nullptr);
    ASSERT_NE(margins, nullptr);
    // Page measures are in twentieths of a point, 1440 to the inch: 11906 is 210 mm and 16838 is
    // 297 mm, an upright A4 page. By the same unit the 1701 margins below are 30 mm.
    EXPECT_EQ(*size->attr("w:w"), "11906");
    EXPECT_EQ(*size->attr("w:h"), "16838");
    const std::pair<const char*, const char*> expected[] = {
        {"w:top", "1985"},   {"w:right", "1701"}, {"w:bottom", "1701"}, {"w:left", "1701"},
        {"w:header", "851"}, {"w:footer", "992"}, {"w:gutter", "0"}};
    for (auto [key, value] : expected) EXPECT_EQ(*margins->attr(key), value) << key;
    // The section settings close the body.
    EXPECT_EQ(doc.child("w:body")->children.back().name, "w:sectPr");

    XmlNode settings = parse_xml(parts["word/settings.xml"]);
    EXPECT_EQ(*settings.child("w:defaultTabStop")->attr("w:val"), "840");
    EXPECT_EQ(*settings.child("w:zoom")->attr("w:percent"), "100");
}

TEST(Package, ParagraphIdNamespaceIsDeclaredAndIgnorable) {
    auto parts = convert("text");
    XmlNode doc = parse_xml(parts["word/document.xml"]);
    ASSERT_NE(doc.attr("xmlns:w14"), nullptr);
    EXPECT_EQ(*doc.attr("xmlns:w14"), "http://schemas.microsoft.com/office/word/2010/wordml");
    ASSERT_NE(doc.attr("xmlns:mc"), nullptr);
    ASSERT_NE(doc.attr("mc:Ignorable"), nullptr);
    // mc:Ignorable names prefixes, not namespace addresses, so its value only has meaning while
    // xmlns:w14 is declared on the same element. It lets a reader that does not know the w14
    // namespace skip the paragraph ids instead of rejecting the document.
    EXPECT_EQ(*doc.attr("mc:Ignorable"), "w14");
}

TEST(Package, EmptyDocumentHasABodyWithoutParagraphs) {
    auto parts = convert("");
    XmlNode doc = parse_xml(parts["word/document.xml"]);
    const XmlNode* body = doc.child("w:body");
    ASSERT_NE(body, nullptr);
    // One child, which is the section settings, proves that no empty paragraph was added. The
    // fatal check also guards the index on the next line.
    ASSERT_EQ(body->children.size(), 1u);
    EXPECT_EQ(body->children[0].name, "w:sectPr");
}

TEST(Package, PicturesAreStoredAndXmlIsDeflated) {
    // Calls the converter directly, since the test needs the raw zip bytes and not the unpacked
    // parts that convert returns.
    auto r = markdown_to_docx(std::string(4000, 'a') + "\n\n![](export-image-0)",
                              {image_of(make_png(30, 30), 1, 1)});
    ASSERT_TRUE(r.ok());
    const std::string& zip = r.value();
    // Local file headers: method 0 for the picture, 8 for the XML parts.
    std::size_t at = 0;
    int stored = 0, deflated = 0;
    // Finds entries by the local header signature and steps past its four bytes each time. Central
    // directory records carry a different signature, so an entry is not counted a second time
    // there.
    while ((at = zip.find("PK\x03\x04", at)) != std::string::npos) {
        // The method is a two-byte little-endian field at offset 8; its low byte is enough to tell
        // 0 from 8.
        int method = static_cast<unsigned char>(zip[at + 8]);
        // The name length is little-endian at offset 26, and the name follows the 30-byte fixed
        // header. For "[Content_Types].xml" the bytes are 0x13 0x00, giving 19.
        std::size_t name_len = static_cast<unsigned char>(zip[at + 26]) |
                               (static_cast<unsigned char>(zip[at + 27]) << 8);
        std::string name = zip.substr(at + 30, name_len);
        if (name.rfind("word/media/", 0) == 0) {
            EXPECT_EQ(method, 0) << name;
            ++stored;
        } else {
            EXPECT_EQ(method, 8) << name;
            ++deflated;
        }
        at += 4;
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(deflated, 14);
}

}  // namespace
}  // namespace quillet::docx_export::testing
