/*
 * Feeds small CMap texts to two independent readers, ToUnicodeMap and detail::ReaderCMap, and
 * compares the decoded bytes with the expected UTF-8. Helper functions build the CMap text around
 * a few hex lines. The readers treat the same input differently: the first skips bad lines and
 * drops unmapped codes, while the second can refuse the whole text and marks unmatched bytes with
 * U+FFFD. In the first a range beats a single mapping; in the second the later entry wins.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "parser/reader_cmap.h"
#include "parser/to_unicode.h"

namespace leafscan {
namespace {

using namespace std::string_literals;

// An empty codespace leaves the whole section out, which is how the tests reach the readers'
// behavior without a declared code length.
std::string cmap(const std::string& codespace, const std::string& body) {
    std::string out = "/CIDInit /ProcSet findresource begin\nbegincmap\n";
    if (!codespace.empty()) {
        out += "1 begincodespacerange\n" + codespace + "\nendcodespacerange\n";
    }
    return out + body + "\nendcmap\n";
}

// No entry count stands before the keyword, as it would in an ordinary CMap, so these tests also
// require that the readers do without it.
std::string bfchar(const std::string& lines) {
    return "beginbfchar\n" + lines + "\nendbfchar\n";
}
std::string bfrange(const std::string& lines) {
    return "beginbfrange\n" + lines + "\nendbfrange\n";
}

TEST(ToUnicodeMapTest, CodeLength) {
    // Two hex digits make one byte, and a lone digit still counts as one byte. With no codespace
    // section the length is 2.
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"<0000> <FFFF>", 2},     {"<00> <FF>", 1},
        {"<000000> <FFFFFF>", 3}, {"", 2},
        {"<0> <F>", 1},           {"<00000000> <FFFFFFFF>", 4},
    };
    for (const auto& [space, length] : cases) {
        EXPECT_EQ(ToUnicodeMap::parse(cmap(space, "")).code_length(), length) << space;
    }
    // No ">" between the keywords: the default.
    EXPECT_EQ(ToUnicodeMap::parse("begincodespacerange <00 endcodespacerange >").code_length(), 2u);
}

TEST(ToUnicodeMapTest, DecodeCases) {
    struct Case {
        const char* name;
        std::string cmap_text;
        // Input holding a zero byte is written as an s-literal; a plain literal would be cut at
        // that byte when converted to std::string.
        std::string bytes;
        std::string text;
    };
    // In the base form a code's offset is added to the destination: 0x22 in "<20> <22> <0041>"
    // gives 0x41 + 2, "C". From base D7FF the second and third codes would land on the surrogates
    // D800 and D801, so only the first gives text. The pair D835 DC00 combines to 0x10000 + 0x35 *
    // 0x400 = 0x1D400, four bytes in UTF-8.
    const Case cases[] = {
        {"bfchar two-byte", cmap("<0000> <FFFF>", bfchar("<0041> <0062>")), "\x00\x41"s, "b"},
        {"odd length: one two-byte code, then one byte",
         cmap("<0000> <FFFF>", bfchar("<0041> <0062>\n<42> <0063>")), "\x00\x41\x42"s, "bc"},
        {"one-byte codes", cmap("<00> <FF>", bfchar("<41> <0062>")), "\x41\x41", "bb"},
        {"code length 3 reads single bytes", cmap("<000000> <FFFFFF>", bfchar("<41> <0062>")),
         "\x41", "b"},
        {"bfrange base form", cmap("<00> <FF>", bfrange("<20> <22> <0041>")), "\x20\x21\x22",
         "ABC"},
        {"bfrange array form, eight-digit destination",
         cmap("<00> <FF>", bfrange("<01> <02> [<0041> <00420043>]")), "\x01\x02", "ABC"},
        {"array shorter than its range maps 01 and 02 only",
         cmap("<00> <FF>", bfrange("<01> <03> [<0041> <0042>]")), "\x01\x02\x03", "AB"},
        {"only the first pair of a line", cmap("<00> <FF>", bfchar("<01> <0041> <02> <0042>")),
         "\x01\x02", "A"},
        {"range beats an earlier bfchar",
         cmap("<00> <FF>", bfchar("<20> <0058>") + bfrange("<20> <21> <0041>")), "\x20\x21", "AB"},
        {"range beats a later bfchar section",
         cmap("<00> <FF>", bfrange("<20> <21> <0041>") + bfchar("<20> <0058>")), "\x20", "A"},
        {"surrogate pair destination", cmap("<00> <FF>", bfchar("<01> <D835DC00>")), "\x01",
         "\xF0\x9D\x90\x80"},
        {"surrogate base maps nothing", cmap("<00> <FF>", bfrange("<01> <02> <D835DC00>")),
         "\x01\x02", ""},
        {"three hex digits map to nothing", cmap("<00> <FF>", bfchar("<01> <004>\n<02> <0041>")),
         "\x01\x02", "A"},
        {"nine-digit code with leading zero", cmap("<00> <FF>", bfchar("<000000041> <0062>")),
         "\x41", "b"},
        {"code over 32 bits skips the line",
         cmap("<00> <FF>", bfchar("<100000041> <0062>\n<41> <0063>")), "\x41", "c"},
        {"two-digit destination is one Latin-1 character", cmap("<00> <FF>", bfchar("<01> <E9>")),
         "\x01", "\xC3\xA9"},
        {"invalid destination skips the line", cmap("<00> <FF>", bfchar("<01> <00ZZ>")), "\x01",
         ""},
        {"unpaired surrogate destination is invalid", cmap("<00> <FF>", bfchar("<01> <D800>")),
         "\x01", ""},
        {"CRLF lines", cmap("<00> <FF>", "beginbfchar\r\n<01> <0041>\r\n<02> <0042>\r\nendbfchar"),
         "\x01\x02", "AB"},
        {"unterminated section stops reading",
         cmap("<00> <FF>", bfchar("<01> <0041>") + "beginbfchar\n<02> <0042>\n"), "\x01\x02", "A"},
        {"base form range skipping surrogates",
         cmap("<0000> <FFFF>", bfrange("<0001> <0003> <D7FF>")), "\x00\x01\x00\x02\x00\x03"s,
         "\xED\x9F\xBF"},
        {"unmapped codes are dropped", cmap("<00> <FF>", bfchar("<01> <0041>")), "\x05\x01\x06",
         "A"},
    };
    for (const auto& c : cases) {
        const auto map = ToUnicodeMap::parse(c.cmap_text);
        // EXPECT lets the remaining cases run after a mismatch, and the case name tells which one
        // failed.
        EXPECT_EQ(map.decode(c.bytes), c.text) << c.name;
    }
}

// What counts is whether an entry was stored, not whether it yields text. "<01> <004>" stores an
// entry with empty text, so the map is not empty; the garbage line stores none.
TEST(ToUnicodeMapTest, EmptyMapCountsAsNone) {
    EXPECT_TRUE(ToUnicodeMap::parse("").empty());
    EXPECT_TRUE(ToUnicodeMap::parse(cmap("<00> <FF>", bfchar("garbage"))).empty());
    EXPECT_FALSE(ToUnicodeMap::parse(cmap("<00> <FF>", bfchar("<01> <004>"))).empty());
}

// Up to two digits are read as one byte, longer input as UTF-16 units of four digits. The two
// failure-like results differ: nullopt marks an invalid destination, whose line is skipped, while
// "" is a valid mapping to no text, as for "004", which has no full group.
TEST(ToUnicodeMapTest, ParseDestination) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"41", "A"},
        {"e9", "\xC3\xA9"},
        {"4G", std::nullopt},
        {"0041", "A"},
        {"00410042", "AB"},
        {"004100", "A"},  // short trailing group ignored
        {"D835DC00", "\xF0\x9D\x90\x80"},
        {"DC00", std::nullopt},
        {"0", ""},
        {"004", ""},
        {"00G1", std::nullopt},
    };
    for (const auto& [hex, text] : cases) EXPECT_EQ(parse_cmap_destination(hex), text) << hex;
}

// The limit is on the value, not on the digit count: "0FFFFFFFF" has nine digits but fits in 32
// bits, while "100000000" is 2^32, one too many. A leading plus is accepted, but not without
// digits.
TEST(ToUnicodeMapTest, ParseCode) {
    EXPECT_EQ(parse_cmap_code("+1F"), 0x1Fu);
    EXPECT_EQ(parse_cmap_code("0FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(parse_cmap_code("100000000"), std::nullopt);
    EXPECT_EQ(parse_cmap_code("+"), std::nullopt);
    EXPECT_EQ(parse_cmap_code("-1"), std::nullopt);
    EXPECT_EQ(parse_cmap_code("1 2"), std::nullopt);
}

// Wide ranges are clamped and kept as intervals: neither time nor memory grows with them.
TEST(ToUnicodeMapTest, HugeRangesStayCheap) {
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "<00000000> <FFFFFFFF> <0041>\n";
    // The array spans every code but has only two destinations, so it may override the base ranges
    // for codes 0 and 1 and no others.
    lines += "<00000000> <FFFFFFFF> [<0041> <0042>]\n";
    const auto start = std::chrono::steady_clock::now();
    const auto map = ToUnicodeMap::parse(cmap("<0000> <FFFF>", bfrange(lines)));
    // The bound is loose so that a slow machine passes; storing each code of 20000 ranges of 2^32
    // codes would come nowhere near it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(map.decode("\x00\x00\x00\x01\x00\x02"s), "ABC");  // array, array, base
    // 0x10000 is the first code past two bytes. It must not be found, although the ranges in the
    // text include it.
    EXPECT_FALSE(map.lookup(0x10000));
}

TEST(ReaderCMapTest, DecodeCases) {
    using detail::ReaderCMap;
    struct Case {
        const char* name;
        std::string cmap_text;
        std::string bytes;
        std::string text;
    };
    // Without a codespace the reader lengthens a code until it matches: 0x41 matches at once, 0x81
    // only together with 0x40. After four bytes without a match it writes one U+FFFD and starts
    // afresh, so the 0x41 after 01 02 03 04 is still read as "a".
    const Case cases[] = {
        {"two-byte bfchar", cmap("<0000> <FFFF>", bfchar("<0001> <0048>\n<0002> <0069>")),
         "\x00\x01\x00\x02"s, "Hi"},
        {"range raises the last unit", cmap("<0000> <FFFF>", bfrange("<0010> <0012> <0041>")),
         "\x00\x10\x00\x12"s, "AC"},
        {"array range", cmap("<00> <FF>", bfrange("<01> <02> [<0041> <00420043>]")), "\x01\x02",
         "ABC"},
        {"mixed code lengths grow byte by byte", cmap("", bfchar("<41> <0061>\n<8140> <3000>")),
         "\x41\x81\x40", "a\xE3\x80\x80"},
        {"four bytes without a match give one U+FFFD", cmap("", bfchar("<41> <0061>")),
         "\x01\x02\x03\x04\x41",
         "\xEF\xBF\xBD"
         "a"},
        {"left-over bytes give one U+FFFD", cmap("", bfchar("<0041> <0061>")), "\x00\x41\x00"s,
         "a\xEF\xBF\xBD"},
        {"later entries win", cmap("", bfrange("<41> <43> <0061>") + bfchar("<42> <0058>")),
         "\x41\x42\x43", "aXc"},
        {"unpaired surrogate becomes U+FFFD", cmap("", bfchar("<01> <D800>")), "\x01",
         "\xEF\xBF\xBD"},
        {"leading BOM dropped", cmap("", bfchar("<01> <FEFF0041>")), "\x01", "A"},
        {"huge range", cmap("", bfrange("<00000000> <FFFFFFFF> <0041>")), "\x00\x00\x00\x02"s, "C"},
    };
    for (const auto& c : cases) {
        auto map = ReaderCMap::parse(c.cmap_text);
        // The result is dereferenced on the next line, so a failed parse has to end the test here.
        ASSERT_TRUE(map) << c.name;
        EXPECT_EQ(map->decode(c.bytes), c.text) << c.name;
    }
}

// One bad entry rejects the whole text, where ToUnicodeMap would skip a line. The rejected inputs
// are a section without its end keyword, a destination that is a number, a five-byte code and a
// non-hex digit. A name as destination is accepted, and so is text without any section.
TEST(ReaderCMapTest, MalformedSectionsFail) {
    using detail::ReaderCMap;
    EXPECT_FALSE(ReaderCMap::parse(cmap("", "beginbfchar\n<01> <0041>\n")));
    EXPECT_FALSE(ReaderCMap::parse(cmap("", bfchar("<01> 5"))));
    EXPECT_FALSE(ReaderCMap::parse(cmap("", bfchar("<0102030405> <0041>"))));
    EXPECT_FALSE(ReaderCMap::parse(cmap("", bfchar("<0G> <0041>"))));
    EXPECT_FALSE(ReaderCMap::parse(cmap("", bfrange("<01> <02> 7"))));
    EXPECT_TRUE(ReaderCMap::parse(cmap("", bfchar("<01> /space"))));
    EXPECT_TRUE(ReaderCMap::parse("no sections at all"));
}

}  // namespace
}  // namespace leafscan
