/*
 * Checks how the output of a font listing command is parsed, how the command is run under a time
 * limit, and how the result is cached. Failure at any stage of a query yields the fixed fallback
 * list, so callers get names to show even then. The cache tests cover reuse of a stored list and
 * two threads asking at once.
 */
#include "services/fonts/fonts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "support/fake_app_handle.h"

namespace quillet::services {
namespace {

TEST(Fonts, ListingIsTrimmedSortedAndUnique) {
    // Trimming covers Unicode spaces too, here a no-break space and an em space. Sorting is by
    // bytes, so "Zapfino" precedes "arial"; a comma does not split a line, and a listing with no
    // names left gives the fallback.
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
    // A pipeline's status is that of its last command, and sort succeeds on empty input. The
    // fallback here comes from the empty listing, not from an exit code.
    EXPECT_EQ(query_system_fonts("no-such-program-here 2>/dev/null | sort -u"), fallback_fonts());
    // A listing that overstays its limit is given up on and ends with it.
    const auto pid_file = std::filesystem::temp_directory_path() /
                          ("quillet-fonts-" + std::to_string(::getpid()) + ".pid");
    const auto started = std::chrono::steady_clock::now();
    // exec replaces the shell with sleep under the same process id, so the id written to the file
    // is that of the process the time limit must end.
    EXPECT_EQ(query_system_fonts("echo $$ > '" + pid_file.string() + "'; exec sleep 30",
                                 std::chrono::milliseconds(300)),
              fallback_fonts());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    std::ifstream in(pid_file);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that was
    // not yet waited for would still count as existing.
    EXPECT_NE(::kill(pid, 0), 0) << "the listing is still running";
    std::filesystem::remove(pid_file);
    EXPECT_EQ(query_system_fonts("printf 'B\\nA\\n'"), (std::vector<std::string>{"A", "B"}));
}

TEST(Fonts, ListFontsAnswersTheCache) {
    testing::FakeAppHandle app;
    state::AppState state;
    state.font_cache.set(std::vector<std::string>{"One", "Two"});
    auto r = testing::call(app, state, "list_fonts");
    EXPECT_EQ(r.value, nlohmann::json({"One", "Two"}));
    // Emptying the cache makes the next call run a real query, whose names depend on the machine,
    // so only their presence is checked.
    state.font_cache.set(std::nullopt);
    auto fresh = testing::call(app, state, "list_fonts");
    EXPECT_TRUE(fresh.value.is_array());
    EXPECT_FALSE(fresh.value.empty());
    // Fails the test if it is ever run: the list stored by the previous call must be returned
    // instead.
    auto again = [] {
        ADD_FAILURE() << "the fonts were listed twice";
        return std::vector<std::string>{};
    };
    EXPECT_EQ(state.font_cache.get(again), fresh.value.get<std::vector<std::string>>());
}

TEST(Fonts, CallersDuringAQueryWaitForItsResult) {
    FontCache cache;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> queries = 0;
    std::promise<void> started;
    auto query = [&] {
        // Only the first query may signal, since setting a promise twice throws; a second query
        // would then show in the count instead.
        if (queries++ == 0) started.set_value();
        released.wait();
        return std::vector<std::string>{"Slow"};
    };
    auto first = std::async(std::launch::async, [&] { return cache.get(query); });
    // The second caller starts only once the first is inside its query, so the two surely overlap.
    started.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return cache.get(query); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Must come before the two get calls, which would otherwise block forever on the held query.
    release.set_value();
    EXPECT_EQ(first.get(), std::vector<std::string>{"Slow"});
    EXPECT_EQ(second.get(), std::vector<std::string>{"Slow"});
    EXPECT_EQ(queries, 1);
}

}  // namespace
}  // namespace quillet::services
