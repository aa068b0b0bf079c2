// Character references: the generated HTML5 table and numeric references.
#include "entities.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::docx_export {
namespace {

// Starts from an empty string, so the result is exactly what append_entity added for this one
// reference.
std::string decoded(std::string_view ref) {
    std::string out;
    append_entity(out, ref);
    return out;
}

// Names are case-sensitive: AMP is in the table, Amp is not. Surrogates, zero and values above
// 0x10FFFF give U+FFFD, while a reference without digits or semicolon stays as written.
TEST(Entities, DecodesNamedAndNumericReferences) {
    const std::pair<const char*, const char*> cases[] = {
        {"&amp;", "&"},
        {"&AMP;", "&"},
        {"&nbsp;", "\u00a0"},
        {"&AElig;", "\u00c6"},
        {"&zwnj;", "\u200c"},
        {"&NotEqualTilde;", "\u2242\u0338"},  // two code points
        {"&fjlig;", "fj"},
        {"&CounterClockwiseContourIntegral;", "\u2233"},  // longest name
        {"&#65;", "A"},
        {"&#0000065;", "A"},
        {"&#x1F600;", "\U0001F600"},
        {"&#X1f600;", "\U0001F600"},
        {"&#0;", "\ufffd"},
        {"&#xD800;", "\ufffd"},
        {"&#x110000;", "\ufffd"},
        {"&#9999999;", "\ufffd"},
        // Not references: kept as written.
        {"&Amp;", "&Amp;"},
        {"&bogus;", "&bogus;"},
        {"&#x;", "&#x;"},
        {"&#;", "&#;"},
        {"&amp", "&amp"},
    };
    // The reference is printed on a mismatch, and the loop goes on to the next row.
    for (auto [ref, text] : cases) EXPECT_EQ(decoded(ref), text) << ref;
}

}  // namespace
}  // namespace quillet::docx_export
