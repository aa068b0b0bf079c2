/*
 * Checks level filtering and sink removal through a sink that records each delivered line as text.
 */
#include "leaf/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace leaf::log;

struct Capture {
    std::vector<std::string> lines;
    // The sink is a plain function pointer, so the Capture travels through the user pointer.
    static void sink(Level level, std::string_view target, std::string_view message, void* user) {
        static_cast<Capture*>(user)->lines.push_back(std::to_string(static_cast<int>(level)) + " " +
                                                     std::string(target) + " " +
                                                     std::string(message));
    }
};

TEST(LogHook, DeliversRecordsUpToTheLevelAndDropsAllWithoutASink) {
    Capture capture;
    write(Level::Error, "lib", "before any sink");
    set_sink(&Capture::sink, &capture, Level::Warn);
    EXPECT_TRUE(enabled(Level::Warn));
    EXPECT_FALSE(enabled(Level::Info));
    write(Level::Error, "lib::a", "one");
    write(Level::Info, "lib::a", "too detailed");
    write(Level::Warn, "lib::b", "two");
    // Detaching also matters for lifetime: the sink state is global and would otherwise keep a
    // pointer to the local capture after the test ends.
    set_sink(nullptr, nullptr);
    EXPECT_FALSE(enabled(Level::Error));
    write(Level::Error, "lib", "after the sink");
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"1 lib::a one", "2 lib::b two"}));
}

}  // namespace
