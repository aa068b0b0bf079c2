/*
 * Checks how long answer strings are cut into pieces of limited byte length and put aside from the
 * JSON that carried them. The first test fixes the cutting rule of split_utf8. The second runs
 * split_long_strings over a nested answer and follows each removed string through three results:
 * the emptied JSON text, the list of paths with piece counts, and the pieces themselves. Joining
 * the pieces in order must give back the original bytes.
 */
#include "shell/answer_pieces.h"

#include <gtest/gtest.h>

#include <numeric>

using nlohmann::json;
using quillet::shell::split_long_strings;
using quillet::shell::split_utf8;

namespace {

std::string joined(const std::vector<std::string>& pieces) {
    return std::accumulate(pieces.begin(), pieces.end(), std::string());
}

}  // namespace

TEST(AnswerPieces, SplitsUtf8WithinTheLimitAndNeverInsideACharacter) {
    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    struct Case {
        std::string text;
        std::size_t max;
        std::vector<std::string> pieces;
    };
    // The characters of mixed take 1, 2, 3, 4 and 1 bytes. With a limit of 4, "a" and "é" make 3
    // and the euro sign would make 6, so the piece ends early. With 5, the emoji and "z" fit
    // together exactly.
    const Case cases[] = {
        {"", 4, {}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"abcd", 4, {"abcd"}},
        {mixed, 4, {"a\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z"}},
        {mixed, 5, {"a\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80z"}},
        {std::string("a\0b\0c", 5), 4, {std::string("a\0b\0", 4), "c"}},
    };
    for (const auto& c : cases) {
        auto pieces = split_utf8(c.text, c.max);
        EXPECT_EQ(pieces, c.pieces) << c.text;
        EXPECT_EQ(joined(pieces), c.text);
    }
}

TEST(AnswerPieces, TakesOnlyLongValidStringsOutWithTheirPaths) {
    const std::string long_a(10, 'a');
    const std::string long_b = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // 10 bytes
    const std::string bad = "\xFF" + std::string(9, 'x');  // not UTF-8: stays in the text
    json answer = {{"content", long_a},
                   {"short", "abc"},
                   {"files", json::array({json{{"text", long_b}}, json{{"text", bad}}})},
                   {"n", 3}};

    // The longest strings have exactly 10 bytes, and a string at the limit isn't long, so there is
    // nothing to take out and the result is empty.
    EXPECT_FALSE(split_long_strings(answer, 10));
    auto pieced = split_long_strings(answer, 4);
    ASSERT_TRUE(pieced);
    json head = json::parse(pieced->text);
    EXPECT_EQ(head["content"], "");
    EXPECT_EQ(head["short"], "abc");
    EXPECT_EQ(head["files"][0]["text"], "");
    // The invalid string stays in place, and its 0xFF byte appears in the text as the replacement
    // character U+FFFD.
    EXPECT_EQ(head["files"][1]["text"], "\xEF\xBF\xBD" + std::string(9, 'x'));
    EXPECT_EQ(head["n"], 3);
    // Both strings split as 4 + 4 + 2 bytes, hence 3 pieces each. An array position is a number in
    // the path, an object key a string.
    EXPECT_EQ(
        pieced->strings,
        json::parse(R"([{"path":["content"],"pieces":3},{"path":["files",0,"text"],"pieces":3}])"));
    // The pieces form one flat sequence in the order of the path list, so the counts alone tell
    // where one string ends: 0 to 2 belong to long_a, 3 to 5 to long_b.
    std::vector<std::string> all(pieced->pieces.begin(), pieced->pieces.end());
    EXPECT_EQ(joined({all.begin(), all.begin() + 3}), long_a);
    EXPECT_EQ(joined({all.begin() + 3, all.end()}), long_b);

    // When the whole answer is one string, its path is empty.
    auto plain = split_long_strings(json(long_a), 4);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, "\"\"");
    EXPECT_EQ(plain->strings, json::parse(R"([{"path":[],"pieces":3}])"));
}
