/*
 * Checks what can be read out of a PDF besides its page text: the information dictionary and the
 * images. The first two tests pass tables of inputs straight to the text and date converters. The
 * others assemble a small PDF in memory, open it and compare what read_metadata or extract_images
 * returns. Object numbers follow the order of the add calls, so references such as "5 0 R" hold
 * only while that order is kept.
 */
#include <gtest/gtest.h>

#include "parser/metadata.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

using namespace std::string_literals;
using testing::open_ok;
using testing::PdfBuilder;

TEST(InfoTextValueTest, Kinds) {
    // The s suffix matters on the UTF-16 rows: without it the literal would end at its first zero
    // byte. FE FF marks UTF-16BE, where D8 00 is half of a surrogate pair and so gives no text at
    // all. Without that mark, valid UTF-8 is kept as it is, and a lone E9 is read as one
    // character, é. A name gets no such fallback: FF alone gives nothing.
    const std::pair<std::optional<Operand>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {Operand::string(""), ""},
        {Operand::string("\xFE\xFF\x00H\x00i"s), "Hi"},
        {Operand::string("\xFE\xFF\x00H\x00"s), "H"},  // odd last byte ignored
        {Operand::string("\xFE\xFF\xD8\x00"s), std::nullopt},
        {Operand::string("caf\xC3\xA9"), "caf\xC3\xA9"},
        {Operand::string("\xE9"), "\xC3\xA9"},
        {Operand::name("Title"), "Title"},
        {Operand::name("\xFF"), std::nullopt},
        {Operand::integer(5), std::nullopt},
        {Operand::array({}), std::nullopt},
        {Operand::other(), std::nullopt},
    };
    for (const auto& [entry, text] : cases) EXPECT_EQ(info_text_value(entry), text);
}

TEST(ParsePdfDateTest, Cases) {
    // Fields sit at fixed positions after "D:", and one that is absent or unreadable takes its
    // default, 1 for month and day and 0 for the time. So "2023xx15" loses its month but keeps day
    // 15, and "+4" reads as month 4. A field that reads as a number but is out of range rejects
    // the whole date, as does a bad year or a missing "D:". The zone offset is dropped without
    // shifting the time: 10:30 at +02'00' stays 10:30.
    const std::pair<std::string, std::optional<PdfDateTime>> cases[] = {
        {"D:2023", PdfDateTime{2023, 1, 1, 0, 0, 0}},
        {"D:20230415103059", PdfDateTime{2023, 4, 15, 10, 30, 59}},
        {"D:20230415103000+02'00'", PdfDateTime{2023, 4, 15, 10, 30, 0}},
        {"D:202304", PdfDateTime{2023, 4, 1, 0, 0, 0}},
        {"D:2023041", PdfDateTime{2023, 4, 1, 0, 0, 0}},  // day too short: default
        {"D:2023xx15", PdfDateTime{2023, 1, 15, 0, 0, 0}},
        {"D:2023+4", PdfDateTime{2023, 4, 1, 0, 0, 0}},
        {"D:-999", PdfDateTime{-999, 1, 1, 0, 0, 0}},
        {"D:20240229", PdfDateTime{2024, 2, 29, 0, 0, 0}},
        {"D:19000229", std::nullopt},
        {"D:20230230", std::nullopt},
        {"D:20231301", std::nullopt},
        {"D:20230101240000", std::nullopt},
        {"D:20230101006000", std::nullopt},
        {"D:20230101000060", std::nullopt},
        {"D:202", std::nullopt},
        {"D:20x3", std::nullopt},
        {"20230415", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, date] : cases) EXPECT_EQ(parse_pdf_date(text), date) << text;
}

// The catalog and page tree take numbers 1 and 2, so the extra object, when there is one, is
// number 3 and info_value can refer to it as "3 0 R".
std::string with_info(const std::string& info_value, const std::string& extra_objects_body,
                      const std::string& trailer_extra_more = "") {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [] /Count 0 >>");
    if (!extra_objects_body.empty()) b.add(extra_objects_body);
    return b.build(1, "/Info " + info_value + " " + trailer_extra_more);
}

TEST(ReadMetadataTest, InfoByReference) {
    const auto parser = open_ok(with_info(
        "3 0 R",
        "<< /Title <FEFF00480069> /Author (\xE9mile) /Subject /Name /Keywords 5 /Creator () "
        "/CreationDate (D:20230415103000Z) /ModDate (D:20230230) >>"));
    const PdfMetadata m = read_metadata(parser);
    EXPECT_EQ(m.pdf_version, "1.7");
    EXPECT_EQ(m.title, "Hi");
    EXPECT_EQ(m.author, "\xC3\xA9mile");
    EXPECT_EQ(m.subject, "Name");
    EXPECT_FALSE(m.keywords);
    // An empty string counts as present, unlike Producer, which has no entry, and Keywords, whose
    // value is an integer.
    EXPECT_EQ(m.creator, "");
    EXPECT_FALSE(m.producer);
    EXPECT_EQ(m.creation_date, (PdfDateTime{2023, 4, 15, 10, 30, 0}));
    EXPECT_FALSE(m.modification_date);
    EXPECT_EQ(m.page_count, 0u);
    EXPECT_FALSE(m.encrypted);
}

// An information dictionary written directly in the trailer is not read, though the version is
// still filled in.
TEST(ReadMetadataTest, DirectInfoGivesNothing) {
    const auto parser = open_ok(with_info("<< /Title (Direct) >>", ""));
    const PdfMetadata m = read_metadata(parser);
    EXPECT_FALSE(m.title);
    EXPECT_EQ(m.pdf_version, "1.7");
}

TEST(ExtractImagesTest, Rules) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(
        "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im0 5 0 R /Im1 6 0 R "
        "/Fm0 7 0 R /Im2 8 0 R /Im3 9 0 R /Im4 << /Subtype /Image >> /Im5 99 0 R >> >> >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources 10 0 R >>");
    // This is object 5, Im0. Its dictionary text names no /Subtype and it is still expected among
    // the images, so a missing subtype does not exclude a stream as /Form does.
    b.add_stream("\xFF\xD8jpeg",
                 "/Filter /DCTDecode /Width 4 /Height 2 /BitsPerComponent 8 "
                 "/ColorSpace /DeviceRGB ");
    b.add_stream("41 42>",
                 "/Subtype /Image /Filter /ASCIIHexDecode /Width 1 /ColorSpace "
                 "[/Indexed /DeviceRGB 1 <000000FFFFFF>] ");
    b.add_stream("0 0 m", "/Subtype /Form ");
    b.add_stream("raw", "/Subtype /Image /Filter /CCITTFaxDecode /Width 1 /Height 1 ");
    b.add_stream("jp2", "/Subtype /Image /Filter /JPXDecode /Width 7 /Height 9 ");
    // Object 10 is the second page's resource dictionary, reached by reference; its image X is the
    // stream added next, object 11.
    b.add("<< /XObject << /X 11 0 R >> >>");
    b.add_stream("41>", "/Subtype /Image /Filter [/ASCIIHexDecode] ");
    const auto parser = open_ok(b.build(1));
    const auto images = extract_images(parser);
    // Im0 to Im3 and the second page's X. Fm0 is a form, Im4 is a direct dictionary with no
    // stream, and Im5 refers to an object that does not exist; each is passed over without failing
    // the call.
    ASSERT_EQ(images.size(), 5u);

    // Keys join the page number, counted from 1, with the resource name, so equal names on two
    // pages do not collide.
    const auto& jpeg = images.at("page1_Im0");
    EXPECT_EQ(jpeg.mime_type, "image/jpeg");
    EXPECT_EQ(std::string(jpeg.data.begin(), jpeg.data.end()), "\xFF\xD8jpeg");
    EXPECT_EQ(jpeg.width, 4u);
    EXPECT_EQ(jpeg.height, 2u);
    EXPECT_EQ(jpeg.bits_per_component, 8);
    EXPECT_EQ(jpeg.colour_space, "DeviceRGB");

    const auto& hex = images.at("page1_Im1");  // other filter: stored bytes
    EXPECT_EQ(hex.mime_type, "application/octet-stream");
    EXPECT_EQ(std::string(hex.data.begin(), hex.data.end()), "41 42>");
    EXPECT_FALSE(hex.width);  // Height missing: both absent
    EXPECT_FALSE(hex.height);
    // A colour space given as an array is reported by the name in its first element.
    EXPECT_EQ(hex.colour_space, "Indexed");

    EXPECT_EQ(images.at("page1_Im2").mime_type, "application/octet-stream");
    EXPECT_EQ(images.at("page1_Im3").mime_type, "image/jp2");
    const auto& arr = images.at("page2_X");  // filter array: decoded
    EXPECT_EQ(std::string(arr.data.begin(), arr.data.end()), "A");
    EXPECT_FALSE(images.count("page1_Fm0"));
}

}  // namespace
}  // namespace leafscan
