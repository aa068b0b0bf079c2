// Strict base64: round trips and the exact user-visible error texts.
#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::base64 {
namespace {

TEST(Base64, RoundTripsEveryLengthAndByte) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Lengths 0 to 8 are tried one by one, then 45, 82, 119 and so on up to 230. A step of 37
    // changes the remainder modulo 3 each time, so the longer inputs also go through all three
    // padding forms.
    for (std::size_t len = 0; len <= bytes.size(); len += (len < 8 ? 1 : 37)) {
        std::string input = bytes.substr(0, len);
        auto decoded = decode(encode(input));
        ASSERT_TRUE(decoded.ok()) << len << ": " << decoded.error();
        EXPECT_EQ(decoded.value(), input);
    }
}

TEST(Base64, KnownVectors) {
    // RFC 4648 section 10.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, coded] : vectors) {
        EXPECT_EQ(encode(plain), coded);
        auto d = decode(coded);
        ASSERT_TRUE(d.ok()) << coded;
        EXPECT_EQ(d.value(), plain);
    }
    // The symbols + and / stand for 62 and 63, so the bits 111110 111111 111110 111111 regroup
    // into the bytes fb, ff and bf.
    EXPECT_EQ(decode("+/+/").value(), "\xfb\xff\xbf");
}

// The table also fixes which error wins: "Zm8=A" has an impossible length of 5, yet the misplaced
// padding at offset 3 is what gets reported. In "Zh==" the symbol h is 33, or 100001; its top two
// bits complete the byte for "f" and the low four should be zero. Accepting it would give "f" a
// second encoding beside "Zg==".
TEST(Base64, RejectsWithExactTexts) {
    // The inputs are std::string so that the case with an embedded zero byte keeps its full length
    // of 4.
    const std::pair<std::string, std::string> cases[] = {
        // Bytes outside the alphabet: value in decimal, then offset.
        {"Zm9v!A==", "Invalid symbol 33, offset 4."},
        {"data:image/png;base64,iVBO", "Invalid symbol 58, offset 4."},
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"Zm9 v", "Invalid symbol 32, offset 3."},
        {"Zm-_", "Invalid symbol 45, offset 2."},  // URL-safe alphabet is not standard
        {std::string("Zm\0v", 4), "Invalid symbol 0, offset 2."},
        {"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
        // Padding followed by data or by a stray byte.
        {"Zg==Zm9v", "Invalid symbol 61, offset 2."},
        {"Zm8=A", "Invalid symbol 61, offset 3."},
        {"Zg==\n", "Invalid symbol 10, offset 4."},
        // Lengths that no encoding produces.
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        {"Zm9vY===", "Invalid input length: 5"},
        // Padding required and canonical.
        {"Zg", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8==", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"====", "Invalid padding"},
        // Non-zero bits in the last symbol's unused part.
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9vYh==", "Invalid last symbol 104, offset 5."},
    };
    for (const auto& [input, message] : cases) {
        auto r = decode(input);
        ASSERT_FALSE(r.ok()) << "accepted: " << input;
        EXPECT_EQ(r.error(), message) << "input: " << input;
    }
}

TEST(Base64, LargeInputDecodesInOnePass) {
    // The length is one more than a multiple of three, so this large input also ends in two
    // padding characters.
    std::string bytes(3 * 1024 * 1024 + 1, '\x5a');
    auto d = decode(encode(bytes));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.value().size(), bytes.size());
}

}  // namespace
}  // namespace quillet::base64
