/*
 * Checks the conversion of a dropped URI list into local file paths. The table test passes whole
 * lists to paths_from_uri_list and compares the resulting paths in order; an unusable line is
 * skipped without affecting the lines around it. The second test covers the limits on the number
 * of paths and the length of a line.
 */
#include "shell/uri_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::shell {
namespace {

using Paths = std::vector<std::string>;

struct Case {
    const char* name;
    std::string list;
    Paths paths;
};

TEST(UriList, LocalFileUrisBecomeDecodedAbsolutePaths) {
    const Case cases[] = {
        {"plain", "file:///home/u/a.md\r\n", {"/home/u/a.md"}},
        {"several in order, CRLF and LF, no final newline",
         "file:///a/one.md\r\nfile:///b/two.txt\nfile:///c/three.md",
         {"/a/one.md", "/b/two.txt", "/c/three.md"}},
        {"percent-decoded spaces, accents and reserved characters",
         "file:///home/u/My%20Notes/caf%C3%A9%20%26%20%23tag%25.md\r\n",
         {"/home/u/My Notes/café & #tag%.md"}},
        {"raw UTF-8 kept",
         "file:///home/u/\xE6\x97\xA5\xE8\xA8\x98.md\n",
         {"/home/u/\xE6\x97\xA5\xE8\xA8\x98.md"}},
        {"localhost host, any case; scheme in any case",
         "file://localhost/x.md\nFILE://LocalHost/y.md\n",
         {"/x.md", "/y.md"}},
        {"single-slash form", "file:/x.md\n", {"/x.md"}},
        {"comments, blank lines and surrounding blanks skipped",
         "# dragged from a file manager\r\n\r\n  file:///x.md  \r\n",
         {"/x.md"}},
        {"remote host skipped", "file://server/share/x.md\nfile:///y.md\n", {"/y.md"}},
        {"other schemes skipped",
         "https://example.org/x.md\nsmb://h/x.md\nfile:///y.md",
         {"/y.md"}},
        {"relative and missing paths skipped", "file:x.md\nfile://\nfile:///\n", {"/"}},
        {"bad escapes skipped",
         "file:///a%2.md\nfile:///a%zz.md\nfile:///a%\nfile:///ok.md",
         {"/ok.md"}},
        {"NUL byte skipped", "file:///a%00b.md\nfile:///ok.md", {"/ok.md"}},
        {"raw fragment skipped", "file:///a.md#frag\n", {}},
        {"invalid UTF-8 after decoding skipped",
         "file:///a%FF.md\nfile:///%C0%AF.md\nfile:///%ED%A0%80.md\nfile:///ok.md",
         {"/ok.md"}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths_from_uri_list(c.list), c.paths) << c.name;
    }
}

TEST(UriList, LimitsHold) {
    std::string many;
    // All lines are the same, so this also shows that duplicates are kept; the surplus of 5 is cut
    // off without an error.
    for (std::size_t i = 0; i < kMaxDroppedPaths + 5; ++i) many += "file:///f.md\n";
    EXPECT_EQ(paths_from_uri_list(many).size(), kMaxDroppedPaths);

    // The prefix has 8 bytes, so the line is 8 over kMaxUriBytes. It is dropped whole rather than
    // shortened to a wrong path, and the next line is still read.
    std::string long_line = "file:///" + std::string(kMaxUriBytes, 'a') + "\nfile:///ok.md\n";
    EXPECT_EQ(paths_from_uri_list(long_line), Paths{"/ok.md"});
}

}  // namespace
}  // namespace quillet::shell
