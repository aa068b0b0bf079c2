// The page table generator: which scripts get a hash source, and refusal of bad input.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/base64.h"

namespace fs = std::filesystem;

namespace {

// The quotes of a policy source are left off, because the generated table holds the bare form.
std::string hash_source(const std::string& bytes) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return "sha256-" +
           quillet::base64::encode(std::string_view(reinterpret_cast<const char*>(d), sizeof d));
}

class Pagegen : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quillet-pagegen-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "page");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the status from std::system, zero on success, and fills out with whatever out.cpp
    // then holds. After a failed run that can be the output of an earlier one, so check the status
    // before using the text.
    int run(std::string& out) {
        // Single quotes keep a temporary path with spaces as one argument; the generator's error
        // messages are discarded.
        std::string cmd = std::string(QUILLET_PAGEGEN) + " '" + (dir / "page").string() + "' '" +
                          (dir / "out.cpp").string() + "' 2>/dev/null";
        int rc = std::system(cmd.c_str());
        std::ifstream in(dir / "out.cpp");
        std::ostringstream s;
        s << in.rdbuf();
        out = s.str();
        return rc;
    }

    fs::path dir;
};

TEST_F(Pagegen, HashesInlineScriptsOfTheEntryFileOnly) {
    // Each line is one case of finding scripts: an upper-case tag, a body whose line breaks belong
    // to the hash, an external script, an attribute that merely ends in "src", a comment, a tag
    // that only starts like script, and a body containing markup.
    std::ofstream(dir / "page" / "index.html") << "<html><head>\n"
                                                  "<SCRIPT>upper()</SCRIPT>\n"
                                                  "<script type=\"module\">\nmod();\n</script>\n"
                                                  "<script src=\"x.js\"></script>\n"
                                                  "<script data-src=\"y\">dataSrc()</script>\n"
                                                  "<!-- <script>commented()</script> -->\n"
                                                  "<scripts>notAScript()</scripts>\n"
                                                  "<script>a = '<b>'</script>\n";
    std::ofstream(dir / "page" / "other.html") << "<script>elsewhere()</script>";
    std::ofstream(dir / "page" / "x.js") << "x();";
    std::ofstream(dir / "page" / "style.css") << "a{}";
    std::string out;
    ASSERT_EQ(run(out), 0);
    // The hash covers the exact text between the tags, so "\nmod();\n" keeps both line breaks. The
    // last entry is the content of x.js, which is hashed as a file.
    for (std::string hashed : {"upper()", "\nmod();\n", "dataSrc()", "a = '<b>'", "x();"}) {
        EXPECT_NE(out.find(hash_source(hashed)), std::string::npos) << hashed;
    }
    // These texts are in the input but must not be allowed as scripts; the one from other.html is
    // left out because only the entry file's inline scripts count.
    for (std::string not_hashed : {"commented()", "notAScript()", "elsewhere()", "a{}", ""}) {
        EXPECT_EQ(out.find(hash_source(not_hashed)), std::string::npos) << not_hashed;
    }
    // A page whose inline script gets no hash is still listed, with its content type.
    EXPECT_NE(out.find("\"/other.html\", \"text/html\""), std::string::npos);
    EXPECT_NE(out.find("\"/style.css\", \"text/css\""), std::string::npos);
}

TEST_F(Pagegen, EmptyDirectoryGivesAnEmptyTableAndAMissingOneFails) {
    std::string out;
    // A folder without files is valid input and gives a table with no entries, unlike the missing
    // folder below.
    ASSERT_EQ(run(out), 0);
    EXPECT_NE(out.find("table{nullptr, 0, nullptr, 0}"), std::string::npos);
    fs::remove_all(dir / "page");
    // Only the status is checked, because out.cpp from the first run is still there.
    EXPECT_NE(run(out), 0);
}

}  // namespace
