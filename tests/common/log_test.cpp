/*
 * Checks which records pass the filter set by init, for the program's own macros and for records
 * written through the leaf library. A sink collects the accepted records as "target: message"
 * lines, which the tests compare in order. The sink and the filter outlive a single test, so the
 * fixture resets both afterwards.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leaf/log.h"

namespace quillet::log {
namespace {

struct Captured {
    std::vector<std::string> lines;
};

void capture(Level, std::string_view target, std::string_view message, void* user) {
    // The user pointer is the one given to set_sink. Both views are copied into a new string, so
    // the stored line does not depend on the caller's buffers.
    static_cast<Captured*>(user)->lines.push_back(std::string(target) + ": " +
                                                  std::string(message));
}

class Logging : public ::testing::Test {
  protected:
    void SetUp() override { set_sink(capture, &out); }
    void TearDown() override {
        // The sink holds a pointer to out and must be removed before the fixture is destroyed.
        set_sink(nullptr, nullptr);
        init("info", "never");
    }
    Captured out;
};

TEST_F(Logging, DefaultInfoHidesDebug) {
    init("info", "never");
    QLOG_INFO("quillet", "Quillet v{} starting", "2.7.1");
    QLOG_DEBUG("quillet::services::gist_cache", "No gist cache file found, using empty cache");
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "quillet: Quillet v2.7.1 starting");
}

TEST_F(Logging, DirectivesByTargetPrefix) {
    // init returns the number of directives it skipped, here none.
    EXPECT_EQ(init("warn,quillet::services=debug", "never"), 0);
    QLOG_DEBUG("quillet::services::settings_store", "a");
    // A target prefix matches only at a "::" boundary, so servicesX falls back to the general warn
    // level and its debug record is dropped.
    QLOG_DEBUG("quillet::servicesX", "b");
    QLOG_INFO("quillet", "c");
    QLOG_WARN("quillet", "d");
    EXPECT_EQ(out.lines,
              (std::vector<std::string>{"quillet::services::settings_store: a", "quillet: d"}));
}

TEST_F(Logging, LibraryRecordsPassTheSameFilter) {
    init("warn,leafscan=debug", "never");
    leaf::log::write(leaf::log::Level::Debug, "leafscan::parser::layout", "kept");
    leaf::log::write(leaf::log::Level::Info, "dovetext", "too detailed");
    leaf::log::write(leaf::log::Level::Warn, "dovetext", "cut short");
    init("off", "never");
    leaf::log::write(leaf::log::Level::Error, "dovetext", "switched off");
    EXPECT_EQ(out.lines,
              (std::vector<std::string>{"leafscan::parser::layout: kept", "dovetext: cut short"}));
}

TEST_F(Logging, InvalidDirectivesAreSkipped) {
    // The three skipped entries are "bad=level", "=" and "also bad"; the valid "info" still
    // applies.
    EXPECT_EQ(init("info,bad=level,=,also bad", "never"), 3);
    QLOG_INFO("quillet", "still works");
    EXPECT_EQ(out.lines.size(), 1u);
}

TEST_F(Logging, MessagePatternFilters) {
    // The text after the slash must occur in the message: "cached" contains "cache", while "other"
    // does not.
    init("debug/cache", "never");
    QLOG_INFO("quillet", "Loaded 3 cached gists");
    QLOG_INFO("quillet", "other");
    EXPECT_EQ(out.lines, (std::vector<std::string>{"quillet: Loaded 3 cached gists"}));
}

}  // namespace
}  // namespace quillet::log
