/*
 * Checks how the bytes of a content stream become a list of operations, each an operator with the
 * operands that came before it. The tests go from single tokens over inline images to damaged and
 * oversized input. Damage falls into two groups: a malformed token fails the whole stream with a
 * parse error, while open containers, stray closing brackets and overlong integers leave the
 * earlier operations usable.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "parser/content_tokenizer.h"

namespace leafscan {
namespace {

using namespace std::string_literals;

using detail::tokenize_content;

// On failure this records the error text and returns an empty list. It uses EXPECT because ASSERT
// needs a function returning void, so callers must check the size themselves before they index.
std::vector<ContentOperation> ops_ok(const std::string& content) {
    auto r = tokenize_content(content);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r).value() : std::vector<ContentOperation>{};
}

// Reduces the operations to their operator names, so that a test can compare the whole sequence at
// once.
std::vector<std::string> operators(const std::vector<ContentOperation>& ops) {
    std::vector<std::string> out;
    for (const auto& op : ops) out.push_back(op.op);
    return out;
}

TEST(ContentTokenizerTest, OperandKinds) {
    // "#20" in a name is a hex escape for a space. The boolean, the null and the dictionary each
    // still take one operand place, but as the same valueless kind, other().
    const auto ops = ops_ok(
        "BT /F1 12 Tf 1 0 0 1 72.5 -700 Tm (a\\)b) Tj <4142> Tj [(Hel) -250 (lo)] TJ "
        "/A#20B true null << /K 1 >> 7 x ET");
    ASSERT_EQ(operators(ops),
              (std::vector<std::string>{"BT", "Tf", "Tm", "Tj", "Tj", "TJ", "x", "ET"}));
    EXPECT_EQ(ops[1].operands, (std::vector<Operand>{Operand::name("F1"), Operand::integer(12)}));
    EXPECT_EQ(ops[2].operands[4], Operand::real(72.5f));
    EXPECT_EQ(ops[2].operands[5], Operand::integer(-700));
    EXPECT_EQ(ops[3].operands[0], Operand::string("a)b"));
    EXPECT_EQ(ops[4].operands[0], Operand::string("AB"));
    EXPECT_EQ(ops[5].operands[0], Operand::array({Operand::string("Hel"), Operand::integer(-250),
                                                  Operand::string("lo")}));
    EXPECT_EQ(ops[6].operands,
              (std::vector<Operand>{Operand::name("A B"), Operand::other(), Operand::other(),
                                    Operand::other(), Operand::integer(7)}));
}

// The value each operand token takes: strings unescaped, names decoded, numbers classified.
TEST(ContentTokenizerTest, TokenValues) {
    struct Case {
        std::string content;
        Operand want;
    };
    // An octal escape takes at most three digits: "\101" is "A", and in "\1010" the last 0 is
    // plain text. A bare CR or CRLF in a string becomes "\n", while a backslash before a line end
    // removes both. An odd hex digit is padded with 0, so <414> is 41 40, "A@". A "#" without two
    // hex digits becomes a zero byte and the characters after it are kept; that expected literal
    // is split because "\04" would be read as one octal escape.
    const Case cases[] = {
        {"(a\\nb\\t\\(\\)\\\\) x", Operand::string("a\nb\t()\\")},
        {"(\\101\\1010\\7z) x", Operand::string("AA0\x07z")},
        {"(\\501) x", Operand::string("A")},  // high bits past a byte are dropped
        {"(a\\\nb\\\r\nc) x", Operand::string("abc")},
        {"(a\rb\r\nc\nd) x", Operand::string("a\nb\nc\nd")},
        {"(a(b)c) x", Operand::string("a(b)c")},
        {"(\\q) x", Operand::string("q")},
        {"<41 4 2> x", Operand::string("AB")},
        {"<414> x", Operand::string("A@")},
        {"<> x", Operand::string("")},
        {"/A#42#2f x", Operand::name("AB/")},
        {"/A#g x", Operand::name("A\0g"s)},
        {"/A#4g x", Operand::name("A\0"
                                  "4g"s)},
        {"/ x", Operand::name("")},
        {"+5 x", Operand::integer(5)},
        {"-.5 x", Operand::real(-0.5f)},
        {"5. x", Operand::real(5.0f)},
        {"007 x", Operand::integer(7)},
        {"true x", Operand::other()},
        {"null x", Operand::other()},
        {"1%comment\r x", Operand::integer(1)},
    };
    for (const auto& c : cases) {
        const auto ops = ops_ok(c.content);
        // The trailing x is there because operands are reported only with an operator. Both
        // ASSERTs guard the indexing below.
        ASSERT_EQ(operators(ops), (std::vector<std::string>{"x"})) << c.content;
        ASSERT_EQ(ops[0].operands.size(), 1u) << c.content;
        EXPECT_EQ(ops[0].operands[0], c.want) << c.content;
    }
}

// Tokens that are neither numbers nor delimiters are operators, whatever they look like.
TEST(ContentTokenizerTest, WordsEndAtDelimiters) {
    // A delimiter ends a word without any space, so "a(s)b" gives two operators with a string
    // between them. The zero byte and the vertical tab separate words as well, and a comment runs
    // to the end of its line.
    const auto ops = ops_ok("1.2.3 +. - 1e5 a(s)b/N[1]c{d}e%f\ng\0h\vi"s);
    EXPECT_EQ(operators(ops), (std::vector<std::string>{"1.2.3", "+.", "-", "1e5", "a", "b", "c",
                                                        "d", "e", "g", "h", "i"}));
    EXPECT_TRUE(ops_ok("% a comment to the end").empty());
}

TEST(ContentTokenizerTest, MalformedTokensFailTheStream) {
    const std::pair<std::string, std::string> cases[] = {
        {"(a) Tj ) x", "unexpected )"},
        {"1 > x", "unexpected >"},
        {"<41z> x", "invalid character in hexstring"},
        {"(open x", "EOF while reading token"},
        {"(a\\", "EOF while reading token"},
        {"<41", "EOF while reading token"},
        {"/A#00 x", "null character not allowed in name token"},
    };
    // The first case has a complete Tj before the bad token, yet the result is an error and not a
    // partial list.
    for (const auto& [content, message] : cases) {
        auto r = tokenize_content(content);
        ASSERT_FALSE(r.ok()) << content;
        EXPECT_EQ(r.error().display(), "PDF parsing error: " + message) << content;
    }
    // Inside a container dropped for its depth, a bad token is skipped with it.
    EXPECT_EQ(operators(ops_ok(std::string(100, '[') + ")" + std::string(100, ']') + " x")),
              (std::vector<std::string>{"x"}));
}

TEST(ContentTokenizerTest, SpecialOperators) {
    const auto ops = ops_ok("(a) ' 1 2 (b) \" T* q Q");
    EXPECT_EQ(operators(ops), (std::vector<std::string>{"'", "\"", "T*", "q", "Q"}));
    // The double-quote operator takes two numbers and a string. Both quote characters must be read
    // as operators, not as the start of a string.
    EXPECT_EQ(ops[1].operands.size(), 3u);
}

// An inline image is one "BI" operation whatever its filter; what follows is read on.
TEST(ContentTokenizerTest, InlineImagesAreGrouped) {
    // The samples vary the filter: none, one name, an array of two, and one with a parameter
    // dictionary. Their data includes zero and high bytes that must not be read as tokens.
    const std::string cases[] = {
        "BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x02 EI",
        "BI /W 4 /H 4 /CS /RGB /BPC 8 /F /Fl ID x\x9c\x03\x00\xff EI"s,
        "BI /W 4 /H 4 /F [/AHx /Fl] /CS /Pattern ID 00ff> EI",
        "BI /IM true /W 8 /H 1 /F /CCF /DP << /K -1 >> ID \x80 EI",
    };
    // The text after the image shows that reading resumes right behind EI. Index 4 is the image,
    // after BT, Tj, ET and q; its dictionary and data are folded into one operand.
    for (const auto& image : cases) {
        const auto ops = ops_ok("BT (a) Tj ET q " + image + " Q BT (b) Tj ET");
        EXPECT_EQ(operators(ops),
                  (std::vector<std::string>{"BT", "Tj", "ET", "q", "BI", "Q", "BT", "Tj", "ET"}))
            << image;
        const auto& bi = ops[4];
        ASSERT_EQ(bi.operands.size(), 1u);
        EXPECT_EQ(bi.operands[0].kind(), Operand::Kind::Other);
    }
    // An "EI" in the data ends it only where the next tokens look like content.
    const auto ops = ops_ok("q BI /W 9 /H 1 ID a EI\x01\x02 EI \x80\x81zz EI Q (c) Tj");
    // The first EI is followed by control bytes and the second by bytes above 0x7F, so both belong
    // to the data. The third is followed by "Q (c) Tj" and ends the image.
    EXPECT_EQ(operators(ops), (std::vector<std::string>{"q", "BI", "Q", "Tj"}));
    EXPECT_EQ(ops[3].operands[0], Operand::string("c"));
    // An image cut off by the end of the stream still becomes one operation.
    EXPECT_EQ(operators(ops_ok("q BI /W 1 /H 1 ID abc")), (std::vector<std::string>{"q", "BI"}));
    // The same holds when the stream stops inside the dictionary, before ID.
    EXPECT_EQ(operators(ops_ok("q BI /W 1")), (std::vector<std::string>{"q", "BI"}));
}

TEST(ContentTokenizerTest, OverlongIntegerKeepsEarlierOperations) {
    // Reading stops at the 30-digit integer without an error, so BT and Tj remain and everything
    // after the number, ET included, is absent.
    const auto ops = ops_ok("BT (a) Tj 123456789012345678901234567890 0 Td (b) Tj ET");
    EXPECT_EQ(operators(ops), (std::vector<std::string>{"BT", "Tj"}));
}

// 400 nines exceed the float range and become infinity with the sign kept; a 1 after 400 decimal
// zeros is too small and becomes 0. The decimal point matters: an integer of that length ends the
// reading instead.
TEST(ContentTokenizerTest, AbsurdRealsSaturate) {
    const std::string digits(400, '9');
    const auto ops = ops_ok(digits + ".5 -" + digits + ".0 0." + std::string(400, '0') + "1 x");
    ASSERT_EQ(ops.size(), 1u);
    ASSERT_EQ(ops[0].operands.size(), 3u);
    EXPECT_TRUE(std::isinf(*ops[0].operands[0].as_real()));
    EXPECT_GT(*ops[0].operands[0].as_real(), 0);
    EXPECT_TRUE(std::isinf(*ops[0].operands[1].as_real()));
    EXPECT_LT(*ops[0].operands[1].as_real(), 0);
    EXPECT_EQ(*ops[0].operands[2].as_real(), 0.0f);
}

TEST(ContentTokenizerTest, BadTokenFailsTheStream) {
    auto r = tokenize_content("BT (a) Tj ) ET");
    ASSERT_FALSE(r.ok());
    // Pins the error kind as well as the text, so that callers can branch on it.
    EXPECT_EQ(r.error().kind(), PdfError::Kind::Parse);
    EXPECT_EQ(r.error().display(), "PDF parsing error: unexpected )");
}

TEST(ContentTokenizerTest, DamagedContainers) {
    // An operator closes containers left open; stray closers are ignored.
    auto ops = ops_ok("[(a) (b) TJ ] ] >> (c) Tj");
    // TJ closes the open array and receives it as its operand, with the two strings read so far.
    // The closers after it match nothing.
    EXPECT_EQ(operators(ops), (std::vector<std::string>{"TJ", "Tj"}));
    EXPECT_EQ(ops[0].operands[0].as_array()->size(), 2u);
    EXPECT_TRUE(ops_ok("").empty());
    // Operands that no operator follows are dropped.
    EXPECT_TRUE(ops_ok("1 2 3").empty());
}

// A reader that called itself for each bracket could exhaust the stack here. The balanced run
// collapses into the single operand of x; the second run never closes, so y is swallowed with it.
TEST(ContentTokenizerTest, DeepNestingBecomesOneOperand) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto ops = ops_ok(deep + " x " + std::string(50000, '[') + " y");
    ASSERT_EQ(operators(ops), (std::vector<std::string>{"x"}));
    ASSERT_EQ(ops[0].operands.size(), 1u);
}

// Reaching a limit is not an error. Reading ends after three operations, and of the four numbers
// before "a" two are kept; the test leaves open which two.
TEST(ContentTokenizerTest, LimitsBoundOutput) {
    detail::ContentLimits limits;
    limits.max_operations = 3;
    limits.max_pending_operands = 2;
    auto r = tokenize_content("1 2 3 4 a b c d e", limits);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(operators(*r), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(r->at(0).operands.size(), 2u);
}

}  // namespace
}  // namespace leafscan
