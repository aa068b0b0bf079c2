/*
 * Drives DOCX packages built in memory through convert_bytes and checks the resulting text,
 * pictures, warnings or exact error message. The stages run in a fixed order: input size, opening
 * the archive, the sum of declared entry sizes, then reading and rendering the parts. Fixtures
 * misstate sizes or checksums so that the message shows which stage refused them. A few tests call
 * the relationship parser, the picture path rule and the placeholder resolver directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "converter/docx_frame.h"
#include "converter/pictures.h"
#include "converter/relationships.h"
#include "dovetext/convert.h"
#include "dovetext/docx.h"
#include "zip_builder.h"

namespace dovetext {
namespace {

using testing::build_zip;
using testing::document_xml;
using testing::docx_package;
using testing::ZipEntry;

const std::string kDoc = document_xml("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>");

Result<ConversionResult> convert(const std::string& bytes, ConvertOptions options = {}) {
    return convert_bytes(bytes, "docx", options);
}

// Gives successes a text too, so an unexpected success shows up as a mismatch instead of a call to
// error() on a result that has none.
std::string error_text(const Result<ConversionResult>& r) {
    return r.ok() ? "<ok>" : r.error().display();
}

TEST(Frame, MinimalPackageConverts) {
    auto r = convert(docx_package({{"word/document.xml", kDoc}}));
    ASSERT_TRUE(r.ok()) << error_text(r);
    EXPECT_EQ(r.value().markdown, "Hello\n");
    EXPECT_EQ(r.value().plain_text, "Hello\n");
    EXPECT_TRUE(r.value().images.empty());
}

TEST(Frame, FormatNameIsNormalised) {
    const std::string pkg = docx_package({{"word/document.xml", kDoc}});
    for (const char* f : {"docx", " .DOCX ", "..Docx"})
        EXPECT_TRUE(convert_bytes(pkg, f, {}).ok()) << f;
    EXPECT_FALSE(convert_bytes(pkg, "pdf", {}).ok());
    // The converter itself matches only the lower-case name, so convert_bytes has to trim spaces,
    // strip leading dots and fold case before the lookup.
    DocxConverter c;
    EXPECT_EQ(c.name(), "docx");
    EXPECT_TRUE(c.supports_extension("docx"));
    EXPECT_FALSE(c.supports_extension("DOCX"));
}

TEST(Frame, ErrorTexts) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;
    };
    // After name and content, a ZipEntry takes a deflate flag, the declared size and the checksum.
    // A declared size one byte off in either direction must fail the read rather than yield short
    // or cut text, and the stored variant checks that this holds without decompression too.
    const std::string doc_lies_big = build_zip(
        {ZipEntry{"word/document.xml", kDoc, true, static_cast<std::uint32_t>(kDoc.size() + 1)}});
    const std::string doc_lies_small = build_zip(
        {ZipEntry{"word/document.xml", kDoc, true, static_cast<std::uint32_t>(kDoc.size() - 1)}});
    const std::string stored_lies_small = build_zip(
        {ZipEntry{"word/document.xml", kDoc, false, static_cast<std::uint32_t>(kDoc.size() - 1)}});
    const std::string bad_crc =
        build_zip({ZipEntry{"word/document.xml", kDoc, true, std::nullopt, 0xDEADBEEF}});
    // E9 opens a three-byte UTF-8 sequence, but a tag follows it, so the part is read intact and
    // then fails as text.
    const std::string latin1 = build_zip(
        {ZipEntry{"word/document.xml", document_xml("<w:p><w:r><w:t>caf\xE9</w:t></w:r></w:p>")}});
    // A package may lack styles, but a styles part that is present and damaged fails the whole
    // conversion, even though the document part is fine.
    const std::string bad_styles =
        build_zip({ZipEntry{"word/styles.xml", "<w:styles/>", true, std::nullopt, 1},
                   ZipEntry{"word/document.xml", kDoc}});
    const std::string ok_pkg = docx_package({{"word/document.xml", kDoc}});
    const Case cases[] = {
        {"not a zip", "this is not a zip archive at all, just text", "failed to read ZIP archive"},
        {"empty input", "", "failed to read ZIP archive"},
        {"truncated", ok_pkg.substr(0, ok_pkg.size() / 2), "failed to read ZIP archive"},
        {"missing document", docx_package({{"word/styles.xml", "<w:styles/>"}}),
         "malformed document: missing word/document.xml"},
        {"size lies upwards", doc_lies_big, "I/O error"},
        {"size lies downwards", doc_lies_small, "I/O error"},
        {"stored size lies downwards", stored_lies_small, "I/O error"},
        {"bad crc", bad_crc, "I/O error"},
        {"bad crc in styles", bad_styles, "I/O error"},
        {"not UTF-8", latin1, "I/O error"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(convert(c.bytes)), c.text) << c.what;
}

TEST(Frame, InputLimitBoundary) {
    const std::string pkg = docx_package({{"word/document.xml", kDoc}});
    ConvertOptions options;
    // The limit is inclusive: a package of exactly this size passes, and one byte less room
    // refuses it.
    options.max_input_bytes = pkg.size();
    EXPECT_TRUE(convert(pkg, options).ok());
    options.max_input_bytes = pkg.size() - 1;
    EXPECT_EQ(error_text(convert(pkg, options)), "input too large: " + std::to_string(pkg.size()) +
                                                     " bytes exceeds limit of " +
                                                     std::to_string(pkg.size() - 1) + " bytes");
    // Checked before the archive is opened: garbage over the limit is "too large".
    options.max_input_bytes = 3;
    EXPECT_EQ(error_text(convert("garbage", options)),
              "input too large: 7 bytes exceeds limit of 3 bytes");
}

TEST(Frame, DeclaredSizeBudgetBoundary) {
    const std::string pad(1000, 'x');
    const std::string pkg =
        build_zip({ZipEntry{"pad.bin", pad}, ZipEntry{"word/document.xml", kDoc}});
    // The budget counts every readable entry, including pad.bin, which the conversion has no use
    // for. A total equal to the limit still passes.
    const std::uint64_t total = pad.size() + kDoc.size();
    ConvertOptions options;
    options.max_uncompressed_zip_bytes = total;
    EXPECT_TRUE(convert(pkg, options).ok());
    options.max_uncompressed_zip_bytes = total - 1;
    EXPECT_EQ(error_text(convert(pkg, options)), "input too large: " + std::to_string(total) +
                                                     " bytes exceeds limit of " +
                                                     std::to_string(total - 1) + " bytes");
}

TEST(Frame, BudgetAtTheRealLimits) {
    // Entries that declare 524,288,000 bytes in all pass; one byte more does not. The
    // declared sizes lie, so only the budget is exercised (the padding entries are never read).
    const std::uint32_t half = 262144000u - static_cast<std::uint32_t>(kDoc.size());
    auto pkg = [&](std::uint32_t extra) {
        return build_zip({ZipEntry{"a.bin", "a", true, half},
                          ZipEntry{"b.bin", "b", true, 262144000u + extra},
                          ZipEntry{"word/document.xml", kDoc}});
    };
    EXPECT_TRUE(convert(pkg(0)).ok());
    EXPECT_EQ(error_text(convert(pkg(1))),
              "input too large: 524288001 bytes exceeds limit of 524288000 bytes");
}

TEST(Frame, EntryWithUnreadableLocalHeaderIsLeftOutOfTheBudget) {
    ZipEntry bogus{"junk.bin", "j", true, 0x7FFFFFFF};
    bogus.break_local_header = true;
    const std::string pkg = build_zip({bogus, ZipEntry{"word/document.xml", kDoc}});
    ConvertOptions options;
    // Leaves no room beyond the document itself, so counting even part of the junk entry's
    // declared 2,147,483,647 bytes would fail the conversion.
    options.max_uncompressed_zip_bytes = kDoc.size();
    auto r = convert(pkg, options);
    ASSERT_TRUE(r.ok()) << error_text(r);
    EXPECT_EQ(r.value().markdown, "Hello\n");
}

TEST(Frame, ZipBombIsRefusedBeforeInflating) {
    // 64 MiB of zeros deflates to ~64 KiB; the budget refuses it from the declared size.
    const std::string zeros(64u << 20, '\0');
    const std::string pkg = build_zip({ZipEntry{"word/document.xml", zeros}});
    EXPECT_LT(pkg.size(), 200u * 1024);
    ConvertOptions options;
    options.max_uncompressed_zip_bytes = 1u << 20;
    EXPECT_EQ(error_text(convert(pkg, options)),
              "input too large: 67108864 bytes exceeds limit of 1048576 bytes");
    // Declared small but inflating to 64 MiB: the read stops one byte past the declared size.
    const std::string lying = build_zip({ZipEntry{"word/document.xml", zeros, true, 100}});
    // The declared 100 bytes fit the 1,048,576 byte budget, so this error comes from the read, not
    // from the budget.
    EXPECT_EQ(error_text(convert(lying, options)), "I/O error");
}

TEST(Frame, OptionalPartsAndPlaceholders) {
    // The repeated rId1 checks that the later entry wins, which is why the Markdown names
    // image1.png and not first.png. The last entry has no Id and is skipped, leaving three in the
    // table.
    const std::string rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="image" Target="media/first.png"/>
  <Relationship Id="rId1" Type="image" Target="media/image1.png"/>
  <Relationship Id="rId2" Type="hyperlink" Target="https://example.com/?a=1&amp;b=2" TargetMode="External"/>
  <Relationship Id="rId3" Target="x&bad;y"/>
  <Relationship Target="no-id"/>
</Relationships>)";
    const std::string body =
        "<w:p><w:r><w:drawing><wp:docPr id=\"1\" descr=\"Logo\"/><a:blip r:embed=\"rId1\"/>"
        "</w:drawing></w:r></w:p>"
        "<w:p><w:hyperlink r:id=\"rId2\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"heading1\"/></w:pPr><w:r><w:t>Top</w:t></w:r></w:p>";
    auto r = convert(docx_package(
        {{"word/_rels/document.xml.rels", rels}, {"word/document.xml", document_xml(body)}}));
    ASSERT_TRUE(r.ok()) << error_text(r);
    // The picture shows only the file name of its target, and the link target has its &amp;
    // decoded. In the plain text the picture shrinks to its description and the link to its words.
    EXPECT_EQ(r.value().markdown,
              "![Logo](image1.png)\n\n[link](https://example.com/?a=1&b=2)\n\n# Top\n");
    EXPECT_EQ(r.value().plain_text, "Logo\n\nlink\n\nTop\n");
    EXPECT_EQ(r.value().title, "Top");

    // Parsed directly because the body never refers to rId3, so its target and missing type would
    // not show in the converted text.
    auto table = docx::parse_relationships(rels);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("rId3").target, "x&bad;y");  // undecodable: kept as written
    EXPECT_EQ(table.at("rId3").type, "");
}

TEST(Frame, ImagePassReadsLinkedPicturesUnderOneBudget) {
    const std::string rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rA" Type="image" Target="media/a.png"/>
  <Relationship Id="rB" Type="image" Target="/word/media/b.png"/>
  <Relationship Id="rC" Type="image" Target="../../escape/c.png"/>
  <Relationship Id="rD" Type="image" Target="media/missing.png"/>
  <Relationship Id="rE" Type="image" Target="media/big.png"/>
</Relationships>)";
    std::string body;
    // Pictures come out in order of first use, and the second rA adds no copy. The target of rC
    // climbs out of the package and that of rD does not exist; both are left out without failing
    // the conversion.
    for (const char* id : {"rA", "rB", "rA", "rC", "rD", "rE"})
        body += std::string("<w:p><w:r><w:drawing><a:blip r:embed=\"") + id +
                "\"/></w:drawing></w:r></w:p>";
    const std::string pkg = docx_package({{"word/_rels/document.xml.rels", rels},
                                          {"word/document.xml", document_xml(body)},
                                          {"word/media/a.png", std::string("A\0\xff", 3)},
                                          {"word/media/b.png", "BB"},
                                          {"word/media/big.png", std::string(100, 'x')}});
    ConvertOptions options;
    EXPECT_TRUE(convert(pkg, options).value().images.empty()) << "off unless asked for";
    options.extract_images = true;
    // The two small pictures use 3 + 2 = 5 of the 50 bytes, so the 100 bytes of big.png cannot
    // fit. It is dropped with a warning and the others are kept.
    options.max_total_image_bytes = 50;
    auto r = convert(pkg, options);
    ASSERT_TRUE(r.ok()) << error_text(r);
    const auto& images = r.value().images;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].name, "a.png");
    EXPECT_EQ(images[0].bytes, std::string("A\0\xff", 3)) << "binary, not UTF-8 checked";
    EXPECT_EQ(images[1].name, "b.png");
    EXPECT_EQ(images[1].bytes, "BB");
    int over = 0;
    for (const auto& w : r.value().warnings) over += w.code == WarningCode::ResourceLimitReached;
    EXPECT_EQ(over, 1) << "big.png is over the budget";
    // Targets are relative to the word folder. One step up reaches the package root, a second step
    // leaves it and gives an empty name, as does a web address.
    EXPECT_EQ(docx::picture_part_name("media/x.png"), "word/media/x.png");
    EXPECT_EQ(docx::picture_part_name("../customXml/x.png"), "customXml/x.png");
    EXPECT_EQ(docx::picture_part_name("../../x.png"), "");
    EXPECT_EQ(docx::picture_part_name("https://example.com/x.png"), "");
}

TEST(Frame, PlaceholderResolutionReplacesTheFirstMarkdownOccurrence) {
    std::string md = "![__img_0__](a.png) and ![__img_0__](a.png)";
    std::string plain = "__img_0__ __img_0__";
    // One record stands for one picture, so it uses up a single Markdown occurrence, while the
    // plain text has every occurrence replaced.
    docx::resolve_image_placeholders(md, plain, {{"__img_0__", "Alt", "a.png", "media/a.png"}});
    EXPECT_EQ(md, "![Alt](a.png) and ![__img_0__](a.png)");
    EXPECT_EQ(plain, "Alt Alt");
}

TEST(Frame, PlaceholderResolutionIsLinearInThePictureCount) {
    // No time is asserted. The count is large enough that searching the whole text again for each
    // picture would make the test noticeably slow.
    const std::size_t n = 50000;
    std::string md;
    std::string plain;
    std::vector<docx::ImageRecord> images;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string ph = "__img_" + std::to_string(i) + "__";
        md += "![" + ph + "](p.png) ";
        plain += ph + " ";
        images.push_back({ph, "a" + std::to_string(i), "p.png", "media/p.png"});
    }
    // Neither addition may change: 01 is not a number the loop generated, and the record for 7 was
    // already used by the earlier picture. Together they are 34 characters long, which is the
    // offset checked below.
    md += "__img_01__ ![__img_7__](other.png)";
    plain += "__img_01__";
    docx::resolve_image_placeholders(md, plain, images);
    EXPECT_EQ(md.substr(0, 28), "![a0](p.png) ![a1](p.png) ![");
    EXPECT_EQ(md.find("__img_"), md.size() - 34);  // only the two that are no placeholders left
    EXPECT_EQ(plain.substr(0, 6), "a0 a1 ");
    EXPECT_EQ(plain.substr(plain.size() - 17), "a49999 __img_01__");
}

// An empty document part counts as present, unlike a missing one, and gives no text, not even the
// final newline.
TEST(Frame, EmptyDocumentPartGivesEmptyMarkdown) {
    auto r = convert(docx_package({{"word/document.xml", ""}}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().markdown, "");
}

TEST(Frame, BillionLaughsAndExternalEntitiesAreInert) {
    std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY lol \"lol\">";
    // Each level refers ten times to the one below it, so full expansion of lol9 would need
    // 100,000,000 copies of lol1.
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&lol" + std::to_string(i - 1 == 0 ? 0 : i - 1) + ";";
        dtd += "\">";
    }
    dtd += "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>";
    const std::string doc =
        dtd +
        "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r>"
        "<w:r><w:t>&xxe;</w:t></w:r><w:r><w:t>safe</w:t></w:r></w:p></w:body></w:document>";
    auto r = convert(docx_package({{"word/document.xml", doc}}));
    ASSERT_TRUE(r.ok()) << error_text(r);
    // Each custom entity reference becomes a single replacement character, without expansion or
    // file access, and the text after it survives.
    EXPECT_EQ(r.value().markdown, "\uFFFD\uFFFDsafe\n");
}

}  // namespace
}  // namespace dovetext
