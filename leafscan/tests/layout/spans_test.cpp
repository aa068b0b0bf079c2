// Span extraction on a fake backend: operators, TJ spacing, size from the matrices, and the
// transformation matrix with its q/Q stack.
#include <gtest/gtest.h>

#include "layout/fake_backend.h"

namespace leafscan {
namespace {

using namespace leafscan::testing;

// Runs the operators as page 1 of a one-page fake document. The default font is bold, so a span
// that names F1 is bold unless a test passes other fonts. On failure it returns no spans, and the
// callers' size checks then stop the test.
std::vector<TextSpan> run(std::vector<ContentOperation> ops,
                          std::vector<PageFont> fonts = {{"F1", "Helvetica-Bold"}}) {
    FakeBackend backend;
    backend.add_page({std::move(fonts), std::move(ops), false});
    auto r = extract_text_spans(backend, 1);
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(r).value() : std::vector<TextSpan>{};
}

TEST(Spans, HelloWithFontMapAndWithout) {
    const std::vector<ContentOperation> ops = {op("BT"), op("Tf", {nm("F1"), num(12)}),
                                               op("Td", {num(72), num(700)}),
                                               op("Tj", {str("Hello")}), op("ET")};
    auto spans = run(ops);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, "Hello");
    EXPECT_EQ(spans[0].font, "Helvetica-Bold");
    EXPECT_FLOAT_EQ(spans[0].x, 72);
    EXPECT_FLOAT_EQ(spans[0].y, 700);
    // Five characters of 6 each at size 12.
    EXPECT_FLOAT_EQ(spans[0].width, 30);  // the fake font: half an em per character
    EXPECT_FLOAT_EQ(spans[0].size, 12);
    EXPECT_TRUE(spans[0].bold);
    EXPECT_FALSE(spans[0].italic);

    auto bare = run(ops, {});
    ASSERT_EQ(bare.size(), 1u);
    // Without an entry for F1 the resource name itself becomes the font name, and nothing in it
    // says bold.
    EXPECT_EQ(bare[0].font, "F1");
    EXPECT_FALSE(bare[0].bold);
}

TEST(Spans, TextOutsideTextObjectAndBtReset) {
    // Shows before BT and after ET leave no span, so one of the three strings remains.
    auto spans = run({op("Td", {num(50), num(50)}), op("Tj", {str("out")}), op("BT"),
                      op("Tj", {str("in")}), op("ET"), op("Tj", {str("after")})});
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, "in");
    EXPECT_FLOAT_EQ(spans[0].x, 0);  // BT reset the earlier move
}

TEST(Spans, LeadingFromTlAndTd) {
    // With a leading of 30 the baselines run 100, 70 for T*, 40 for the single quote and 10 for
    // the double quote. The two numbers of the double quote set word and character spacing and
    // don't move the line.
    auto spans = run({op("BT"), op("Td", {num(0), num(100)}), op("TL", {num(30)}), op("T*"),
                      op("Tj", {str("a")}), op("'", {str("b")}),
                      op("\"", {num(1), num(2), str("c")}), op("ET")});
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_FLOAT_EQ(spans[0].y, 70);
    EXPECT_FLOAT_EQ(spans[1].y, 40);
    EXPECT_FLOAT_EQ(spans[2].y, 10);
    EXPECT_FLOAT_EQ(spans[2].x, 0);  // each line starts where the line matrix stands

    // TD sets the leading as well.
    auto td = run({op("BT"), op("TD", {num(0), num(-20)}), op("Tj", {str("a")}), op("T*"),
                   op("Tj", {str("b")}), op("ET")});
    ASSERT_EQ(td.size(), 2u);
    EXPECT_FLOAT_EQ(td[1].y, -40);
}

TEST(Spans, GlyphAdvancesJoinShowsIntoWords) {
    // One glyph per show, placed one after the other: one word; a gap of a space: two words.
    auto spans =
        run({op("BT"), op("Tf", {nm("F1"), num(10)}), op("Tj", {str("a")}),
             op("Td", {num(5), num(0)}), op("Tj", {str("b")}), op("Td", {num(5 + 2.5), num(0)}),
             op("Tj", {str("c")}), op("Tc", {num(1)}), op("Tj", {str("de")}), op("ET")});
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, "ab cde");
    // c at 12.5 (5 wide), then the fake font's one glyph "de": 10 + Tc.
    EXPECT_FLOAT_EQ(spans[0].width, 12.5f + 5.0f + 11.0f);

    // Tz scales advances; Tw widens single-byte spaces only.
    auto scaled = run({op("BT"), op("Tf", {nm("F1"), num(10)}), op("Tz", {num(50)}),
                       op("Tj", {str("ab")}), op("ET")});
    ASSERT_EQ(scaled.size(), 1u);
    // Two characters of 5 each, halved by the scaling of 50 percent.
    EXPECT_FLOAT_EQ(scaled[0].width, 5);
}

TEST(Spans, TjSpacing) {
    struct Case {
        std::vector<Operand> items;
        std::string text;
    };
    // Numbers are thousandths of the font size, and negative ones open a gap. In these cases 50
    // adds no space while 200 and more do. None is added between two ideographs, before the first
    // string, or after text that already ends in a no-break space. A following string that begins
    // with a space still gets one, hence the two spaces in "A  B". Integer and real operands act
    // alike.
    const std::vector<Case> cases = {
        {{str("Hel"), num(-50), str("lo"), num(-250), str("World")}, "Hello World"},
        {{str("A"), num(-300), str(" B")}, "A  B"},
        {{str("\xE6\xBC\xA2"), num(-500), str("\xE5\xAD\x97")}, "\xE6\xBC\xA2\xE5\xAD\x97"},
        {{str("A"), Operand::integer(-200), str("B")}, "A B"},
        {{str("A"), Operand::integer(-50), str("B")}, "AB"},
        {{num(-500), str("A")}, "A"},
        {{str("A\xC2\xA0"), num(-400), str("B")},
         "A\xC2\xA0"
         "B"},
    };
    for (const Case& c : cases) {
        auto spans = run({op("BT"), op("TJ", {Operand::array(c.items)}), op("ET")});
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].text, c.text);
    }
}

TEST(Spans, SizeFromTextMatrix) {
    struct Case {
        std::vector<double> tm;
        float size;
    };
    // The size follows the length of the matrix's first two values, that is, its horizontal scale.
    // Doubling only the vertical scale leaves 10. For the quarter turn the length of (0, 1) is 1,
    // so the size is 10, where the first value alone would give 0.
    const std::vector<Case> cases = {{{2, 0, 0, 2, 0, 0}, 20},
                                     {{2, 0, 0, 1, 0, 0}, 20},
                                     {{1, 0, 0, 2, 0, 0}, 10},
                                     {{0, 1, -1, 0, 100, 100}, 10}};
    for (const Case& c : cases) {
        std::vector<Operand> tm;
        for (double v : c.tm) tm.push_back(num(v));
        auto spans = run({op("BT"), op("Tf", {nm("F1"), num(10)}), op("Tm", tm),
                          op("Tj", {str("x")}), op("ET")});
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_FLOAT_EQ(spans[0].size, c.size);
    }
}

TEST(Spans, MalformedOperatorsSkipOrDefault) {
    auto spans =
        run({op("BT"), op("Tf", {nm("F1"), str("x")}), op("Tj", {str("a")}), op("Tf", {nm("F1")}),
             op("Tm", {num(2), num(0), num(0), num(2), num(5)}), op("Tj", {str("b")}),
             op("Tj", {num(3)}), op("Tj", {str("   ")}), op("Tj", {str("b")}), op("ET")});
    // Non-numeric size: 12; one-operand Tf, five-operand Tm and a number shown are ignored,
    // and the blank string moves the pen three half-ems.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].text, "ab");
    EXPECT_FLOAT_EQ(spans[0].size, 12);
    EXPECT_FLOAT_EQ(spans[1].x, 30);
    EXPECT_FLOAT_EQ(spans[1].y, spans[0].y);
}

TEST(Spans, FlippedCtmGivesTopDownPositions) {
    // The shape browsers write: a scaled, flipped cm and text matrices flipped back.
    std::vector<ContentOperation> ops = {
        op("q"), op("cm", {num(.24), num(0), num(0), num(-.24), num(0), num(792)})};
    // The outer matrix maps a row to 792 - 0.24 * row, so 300 becomes 720 and 400 becomes 696. x
    // is 0.24 * 300 = 72 and the size 0.24 * 50 = 12. Rows that grow downward thus come out as
    // heights that grow upward.
    const double lines[] = {300, 400};  // device rows, top first
    for (double row : lines) {
        ops.push_back(op("BT"));
        ops.push_back(op("Tf", {nm("F1"), num(50)}));
        ops.push_back(op("Tm", {num(1), num(0), num(0), num(-1), num(300), num(row)}));
        ops.push_back(op("Tj", {str(row == 300 ? "first" : "second")}));
        ops.push_back(op("ET"));
    }
    ops.push_back(op("Q"));
    // Plain text after Q, with no matrix of its own beyond a move. A scale left over from the
    // block above would show in both its position and its size.
    ops.push_back(op("BT"));
    ops.push_back(op("Tf", {nm("F1"), num(10)}));
    ops.push_back(op("Td", {num(72), num(72)}));
    ops.push_back(op("Tj", {str("after")}));
    ops.push_back(op("ET"));
    auto spans = run(ops);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[0].x, 72, 1e-3);
    EXPECT_NEAR(spans[0].y, 720, 1e-3);
    EXPECT_NEAR(spans[1].y, 696, 1e-3);
    EXPECT_GT(spans[0].y, spans[1].y);  // top to bottom
    EXPECT_NEAR(spans[0].size, 12, 1e-4);
    // Q restored the identity.
    EXPECT_FLOAT_EQ(spans[2].x, 72);
    EXPECT_FLOAT_EQ(spans[2].size, 10);
}

TEST(Spans, UnbalancedAndDeepStateStack) {
    // The two Q at the start have nothing to restore and must do no harm.
    std::vector<ContentOperation> ops = {op("Q"), op("Q")};
    for (int i = 0; i < 5000; ++i) ops.push_back(op("q"));
    // The scale is set at the deepest level. If any of the 5000 Q after it failed to undo its q in
    // step, the doubling could survive and x would be 20 instead of 10.
    ops.push_back(op("cm", {num(2), num(0), num(0), num(2), num(0), num(0)}));
    for (int i = 0; i < 5000; ++i) ops.push_back(op("Q"));
    ops.push_back(op("BT"));
    ops.push_back(op("Td", {num(10), num(10)}));
    ops.push_back(op("Tj", {str("x")}));
    ops.push_back(op("ET"));
    auto spans = run(ops);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FLOAT_EQ(spans[0].x, 10);  // every q matched its Q, beyond the kept depth too
}

TEST(Spans, MissingPageAndBackendErrors) {
    FakeBackend backend;
    // The flag makes the fake page fail when it is read. Page 1 therefore exists but is broken,
    // while page 9 is out of range, and the two give different errors.
    backend.add_page({{}, {}, true});
    auto missing = extract_text_spans(backend, 9);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().display(), "Page 9 is out of range (document has 1 pages)");
    auto broken = extract_text_spans(backend, 1);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().kind(), PdfError::Kind::Parse);
}

TEST(Spans, FontStyleFromName) {
    struct Case {
        const char* name;
        bool bold;
        bool italic;
    };
    // Style words are matched anywhere inside the name: "Blackadder" counts as bold because it
    // contains "Black". Heavy also means bold, and both Oblique and Italic mean italic. An empty
    // name has neither style.
    const Case cases[] = {{"Helvetica-BoldOblique", true, true},
                          {"Blackadder", true, false},
                          {"Arial-HeavyItalic", true, true},
                          {"Times-Roman", false, false},
                          {"", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(font_style_from_name(c.name), std::make_pair(c.bold, c.italic)) << c.name;
    }
}

}  // namespace
}  // namespace leafscan
