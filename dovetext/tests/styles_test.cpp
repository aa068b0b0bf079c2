/*
 * Checks how style and numbering parts become lookup maps, and how the small text rules beneath
 * them treat odd input. The first tests feed tables of strings straight to the `ooxml` helpers.
 * The later ones parse inline XML into a StyleMap or NumberingMap, then query that map through
 * heading_level_from_style or lookup_list_format. Some expectations look at the map itself and
 * others at the lookup, because part of the rules is applied only at lookup time.
 */
#include "converter/styles.h"

#include <gtest/gtest.h>

#include "converter/ooxml_utils.h"

namespace dovetext::docx {
namespace {

TEST(HeadingRule, Table) {
    struct Case {
        const char* text;
        int level;  // 0: none
    };
    // The word matches in any case and must be followed directly by a number from 1 to 9. One plus
    // sign and leading zeros are accepted, so "HEADING+3" gives 3 and "heading0000001" gives 1,
    // while a space, a minus or a trailing letter gives no heading.
    const Case cases[] = {
        {"heading1", 1},       {"Heading1", 1},  {"HEADING+3", 3}, {"heading09", 9},
        {"heading9", 9},       {"heading10", 0}, {"heading0", 0},  {"heading", 0},
        {"headings", 0},       {"heading 1", 0}, {"heading+", 0},  {"heading-1", 0},
        {"heading256", 0},     {"heading1a", 0}, {"Title", 0},     {"heading++1", 0},
        {"heading0000001", 1},
    };
    for (const auto& c : cases) {
        auto n = ooxml::heading_number(c.text);
        EXPECT_EQ(n ? *n : 0, c.level) << c.text;
    }
}

TEST(ParseU8, Table) {
    struct Case {
        const char* text;
        // Zero is a valid reading here, so the marker for failure has to lie outside 0 to 255.
        int value;  // -1: does not read
    };
    // Overflow must fail and not wrap: 256 cut to eight bits would read as 0. Spaces on either
    // side are refused too, so callers must trim first if they want them ignored.
    const Case cases[] = {{"0", 0},    {"+7", 7},  {"255", 255}, {"00012", 12},
                          {"256", -1}, {"-1", -1}, {"+", -1},    {"", -1},
                          {"1 ", -1},  {" 1", -1}, {"x", -1},    {"99999999999999999999", -1}};
    for (const auto& c : cases) {
        auto n = ooxml::parse_u8(c.text);
        EXPECT_EQ(n ? *n : -1, c.value) << c.text;
    }
}

TEST(Toggle, OffValues) {
    // A toggle element with no value attribute counts as switched on.
    EXPECT_FALSE(ooxml::is_toggle_off(std::nullopt));
    for (const char* on : {"1", "true", "on", "TRUE", "On"})
        EXPECT_FALSE(ooxml::is_toggle_off(std::string_view(on))) << on;
    for (const char* off : {"0", "false", "FALSE", "off", "OFF", "Off"})
        EXPECT_TRUE(ooxml::is_toggle_off(std::string_view(off))) << off;
}

// "Big" has padding around its name and a level above 6, "heading4" has a heading id but another
// name, and "Dup" is defined twice with different levels.
constexpr const char* kStyles = R"(<?xml version="1.0"?>
<w:styles xmlns:w="w">
  <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/></w:style>
  <w:style w:type="paragraph" w:styleId="Ueberschrift1"><w:name w:val="heading 1"/></w:style>
  <w:style w:type="paragraph" w:styleId="Big"><w:name w:val="  Heading 7 "/></w:style>
  <w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/></w:style>
  <w:style w:type="paragraph" w:styleId="heading4"><w:name w:val="Fancy"/></w:style>
  <w:style w:type="paragraph" w:styleId="Empty"/>
  <w:style w:type="paragraph" w:styleId="Dup"><w:name w:val="heading 3"/></w:style>
  <w:style w:type="paragraph" w:styleId="Dup"><w:name w:val="heading 5"/></w:style>
</w:styles>)";

TEST(Styles, HeadingsByIdAndName) {
    StyleMap styles = parse_styles(kStyles);
    EXPECT_EQ(styles.at("Heading2"), 2);
    EXPECT_EQ(styles.at("Ueberschrift1"), 1);
    // The map keeps the level as written, 7; the limit of 6 is applied by heading_level_from_style
    // below.
    EXPECT_EQ(styles.at("Big"), 7);
    EXPECT_EQ(styles.at("heading4"), 4);  // the id wins when the name is no heading
    // Both definitions share one id and the later one replaces the earlier, so 3 becomes 5.
    EXPECT_EQ(styles.at("Dup"), 5);
    // Styles that are no headings get no entry at all, so presence in the map already means
    // heading.
    EXPECT_FALSE(styles.count("Title"));
    EXPECT_FALSE(styles.count("Empty"));

    using T = markdown::ParagraphKind::Type;
    auto k = heading_level_from_style("Ueberschrift1", styles);
    EXPECT_EQ(k.type, T::Heading);
    EXPECT_EQ(k.level, 1);
    EXPECT_EQ(heading_level_from_style("Big", styles).level, 6);  // capped
    EXPECT_EQ(heading_level_from_style("Title", styles).type, T::Plain);
    EXPECT_EQ(heading_level_from_style("ueberschrift1", styles).type, T::Plain);  // case kept
    // With an empty map the id itself is tested against the heading pattern, which "ueberschrift1"
    // above fails.
    EXPECT_EQ(heading_level_from_style("heading3", {}).level, 3);  // no styles part needed
}

TEST(Styles, MalformedKeepsWhatWasRead) {
    StyleMap styles =
        parse_styles(R"(<w:styles><w:style w:styleId="A"><w:name w:val="heading 1"/></w:style>)"
                     R"(<w:style w:styleId="B"><w:name w:val="heading 2"/></w:styles>)");
    // The name of "B" was read before the wrong end tag arrived, yet it is missing: a style is
    // recorded only once its own element has closed.
    EXPECT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles.at("A"), 1);
}

TEST(Numbering, FormatsByInstanceAndLevel) {
    // Instances 5 and 6 share definition 3, and instance 7 points to a definition that does not
    // exist. The levels with index -1 and with no index must add no entries of their own.
    NumberingMap n = parse_numbering(R"(<w:numbering xmlns:w="w">
      <w:abstractNum w:abstractNumId="3">
        <w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>
        <w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl>
        <w:lvl w:ilvl="2"><w:numFmt w:val="lowerRoman"/></w:lvl>
        <w:lvl w:ilvl="-1"><w:numFmt w:val="decimal"/></w:lvl>
        <w:lvl><w:numFmt w:val="decimal"/></w:lvl>
        <w:lvl w:ilvl="3"><w:numFmt w:val="Decimal"/></w:lvl>
      </w:abstractNum>
      <w:num w:numId="5"><w:abstractNumId w:val="3"/>
        <w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:lvlOverride>
      </w:num>
      <w:num w:numId="6"><w:abstractNumId w:val="3"/></w:num>
      <w:num w:numId="7"><w:abstractNumId w:val="99"/></w:num>
    </w:numbering>)");
    for (const char* id : {"5", "6"}) {
        // Instance 5 overrides level 0 with a bullet, but the lookup still gives Ordered: the
        // format comes from the shared definition, so 5 and 6 agree on each level.
        EXPECT_EQ(lookup_list_format(n, id, 0), ListFormat::Ordered) << id;
        EXPECT_EQ(lookup_list_format(n, id, 1), ListFormat::Bullet) << id;
        EXPECT_EQ(lookup_list_format(n, id, 2), ListFormat::Ordered) << id;
        EXPECT_EQ(lookup_list_format(n, id, 3), ListFormat::Bullet) << id;  // case-sensitive
    }
    EXPECT_FALSE(lookup_list_format(n, "7", 0));
    EXPECT_FALSE(lookup_list_format(n, "5", 4));
    // Two instances times levels 0 to 3 makes 8; an entry for instance 7 or for level -1 would
    // raise the count.
    EXPECT_EQ(n.size(), 8u);
}

TEST(Numbering, AbstractAfterInstanceStillApplies) {
    // The instance comes first, so its reference can be resolved only after the whole part has
    // been read. The names carry no prefix here, which shows that matching goes by local name.
    NumberingMap n = parse_numbering(
        R"(<n><num numId="1"><abstractNumId val="0"/></num>)"
        R"(<abstractNum abstractNumId="0"><lvl ilvl="0"><numFmt val="upperLetter"/></lvl></abstractNum></n>)");
    EXPECT_EQ(lookup_list_format(n, "1", 0), ListFormat::Ordered);
}

}  // namespace
}  // namespace dovetext::docx
