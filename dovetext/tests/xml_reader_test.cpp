/*
 * Drives the pull reader over short strings and compares the events it reports, in order. The
 * `events` helper calls next() until the reader reports the end or an error, and flattens each
 * event into a string, so a whole parse can be compared as one list. Text and attribute values
 * come out raw, with references still encoded; decode_text is the separate step that resolves them
 * and is tested on its own. The last tests use large inputs to hold the nesting limit and the
 * running time.
 */
#include "converter/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovetext::xml {
namespace {

// "S:name[a=v,...]", "E:name", "M:name[...]" (empty), "T:text" per event, then "EOF"/"BAD".
std::vector<std::string> events(std::string_view input) {
    std::vector<std::string> out;
    Reader r(input);
    // The bound keeps a reader that fails to advance from hanging the test; the list then ends in
    // neither "EOF" nor "BAD" and the comparison fails.
    for (int guard = 0; guard < 1000; ++guard) {
        Event e = r.next();
        if (e == Event::Eof) {
            out.push_back("EOF");
            break;
        }
        if (e == Event::Bad) {
            out.push_back("BAD");
            break;
        }
        std::string s;
        if (e == Event::Text) {
            s = "T:" + std::string(r.text());
        } else {
            s = (e == Event::Start ? "S:" : e == Event::End ? "E:" : "M:") + std::string(r.name());
            if (!r.attributes().empty()) {
                s += "[";
                for (const auto& a : r.attributes())
                    s += std::string(a.name) + "=" + std::string(a.value) + ",";
                s += "]";
            }
        }
        out.push_back(s);
    }
    return out;
}

using V = std::vector<std::string>;

TEST(XmlReader, TagsAttributesAndTextInOrder) {
    // The `&amp;` must survive unchanged in the attribute value. Single quotes and spaces around
    // the equals sign are accepted, and an empty tag gives one event with no matching end.
    EXPECT_EQ(events(R"(<?xml version="1.0"?><w:p a="1" b = 'x&amp;y'><w:t>hi</w:t><w:br/></w:p>)"),
              (V{"S:w:p[a=1,b=x&amp;y,]", "S:w:t", "T:hi", "E:w:t", "M:w:br", "E:w:p", "EOF"}));
}

TEST(XmlReader, SkipsCommentsCdataProcessingInstructionsAndDoctype) {
    // CDATA content is dropped entirely, so `<x>` inside it appears neither as a tag nor as text.
    EXPECT_EQ(events("<a><!-- c <b> --><![CDATA[<x>]]><?pi stuff?>t</a>"),
              (V{"S:a", "T:t", "E:a", "EOF"}));
    // The `>` inside the quoted entity value and the one closing each inner declaration must not
    // end the DOCTYPE early.
    EXPECT_EQ(events(R"(<!DOCTYPE a [<!ENTITY e "x>y"> <!ELEMENT a ANY>]><a>&e;</a>)"),
              (V{"S:a", "T:&e;", "E:a", "EOF"}));
}

TEST(XmlReader, MalformedMarkupIsBadAndStaysBad) {
    const char* cases[] = {
        "<a><b></a>",              // mismatched end
        "</a>",                    // end without start
        "<a x=1></a>",             // unquoted value
        "<a x></a>",               // attribute without value
        "<a x=\"1\"y=\"2\"></a>",  // no space between attributes
        "<a",                      // unterminated tag
        "<a x=\"1></a>",           // unterminated value
        "<!-- open",               // unterminated comment
        "<!WHAT>",                 // unknown declaration
        "<>",                      // no name
        "<a/ >",                   // broken empty tag
    };
    // Only the last event is compared, since valid tags before the fault are still reported: the
    // first case gives "S:a", "S:b", then "BAD".
    for (const char* c : cases) {
        auto ev = events(c);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.back(), "BAD") << c;
    }
    Reader r("<a></b>");
    EXPECT_EQ(r.next(), Event::Start);
    EXPECT_EQ(r.next(), Event::Bad);
    // The error repeats on further calls, so a caller cannot resume past the damage by asking
    // again.
    EXPECT_EQ(r.next(), Event::Bad);
}

TEST(XmlReader, AttributeLookupByLocalName) {
    // The element is left open on purpose; one call to next() is enough, and the missing end tag
    // would matter only to a later one. Lookup ignores the prefix, so "id" finds `r:id`.
    Reader r(R"(<w:hyperlink r:id="rId4" w:history="1">)");
    ASSERT_EQ(r.next(), Event::Start);
    EXPECT_EQ(r.local_name(), "hyperlink");
    EXPECT_EQ(r.attribute("id").value_or(""), "rId4");
    EXPECT_EQ(r.attribute("history").value_or(""), "1");
    EXPECT_FALSE(r.attribute("missing"));
}

TEST(XmlDecode, PredefinedAndNumericReferences) {
    struct Case {
        const char* raw;
        // The expected return value: false as soon as one reference was bad, although the output
        // is still filled. A terminated bad reference is replaced whole, so "x&nbsp;y" loses
        // "nbsp;", but an unterminated one loses only its ampersand, so "amp" stays in the last
        // case.
        bool clean;
        const char* decoded;
    };
    // A bad reference becomes U+FFFD and the rest of the text stays.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"a &lt;b&gt; &amp; &apos;c&quot;", true, "a <b> & 'c\""},
        {"&#65;&#x42;&#x20AC;&#x1F600;", true, "AB\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"x&nbsp;y", false, "x\uFFFDy"},     // not predefined
        {"&lol9;", false, "\uFFFD"},         // entity of a DTD: never expanded
        {"a & b", false, "a \uFFFD b"},      // bare ampersand
        {"a&#0;b", false, "a\uFFFDb"},       // not a character
        {"&#xD800;&lt;", false, "\uFFFD<"},  // surrogate
        {"&#x110000;", false, "\uFFFD"},     // beyond Unicode
        {"&#99999999999999999999;", false, "\uFFFD"},
        {"&#;&#x;", false, "\uFFFD\uFFFD"},
        {"tail &amp", false, "tail \uFFFDamp"},  // unterminated
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(decode_text(c.raw, out), c.clean) << c.raw;
        EXPECT_EQ(out, c.decoded) << c.raw;
    }
}

TEST(XmlReader, DeepNestingIsBoundedAndLinear) {
    // Must exceed Reader::kMaxDepth, or the loop would stop at the first end tag and not at the
    // limit.
    const std::size_t depth = 50000;
    std::string doc;
    for (std::size_t i = 0; i < depth; ++i) doc += "<a>";
    for (std::size_t i = 0; i < depth; ++i) doc += "</a>";
    Reader r(doc);
    std::size_t starts = 0;
    Event e;
    while ((e = r.next()) == Event::Start) ++starts;
    EXPECT_EQ(e, Event::Bad);
    // The start tag that would go one level too deep is reported as Bad, so exactly the permitted
    // number of starts is counted.
    EXPECT_EQ(starts, Reader::kMaxDepth);
}

TEST(XmlReader, ManyUnclosedCommentOpenersStayLinear) {
    // Each "<!--" searches for "-->" once; the first failure ends the reading.
    std::string doc = "<a>";
    // The openers fill 800,000 bytes. Searching the rest again from each one would scan about
    // 200,000 times 400,000, or 80 billion bytes, and the test would visibly stall.
    for (int i = 0; i < 200000; ++i) doc += "<!--";
    Reader r(doc);
    EXPECT_EQ(r.next(), Event::Start);
    EXPECT_EQ(r.next(), Event::Bad);
}

}  // namespace
}  // namespace dovetext::xml
