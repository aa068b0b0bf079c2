// Picture links: which targets name a picture, where the picture lands, its extent, its
// identifiers across exports, and the errors of bad picture data.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "identifiers.h"
#include "package_reader.h"
#include "test_images.h"

namespace quillet::docx_export::testing {
namespace {

// The rIdImage number of the first picture in a body description, or -1.
long picture_number(const std::vector<std::string>& body) {
    for (const auto& line : body) {
        auto at = line.find("<pic rIdImage");
        // The prefix "<pic rIdImage" is 13 characters long, so parsing starts at the first digit
        // and stops at the space before the extent.
        if (at != std::string::npos) return std::stol(line.substr(at + 13));
    }
    return -1;
}

TEST(PictureLinks, TargetsThatNameAPicture) {
    struct Target {
        std::string target;
        std::size_t records;
        bool picture;
    };
    // After the exact, case-sensitive prefix comes an optional plus and then decimal digits, where
    // leading zeros are allowed. The number must be below the record count, so "export-image-1"
    // needs two records. The two long numbers are the largest 64-bit value and the one after it:
    // neither may wrap round to a valid index.
    const Target targets[] = {
        {"export-image-0", 1, true},
        {"export-image-+0", 1, true},
        {"export-image-00", 1, true},
        {"export-image-1", 2, true},
        {"export-image-", 1, false},
        {"export-image-+", 1, false},
        {"export-image--1", 1, false},
        {"export-image-0x1", 1, false},
        {"export-image-1", 1, false},  // n equal to the count
        {"export-image-0", 0, false},
        {"export-image- 0", 1, false},
        {"export-image-0 ", 1, false},
        {"export-image-18446744073709551615", 1, false},
        {"export-image-18446744073709551616", 1, false},  // beyond 64 bits
        {"Export-Image-0", 1, false},
        {"./export-image-0", 1, false},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.target);
        // A negative result means that the target names no picture.
        EXPECT_EQ(picture_link_index(t.target, t.records) >= 0, t.picture);
    }
    // The other cases check only the sign; this one checks the number itself, at the last valid
    // index of eight records.
    EXPECT_EQ(picture_link_index("export-image-+7", 8), 7);
}

TEST(PictureLinks, PictureReplacesTheLinkAndDropsItsAltText) {
    std::vector<ExportImage> one = {image_of(make_png(4, 2), 100, 50)};
    // Through the Markdown parser: the target after entity and escape decoding.
    const std::pair<std::string, bool> sources[] = {
        {"![diagram](export-image-0)", true},     {"![diagram](<export-image-0>)", true},
        {"![diagram](export-image-&#48;)", true}, {"![diagram](export-image-0 \"title\")", true},
        {"![diagram](export-image-1)", false},    {"![diagram](export-image-)", false},
    };
    for (const auto& [markdown, picture] : sources) {
        SCOPED_TRACE(markdown);
        auto body = body_of(markdown, one);
        ASSERT_EQ(body.size(), 1u);
        if (picture) {
            EXPECT_NE(body[0].find("<pic rIdImage"), std::string::npos) << body[0];
            EXPECT_EQ(body[0].find("diagram"), std::string::npos);
        } else {
            // A link whose target names no record falls back to its alt text as an ordinary run;
            // it is not an error.
            EXPECT_EQ(body[0], R"(P "diagram")");
        }
    }
    // With no records the same link keeps its alt text.
    EXPECT_EQ(body_of("![diagram](export-image-0)"), std::vector<std::string>{R"(P "diagram")"});
}

TEST(PictureLinks, PictureInTheMiddleOfAParagraphSplitsIt) {
    std::vector<ExportImage> one = {image_of(make_png(4, 2), 100, 50)};
    auto body = body_of("before ![*alt* `x`\nmore](export-image-0) after\nline", one);
    // The picture takes a paragraph of its own between the two halves of the text. Its alt text is
    // dropped whole, including the emphasis, code and line break inside.
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0], R"(P "before ")");
    // Picture numbers carry on from earlier exports in the same process, so the number is read
    // from the result instead of being assumed to be 1.
    long n = picture_number(body);
    // The extent is the record's size at 9525 units a pixel: 100 × 9525 = 952500 and 50 × 9525 =
    // 476250. The bitmap's own 4 by 2 pixels play no part.
    EXPECT_EQ(body[1], "P <pic rIdImage" + std::to_string(n) + " 952500x476250>");
    // The spaces next to the picture are kept, and the soft line break shows up as a separate run
    // holding one space.
    EXPECT_EQ(body[2], R"(P " after" " " "line")");
}

TEST(PictureLinks, ExtentComesFromTheRecordInSixtyFourBits) {
    // In 32 bits the third width would wrap to 7604. In the last record 2863311530 × 9525 is
    // 27273042323250, just 6350 above the ceiling, so both of its sides are cut to the same value
    // although the recorded sizes differ.
    const std::pair<ExportImage, std::string> records[] = {
        {image_of(make_png(8, 8), 100, 50), "952500x476250"},
        {image_of(make_png(8, 8), 0, 0), "0x0"},
        // Beyond 32-bit EMU: 450916 x 9525 = 4294974900.
        {image_of(make_png(8, 8), 450916, 1), "4294974900x9525"},
        // The largest extent a drawing accepts is the ceiling.
        {image_of(make_png(8, 8), 4294967295u, 2863311530u), "27273042316900x27273042316900"},
    };
    for (const auto& [record, extent] : records) {
        SCOPED_TRACE(extent);
        auto parts = convert("![](export-image-0)", {record});
        const std::string& xml = parts["word/document.xml"];
        auto body = describe_body(xml);
        ASSERT_EQ(body.size(), 1u);
        EXPECT_NE(body[0].find(" " + extent + ">"), std::string::npos) << body[0];
        // The shape's own size matches the extent.
        XmlNode doc = parse_xml(xml);
        // The drawing states its size twice, once for the space it takes and once for the shape;
        // if the two disagreed, the picture could be shown stretched.
        const XmlNode* ext = doc.find("a:ext");
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(*ext->attr("cx") + "x" + *ext->attr("cy"), extent);
    }
}

TEST(PictureLinks, SecondExportContinuesThePictureAndParagraphCounts) {
    std::vector<ExportImage> one = {image_of(make_png(3, 3), 10, 10)};
    auto first = convert("text\n\n![](export-image-0)", one);
    auto second = convert("text\n\n![](export-image-0)", one);
    long a = picture_number(describe_body(first["word/document.xml"]));
    long b = picture_number(describe_body(second["word/document.xml"]));
    // Also rules out the -1 that picture_number returns when there is no picture, which would make
    // the next comparison meaningless.
    ASSERT_GT(a, 0);
    // Holds because each export shows one picture and no other export runs between the two calls;
    // the count lives longer than a single conversion.
    EXPECT_EQ(b, a + 1);
    // The media part and its relationship carry the same identifier.
    std::string id = "rIdImage" + std::to_string(b);
    EXPECT_EQ(second.count("word/media/" + id + ".png"), 1u);
    EXPECT_NE(second["word/_rels/document.xml.rels"].find("Id=\"" + id + "\""), std::string::npos);
    EXPECT_NE(second["word/_rels/document.xml.rels"].find("Target=\"media/" + id + ".png\""),
              std::string::npos);
    // Paragraph identifiers differ between the two exports.
    XmlNode d1 = parse_xml(first["word/document.xml"]);
    XmlNode d2 = parse_xml(second["word/document.xml"]);
    // The inputs are identical, so the ids can differ only through a count that is kept between
    // exports.
    EXPECT_NE(*d1.find("w:p")->attr("w14:paraId"), *d2.find("w:p")->attr("w14:paraId"));
}

TEST(PictureLinks, RecordLinkedTwiceIsStoredOnce) {
    std::vector<ExportImage> images = {image_of(make_png(5, 5), 10, 20),
                                       image_of(make_png(6, 6), 30, 40)};
    // Record 1 is linked twice and comes before record 0, which separates the order of links from
    // the order of records.
    auto parts =
        convert("![](export-image-1)\n\n![](export-image-1)\n\n![](export-image-0)", images);
    auto body = describe_body(parts["word/document.xml"]);
    ASSERT_EQ(body.size(), 3u);
    long n = picture_number(body);
    // The first number goes to the first record linked, not to the first in the list: record 1
    // gets n with 30 × 9525 = 285750 by 40 × 9525 = 381000, and record 0 gets n + 1.
    EXPECT_EQ(body[0], "P <pic rIdImage" + std::to_string(n) + " 285750x381000>");
    // Equal descriptions mean that both drawings refer to the same relationship, so the bitmap is
    // stored a single time.
    EXPECT_EQ(body[1], body[0]);
    EXPECT_EQ(body[2], "P <pic rIdImage" + std::to_string(n + 1) + " 95250x190500>");
    int media = 0;
    for (const auto& [name, data] : parts)
        if (name.rfind("word/media/", 0) == 0) ++media;
    EXPECT_EQ(media, 2);
    // Each drawing has its own document-unique id.
    XmlNode doc = parse_xml(parts["word/document.xml"]);
    std::vector<const XmlNode*> docpr;
    doc.find_all("wp:docPr", docpr);
    ASSERT_EQ(docpr.size(), 3u);
    EXPECT_NE(*docpr[0]->attr("id"), *docpr[1]->attr("id"));
}

TEST(PictureLinks, StoredPictureIsARealPngOfTheBitmap) {
    std::string png = make_png(7, 3);
    auto parts = convert("![](export-image-0)", {image_of(png, 7, 3)});
    std::string media;
    for (const auto& [name, data] : parts)
        if (name.rfind("word/media/", 0) == 0) media = data;
    // The checks below read 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type, then
    // width and height at 4 each.
    ASSERT_GE(media.size(), 24u);
    EXPECT_EQ(media.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Width and height start at offset 16 of a PNG and are big-endian, the order that be32 writes.
    EXPECT_EQ(media.substr(16, 8), be32(7) + be32(3));
}

TEST(PictureErrors, BadPictureDataFailsTheConversionWithItsText) {
    // Symbols are reported by character code and position: 33 is "!" and 58 is ":", so a data URI
    // prefix is refused like any other bad character. In "AB==" the two symbols hold 12 bits for
    // one byte, and the four left over must be zero; B stands for 1, so it is rejected. The last
    // two records consist of a header alone, so their size is refused before pixel data is needed.
    const std::pair<ExportImage, std::string> records[] = {
        {ExportImage{"iVBO!xyz", 1, 1}, "Invalid image data: Invalid symbol 33, offset 4."},
        {ExportImage{"data:image/png;base64,AAAA", 1, 1},
         "Invalid image data: Invalid symbol 58, offset 4."},
        {ExportImage{"AAA", 1, 1}, "Invalid image data: Invalid padding"},
        {ExportImage{"AAAAA", 1, 1}, "Invalid image data: Invalid input length: 5"},
        {ExportImage{"AB==", 1, 1}, "Invalid image data: Invalid last symbol 66, offset 1."},
        {image_of("BM not a known format", 1, 1),
         "Invalid image data: the image format could not be determined"},
        {image_of(png_header_only(60000, 60000), 1, 1),
         "Invalid image data: image of 60000 x 60000 pixels exceeds the decoder memory limit"},
        {image_of(png_header_only(4294967295u, 4294967295u), 1, 1),
         "Invalid image data: image of 4294967295 x 4294967295 pixels exceeds the decoder memory "
         "limit"},
    };
    for (const auto& [record, message] : records) {
        SCOPED_TRACE(message);
        // The paragraphs around the picture are sound, so the test shows that one bad picture
        // fails the whole conversion and is not replaced by its alt text.
        auto r = markdown_to_docx("a\n\n![x](export-image-0)\n\nb", {record});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, DocxExportError::Kind::InvalidImage);
        EXPECT_EQ(r.error().display(), message);
    }
}

TEST(PictureErrors, DamagedPngFailsWithTheDecoderMessage) {
    std::string png = make_png(16, 16);
    // The last variant overwrites four bytes in the middle and keeps the length, so the file ends
    // properly and only its content is damaged.
    const std::string damaged[] = {
        png.substr(0, png.size() / 2),  // truncated
        png_header_only(10, 10),        // no pixel data
        std::string(png).replace(png.size() / 2, 4, "\xff\xff\xff\xff", 4),
    };
    for (const std::string& bytes : damaged) {
        auto r = markdown_to_docx("![x](export-image-0)", {image_of(bytes, 1, 1)});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().display().rfind("Invalid image data: ", 0), 0u) << r.error().display();
        // The fixed prefix is exactly 20 characters long, so a longer text proves that a reason
        // follows it. The decoder's wording is deliberately not compared.
        EXPECT_GT(r.error().display().size(), 20u);
    }
}

// Opened in binary mode so that no byte is translated. A fixture that cannot be opened gives an
// empty string rather than an error here, and shows up in the caller's checks.
std::string fixture_picture(const std::string& name) {
    std::ifstream in(std::string(DOCX_EXPORT_FIXTURES) + "/pictures/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stored media part of a one-picture export, decoded back to RGBA.
struct Stored {
    // Both sizes stay zero unless decoding finishes, so callers compare them first; a failed
    // decode then stops the test before a pixel is read.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<unsigned char> rgba;
    // Rows are packed without gaps at four bytes a pixel. In a picture 9 wide, pixel (8, 4) starts
    // at (4 × 9 + 8) × 4 = 176. The position is not checked against the size.
    const unsigned char* at(std::size_t x, std::size_t y) const {
        return &rgba[(y * width + x) * 4];
    }
};
Stored stored_picture(const std::string& bytes) {
    auto parts = convert("![](export-image-0)", {image_of(bytes, 1, 1)});
    std::string media;
    for (const auto& [name, data] : parts)
        if (name.rfind("word/media/", 0) == 0) media = data;
    png_image image;
    // The simplified libpng interface requires a zeroed structure with its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Stored out;
    if (!png_image_begin_read_from_memory(&image, media.data(), media.size())) return out;
    // The output format must be chosen between the two read calls and before the buffer is sized,
    // because PNG_IMAGE_SIZE depends on it. RGBA gives the tests one layout whatever the stored
    // colour type is.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, which is the layout that Stored::at relies
    // on.
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        out.width = image.width;
        out.height = image.height;
    }
    return out;
}

TEST(PictureLinks, JpegAndGifPicturesAreStoredAsPng) {
    struct Case {
        const char* file;
        png_uint_32 width, height;
        unsigned char top_left[4];  // approximately, for the lossy JPEGs
    };
    // Made by ImageMagick (see the fixtures' README): a red-to-blue gradient, in RGB and in
    // CMYK; a two-frame interlaced GIF whose first frame is green; a GIF with a transparent
    // background and a red block at the left.
    const Case cases[] = {
        {"gradient.jpg", 12, 8, {254, 0, 0, 255}},
        {"cmyk.jpg", 12, 8, {254, 0, 0, 255}},
        {"two-frames.gif", 10, 6, {0, 128, 0, 255}},
        {"transparent.gif", 9, 5, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Stored png = stored_picture(fixture_picture(c.file));
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        // The tolerance of 8 a channel absorbs the loss in JPEG and in the CMYK conversion; the
        // same bound is applied to the GIFs.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(png.at(0, 0)[i], c.top_left[i], 8) << i;
    }
    // Pixel (8, 4) is the last of the 9 by 5 picture. Its alpha of 0 shows that transparency
    // survives the change of format.
    EXPECT_EQ(stored_picture(fixture_picture("transparent.gif")).at(8, 4)[3], 0);
    // Pixel (9, 5) is the last of the 10 by 6 picture, so the interlaced rows have to be complete
    // and the second frame must not have replaced the green one.
    EXPECT_EQ(stored_picture(fixture_picture("two-frames.gif")).at(9, 5)[1], 128);
}

TEST(PictureErrors, PicturesThatDoNotDecodeAreRefused) {
    // A PNG whose chunks are all intact but whose compressed pixels are not.
    std::string png = make_png(16, 16);
    const auto idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // A PNG chunk is a four-byte big-endian length, a four-byte type, the data and a checksum, so
    // the length sits just before the "IDAT" that was found.
    const std::uint32_t length = (std::uint32_t{static_cast<unsigned char>(png[idat - 4])} << 24) |
                                 (std::uint32_t{static_cast<unsigned char>(png[idat - 3])} << 16) |
                                 (std::uint32_t{static_cast<unsigned char>(png[idat - 2])} << 8) |
                                 static_cast<unsigned char>(png[idat - 1]);
    // Starts six bytes in, keeping the four of the type and the two-byte zlib header, and
    // overwrites the data up to the checksum. The stream still opens normally and fails only when
    // it is inflated.
    for (std::size_t i = idat + 6; i < idat + 4 + length; ++i) png[i] = '\x5a';
    // The checksum covers type and data, 4 + length bytes. Without the new value the decoder could
    // refuse the chunk for its checksum, and the damaged pixels would go untested.
    png.replace(idat + 4 + length, 4, be32(crc32(png.substr(idat, 4 + length))));
    const std::string jpeg = fixture_picture("gradient.jpg");
    const std::string gif = fixture_picture("two-frames.gif");
    // After its six-byte signature a GIF gives the screen size, so the seven zero bytes in the
    // last entry declare a width and height of 0.
    const std::string bad[] = {
        png,
        jpeg.substr(0, 40),                // cut inside the tables
        jpeg.substr(0, jpeg.size() - 40),  // cut inside the pixels
        gif.substr(0, 20),                 // cut inside the header
        "GIF89a" + std::string(7, '\0'),   // a screen of no pixels
    };
    for (const std::string& bytes : bad) {
        auto r = markdown_to_docx("![x](export-image-0)", {image_of(bytes, 1, 1)});
        ASSERT_FALSE(r.ok()) << bytes.size();
        EXPECT_EQ(r.error().kind, DocxExportError::Kind::InvalidImage);
        EXPECT_EQ(r.error().display().rfind("Invalid image data: ", 0), 0u) << r.error().display();
        EXPECT_GT(r.error().display().size(), 20u);
    }
}

TEST(PictureErrors, FirstBadPictureInDocumentOrderIsReported) {
    // Records 0 and 2 are both bad but in different ways: record 0 would be reported for symbol
    // 33, record 2 for symbol 66.
    std::vector<ExportImage> images = {ExportImage{"A!==", 1, 1}, image_of(make_png(2, 2), 1, 1),
                                       ExportImage{"AB==", 1, 1}};
    // The links run 1, 2, 0. Record 1 is good, so record 2 is the first failure met; checking the
    // records in list order would report record 0 instead.
    auto r =
        markdown_to_docx("![](export-image-1) ![](export-image-2) ![](export-image-0)", images);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "Invalid image data: Invalid last symbol 66, offset 1.");
}

TEST(PictureErrors, RecordThatNoLinkNamesIsNeverDecoded) {
    // Record 1 is not valid base64, so the conversion can succeed only if pictures are decoded on
    // demand, when a link names them.
    std::vector<ExportImage> images = {image_of(make_png(2, 2), 5, 5),
                                       ExportImage{"not base64!", 1, 1}};
    auto body = body_of("![a](export-image-0) ![b](export-image-2)", images);
    ASSERT_EQ(body.size(), 2u);
    // Index 2 equals the record count, so the second link is no picture and leaves its alt text
    // after the space that separated the two.
    EXPECT_EQ(body[1], R"(P " " "b")");
}

TEST(Identifiers, ParagraphIdsStayBelowTheLimitAndWrapToOne) {
    // The id is the count modulo 0x7FFFFFFF, plus 1, so it runs from 1 to 0x7FFFFFFF and is never
    // zero. Count 0x7FFFFFFE gives the largest id, and the next count starts again at 1.
    EXPECT_EQ(paragraph_id_for_count(0), 1u);
    EXPECT_EQ(paragraph_id_for_count(0x7FFFFFFE), 0x7FFFFFFFu);
    EXPECT_EQ(paragraph_id_for_count(0x7FFFFFFF), 1u);
    // A count beyond 32 bits has to be reduced before it is narrowed: this one gives 511 + 1 =
    // 512, whereas cutting it to 32 bits first would give 2.
    EXPECT_EQ(paragraph_id_for_count(0xFFFFFFFFFFull),
              static_cast<std::uint32_t>(0xFFFFFFFFFFull % 0x7FFFFFFF + 1));
    EXPECT_EQ(format_paragraph_id(0x7FFFFFFF), "7fffffff");
    // Ids are written as eight lower-case hexadecimal digits, padded with zeros in front.
    EXPECT_EQ(format_paragraph_id(0xABC), "00000abc");
}

}  // namespace
}  // namespace quillet::docx_export::testing
