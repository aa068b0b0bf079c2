/*
 * Tests the UTF-8 helpers on valid, malformed and boundary input. The expected strings fix how
 * many U+FFFD each malformed sequence yields, and decode with append is checked against lossy so
 * the two repair paths cannot drift apart.
 */
#include "leaf/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace leaf::utf8;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidationAndLossyReplaceEachMaximalInvalidSubpart) {
    struct Case {
        std::string in;
        bool valid;
        std::string lossy;
    };
    const Case cases[] = {
        {"plain ascii, longer than eight bytes", true, "plain ascii, longer than eight bytes"},
        {"\xF0\x9F\x93\x9D", true, "\xF0\x9F\x93\x9D"},              // U+1F4DD
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},              // U+10FFFF
        {"\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
        {"\xE0\x80\xAF", false, kFffd + kFffd + kFffd},              // overlong
        {"\xC0\xAF", false, kFffd + kFffd},                          // overlong lead
        {"\xED\xA0\x80", false, kFffd + kFffd + kFffd},              // surrogate
        {"a\xE2\x82", false, "a" + kFffd},                           // cut short: one subpart
        {"\xE2\x82z", false, kFffd + "z"},
        {"\xF0\x9F\x93x", false, kFffd + "x"},
        {"\x80\xBF", false, kFffd + kFffd},  // stray continuation bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid(c.in), c.valid) << c.in;
        EXPECT_EQ(lossy(c.in), c.lossy) << c.in;
        // Repaired text must itself be valid, whatever the input was.
        EXPECT_TRUE(is_valid(lossy(c.in))) << c.in;
    }
}

TEST(Utf8, DecodeSteppingMatchesLossy) {
    // Characters of one to four bytes, then a cut-off E2 82 before 'z' and a lone FF at the very
    // end.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x9D\xE2\x82z\xFF";
    std::string rebuilt;
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < text.size();) {
        const Char c = decode(text, i);
        // A zero length would make this loop run forever.
        ASSERT_GE(c.length, 1u);
        cps.push_back(c.cp);
        append(rebuilt, c.cp);
        i += c.length;
    }
    EXPECT_EQ(cps, (std::vector<char32_t>{'a', 0xE9, 0x20AC, 0x1F4DD, 0xFFFD, 'z', 0xFFFD}));
    // Holds for the malformed parts too, because decode returns U+FFFD for each subpart and append
    // encodes it as the same three bytes lossy writes.
    EXPECT_EQ(rebuilt, lossy(text));
}

TEST(Utf8, AppendEncodesScalarValuesAndReplacesTheRest) {
    std::string out;
    // One value for each encoded length from one to four bytes, plus the highest code point.
    for (char32_t cp : {0x24u, 0xA2u, 0x20ACu, 0x10348u, 0x10FFFFu}) append(out, cp);
    EXPECT_EQ(out, "\x24\xc2\xa2\xe2\x82\xac\xf0\x90\x8d\x88\xf4\x8f\xbf\xbf");
    // Both ends of the surrogate range and the first value past U+10FFFF.
    for (char32_t cp : {0xD800u, 0xDFFFu, 0x110000u}) {
        std::string bad;
        append(bad, cp);
        EXPECT_EQ(bad, kFffd) << std::hex << static_cast<unsigned>(cp);
    }
}

TEST(Utf8, FloorBoundaryNeverSplitsACharacter) {
    const std::string text = "ab\xE2\x82\xAC";  // "ab€"
    // Offsets 3 and 4 fall inside the three-byte character and move back to 2; 5 is the text's
    // size, and 6 is clamped to it.
    const std::size_t expected[] = {0, 1, 2, 2, 2, 5, 5};
    for (std::size_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(floor_boundary(text, n), expected[n]) << n;
    // Eleven bytes pass through both the eight-byte loop and the single-byte tail.
    EXPECT_TRUE(is_ascii("12345678abc"));
    // The first eight bytes are ASCII, so only the tail loop can find C3.
    EXPECT_FALSE(is_ascii("12345678ab\xC3\xA9"));
}

}  // namespace
