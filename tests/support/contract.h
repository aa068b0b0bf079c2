// The files of tests/contract, which the program's tests and the page's tests both read.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quillet::testing {

// The text of tests/contract/<name> without its final line break.
inline std::string contract_text(const std::string& name) {
    std::ifstream in(std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/contract" / name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace quillet::testing
