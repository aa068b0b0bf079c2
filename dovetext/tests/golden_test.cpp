// Real DOCX files made by other writers (see fixtures/make-fixtures.sh) against their
// reviewed Markdown, and the command-line driver.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dovetext/convert.h"
#include "zip_builder.h"

namespace dovetext {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The loop passes when the directory yields nothing, so the count at the end keeps an empty or
// wrong fixture directory from counting as success.
TEST(Golden, FixturesConvertToTheirMarkdown) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(DOVETEXT_FIXTURES)) {
        if (entry.path().extension() != ".docx") continue;
        ++seen;
        fs::path golden = entry.path();
        golden.replace_extension(".md");
        auto r = convert_bytes(slurp(entry.path()), "docx", {});
        // A fatal assertion is needed here because the lines below read value(), which must not be
        // touched on an error result.
        ASSERT_TRUE(r.ok()) << entry.path() << ": " << r.error().display();
        EXPECT_EQ(r.value().markdown, slurp(golden)) << entry.path();
        EXPECT_TRUE(r.value().warnings.empty()) << entry.path();
    }
    EXPECT_GE(seen, 2);
}

struct ToolRun {
    // Stays -1 when the shell could not be started or the tool was ended by a signal; a normal
    // exit gives 0 to 255, so the two cannot be confused.
    int status = -1;
    std::string out;
};

ToolRun run_tool(const std::string& args) {
    ToolRun r;
    // Standard error is folded into the same pipe, so an exact match on `out` also proves that no
    // warning was printed. The shell parses the arguments, which is why callers put paths in
    // single quotes.
    std::string cmd = std::string(DOVETEXT_TOOL) + " " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    int st = pclose(pipe);
    // pclose returns a wait status rather than the exit code, so it has to be unpacked before it
    // can be compared with 1, 2 or 3.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(Tool, WritesMarkdownAndReportsErrors) {
    const fs::path fixture = fs::path(DOVETEXT_FIXTURES) / "pandoc-sample.docx";
    ToolRun ok = run_tool("'" + fixture.string() + "'");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, slurp(fs::path(DOVETEXT_FIXTURES) / "pandoc-sample.md"));

    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("dovetext-tool-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before the tool opens it.
        std::ofstream(dir / "nodoc.docx", std::ios::binary)
            << testing::docx_package({{"word/styles.xml", "<w:styles/>"}});
    }
    ToolRun bad = run_tool("'" + (dir / "nodoc.docx").string() + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "dovetext: malformed document: missing word/document.xml\n");

    // Damaged XML: the part before the damage is written, the warning printed, status 3.
    {
        // The paragraph is complete before the stray end tag, so its text is already converted
        // when the reader stops.
        std::ofstream(dir / "cut.docx", std::ios::binary) << testing::docx_package(
            {{"word/document.xml",
              testing::document_xml("<w:p><w:r><w:t>kept</w:t></w:r></w:p></w:tbl>")}});
    }
    ToolRun cut = run_tool("'" + (dir / "cut.docx").string() + "'");
    EXPECT_EQ(cut.status, 3);
    EXPECT_NE(cut.out.find("warning: MalformedXml: malformed XML at word/document.xml:"),
              std::string::npos)
        << cut.out;
    EXPECT_NE(cut.out.find("kept\n"), std::string::npos) << cut.out;

    // A directory can be opened read-only, but the tool's regular-file check then rejects it,
    // giving the read-error status 2 instead of the conversion status 1.
    ToolRun dir_run = run_tool("'" + dir.string() + "'");
    EXPECT_EQ(dir_run.status, 2);
    EXPECT_NE(dir_run.out.find("not a regular file"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace dovetext
