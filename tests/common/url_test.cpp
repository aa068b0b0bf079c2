/*
 * Runs parse over a table of texts and checks whether each is accepted as an absolute URL and, if
 * so, which lower-case scheme it reports.
 */
#include "common/url.h"

#include <gtest/gtest.h>

namespace quillet::url {
namespace {

TEST(Url, SchemesAndValidity) {
    struct Case {
        const char* text;
        const char* scheme;  // nullptr: not an absolute URL
    };
    // Outer spaces and the newline inside "ht\ntp" are dropped, but a space inside the host is
    // refused. Some rows sit just past a limit: port 65536 against a maximum of 65535, address
    // part 256 against 255, and nine IPv6 groups against eight. Percent escapes in a host are
    // decoded before the check: %41 becomes the letter A, while %FF alone is not valid UTF-8.
    const Case cases[] = {
        {"https://example.com/path?q#f", "https"},
        {"HTTP://EXAMPLE.COM", "http"},
        {"  https://example.com  ", "https"},
        {"ht\ntp://example.com", "http"},
        {"http:example.com", "http"},
        {"http:\\\\example.com\\x", "http"},
        {"http://user:pw@example.com:8080/", "http"},
        {"http://[::1]:3000/", "http"},
        {"http://127.0.0.1/", "http"},
        {"http://0x7f.1/", "http"},
        {"mailto:a@b.c", "mailto"},
        {"file:///etc/passwd", "file"},
        {"javascript:alert(1)", "javascript"},
        {"relative/path.md", nullptr},
        {"/absolute/path", nullptr},
        {"#anchor", nullptr},
        {"1http://x", nullptr},
        {"", nullptr},
        {"http://", nullptr},
        {"http:///", nullptr},
        {"http://exa mple.com", nullptr},
        {"http://a<b.com", nullptr},
        {"http://example.com:65536/", nullptr},
        {"http://example.com:8a/", nullptr},
        {"http://1.2.3.256/", nullptr},
        {"http://1.2.3.4.5/", nullptr},
        {"http://[::1/", nullptr},
        {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
        {"http://%zz.com/", nullptr},
        {"http://%41.com/", "http"},
        {"http://%FF.com/", nullptr},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.text);
        if (c.scheme) {
            // A failed ASSERT leaves the test here, before the next line dereferences an empty
            // optional.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed->scheme, c.scheme) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

}  // namespace
}  // namespace quillet::url
