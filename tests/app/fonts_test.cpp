/*
 * Checks how font names are read from a listing with one name per line, how a shell query falls
 * back to a fixed list when it fails, and how list_fonts answers from a cache and fills it when
 * empty. Parsing and query are called directly; the command goes through the command table, with
 * the cache held in the app state.
 */
#include "app/fonts.h"

#include <gtest/gtest.h>

#include "support/fake_app_handle.h"

namespace quillet::app {
namespace {

TEST(Fonts, ListingIsTrimmedSortedAndUnique) {
    // Sorting is by byte, so "Zapfino" comes before "arial". The no-break space C2 A0 is trimmed
    // too, and the invalid byte FF becomes U+FFFD.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Noto Sans\n  Noto Sans  \nDejaVu Serif\n", {"DejaVu Serif", "Noto Sans"}},
        {"arial\nZapfino", {"Zapfino", "arial"}},
        {"A\r\nB\r\n\r\n   \n", {"A", "B"}},
        {"\xC2\xA0Nbsp Font\xE2\x80\x83\n", {"Nbsp Font"}},
        {"Bad\xFF"
         "Font\n",
         {"Bad\xEF\xBF\xBD"
          "Font"}},
        {"Fam A,Fam B\n", {"Fam A,Fam B"}},
        {"", fallback_fonts()},
        {"  \n\t\n", fallback_fonts()},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(parse_font_listing(input), expected) << input;
}

TEST(Fonts, FallbackListHasThirteenNamesInOrder) {
    auto names = fallback_fonts();
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names.front(), "Arial");
    EXPECT_EQ(names.back(), "Verdana");
}

TEST(Fonts, QueryFailuresFallBack) {
    EXPECT_EQ(query_system_fonts("exit 3"), fallback_fonts());
    EXPECT_EQ(query_system_fonts("no-such-program-here 2>/dev/null | sort -u"), fallback_fonts());
    // The 100 ms limit runs out long before the sleep ends.
    EXPECT_EQ(query_system_fonts("sleep 5", std::chrono::milliseconds(100)), fallback_fonts());
    EXPECT_EQ(query_system_fonts("printf 'B\\nA\\n'"), (std::vector<std::string>{"A", "B"}));
}

TEST(Fonts, ListFontsAnswersTheCache) {
    testing::FakeAppHandle app;
    state::AppState state;
    state.font_cache.set(std::vector<std::string>{"One", "Two"});
    auto r = testing::call(app, state, "list_fonts");
    EXPECT_EQ(r.value, nlohmann::json({"One", "Two"}));
    state.font_cache.set(std::nullopt);
    auto fresh = testing::call(app, state, "list_fonts");
    EXPECT_TRUE(fresh.value.is_array());
    EXPECT_FALSE(fresh.value.empty());
    EXPECT_TRUE(state.font_cache.get().has_value());
}

}  // namespace
}  // namespace quillet::app
