#include "services/export/html_pictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::services {
namespace {

using Kind = PictureChange::Kind;

// Sources starting with "keep" stay, "alt" give way to their alt text, others become "NEW".
PictureChange by_prefix(const std::string& src) {
    if (src.starts_with("keep")) return {};
    if (src.starts_with("alt")) return {Kind::AltText, {}};
    return {Kind::SetSrc, "NEW"};
}

TEST(RewritePictures, ChangesOnlyRealPictureTags) {
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<p>no pictures</p>", "<p>no pictures</p>"},
        {R"(<img src="a.png" alt="x">)", R"(<img src="NEW" alt="x">)"},
        {R"(<IMG class="c" SRC='a.png'>)", R"(<IMG class="c" SRC='NEW'>)"},
        {R"(<img src=a.png alt=x>)", R"(<img src="NEW" alt=x>)"},
        {R"(<img alt="x" src="keep.png">)", R"(<img alt="x" src="keep.png">)"},
        {R"(<img alt="x">)", R"(<img alt="x">)"},
        // The first src counts, as in a browser; a data-src is another attribute.
        {R"(<img data-src="b" src="a" src="b">)", R"(<img data-src="b" src="NEW" src="b">)"},
        // Alt text replaces the tag, its markup characters escaped as text.
        {R"(<p>a <img src="alt.png" alt="a <b> &amp; &quot;c&quot;"> b</p>)",
         "<p>a a &lt;b&gt; &amp; &quot;c&quot; b</p>"},
        {R"(<img src="alt.png">!)", "!"},
        // Tags of another name, text, comments and raw text hold no pictures.
        {R"(<image src="a"><imgx src="a"><p>&lt;img src="a"&gt;</p>)",
         R"(<image src="a"><imgx src="a"><p>&lt;img src="a"&gt;</p>)"},
        {R"(<!-- <img src="a"> --><img src="a">)", R"(<!-- <img src="a"> --><img src="NEW">)"},
        {R"(<style>.x::before{content:"<img src='a'>"}</style><img src="a">)",
         R"(<style>.x::before{content:"<img src='a'>"}</style><img src="NEW">)"},
        {R"(<svg><style>x</STYLE><img src="a"></svg>)",
         R"(<svg><style>x</STYLE><img src="NEW"></svg>)"},
        // Unterminated markup ends the scan and keeps the rest.
        {R"(<img src="a"><img src="a)", R"(<img src="NEW"><img src="a)"},
        {R"(<img src="a"><!-- <img src="a">)", R"(<img src="NEW"><!-- <img src="a">)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewrite_pictures(c.html, by_prefix), c.expected) << c.html;
}

TEST(RewritePictures, HandsOverDecodedSourcesAndWritesEscapedOnes) {
    std::vector<std::string> seen;
    auto out = rewrite_pictures(R"(<img src="asset://localhost/a%20b&amp;c.png"><img src="">)",
                                [&](const std::string& src) {
                                    seen.push_back(src);
                                    return PictureChange{Kind::SetSrc, "x\"&<"};
                                });
    EXPECT_EQ(seen, (std::vector<std::string>{"asset://localhost/a%20b&c.png", ""}));
    EXPECT_EQ(out, R"(<img src="x&quot;&amp;&lt;"><img src="x&quot;&amp;&lt;">)");
}

}  // namespace
}  // namespace quillet::services
