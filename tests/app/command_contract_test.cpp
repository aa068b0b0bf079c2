// The program's command table is the one command contract; tests/contract/commands.json
// mirrors it for the page's tests, which check the page's command list and its mock
// bridge against it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dispatcher.h"

namespace quillet::app {
namespace {

TEST(CommandContract, TheMirrorMatchesTheProgramTable) {
    const std::filesystem::path file =
        std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/contract/commands.json";
    const std::string expected = command_table().describe().dump(2) + "\n";
    if (std::getenv("QUILLET_WRITE_CONTRACT")) std::ofstream(file, std::ios::binary) << expected;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected)
        << "The command table changed: run this test with QUILLET_WRITE_CONTRACT=1 to rewrite "
        << file;
    // Every entry names its argument keys and where it runs.
    for (const auto& entry : command_table().describe()) {
        EXPECT_TRUE(entry["args"].is_array()) << entry.dump();
        EXPECT_TRUE(entry["runs"] == "main" || entry["runs"] == "task") << entry.dump();
    }
}

}  // namespace
}  // namespace quillet::app
