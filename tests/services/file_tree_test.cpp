/*
 * Checks how file names are classed, how a folder is scanned into a tree of entries, and how that
 * tree becomes JSON. The scans run on real temporary folders, so ordering, filters, links, times
 * and permissions meet the actual file system, while hand-made trees cover values that are awkward
 * to create on disk. The direct writer, tree_json_text, is held to the exact text that dumping the
 * to_json value gives, so to_json serves as its reference.
 */
#include "services/workspace/file_tree.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include "common/log.h"
#include "services/workspace/file_kinds.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using testing::write_text;

// Keeps the order of the entries and ignores their children, so a comparison checks the sorting of
// one level as well as its contents.
std::vector<std::string> names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// Only the last extension counts: "file.md.bak" is no Markdown file, and "md" has no dot and so no
// extension, while ".md" alone does qualify. The non-ASCII and invalid bytes show that the rest of
// the name does not disturb the test.
TEST(FileKinds, ExtensionTestsUseFullLowerCasing) {
    struct Case {
        std::string name;
        bool markdown;
        bool text;
    } cases[] = {
        {"README.MD", true, false},
        {"Notes.Markdown", true, false},
        {"a.mdx", true, false},
        {"x.mdown", true, false},
        {"/w/dir/y.MKD", true, false},
        {"notes.txt", false, true},
        {"log.TEXT", false, true},
        {"md", false, false},
        {"file.md.bak", false, false},
        {"image.png", false, false},
        {".md", true, false},
        {"caf\xC3\xA9.md", true, false},
        // KELVIN SIGN lower-cases to "k": ".m\u212AD" is ".mkd".
        {"x.m\xE2\x84\xAA"
         "D",
         true, false},
        {"bad\xFF.md", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_markdown_file(c.name), c.markdown) << c.name;
        EXPECT_EQ(is_text_file(c.name), c.text) << c.name;
    }
    EXPECT_EQ(package_dir_names().size(), 13u);
    // Lower-casing only ASCII would change the X and leave the two letters before it, which take
    // two bytes each in UTF-8.
    EXPECT_EQ(to_lower_full("\xC3\x84\xCE\xA3X"), "\xC3\xA4\xCF\x83x");
}

TEST(FileTree, OrderFiltersAndShape) {
    TempDir tmp;
    for (auto d : {"Zeta", "alpha", "node_modules", "build", "Node_Modules", ".git", "empty"})
        testing::make_dirs(tmp / d);
    for (auto f : {"B.md", "a.md", ".draft.md", "notes.txt", "image.png", "alpha/in.md",
                   "node_modules/x.md", ".git/HEAD.md"})
        write_text(tmp / f, "x");

    // Excluded names match by exact case: "node_modules" and "build" drop out, "Node_Modules"
    // stays. Folders come before files, and each group is in byte order, so "Zeta" precedes
    // "alpha" and "B.md" precedes "a.md". A folder without notes is still listed.
    auto excluded = std::make_optional(package_dir_names());
    auto tree = scan_dir(tmp.path(), 0, excluded, false);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(names(*tree),
              (std::vector<std::string>{"Node_Modules", "Zeta", "alpha", "empty", "B.md", "a.md"}));
    // No exclusions and plain text switched on: the package folders and notes.txt appear, but .git
    // and .draft.md stay out because hidden names are dropped whatever the arguments, and
    // image.png is neither Markdown nor text.
    auto all = scan_dir(tmp.path(), 0, std::nullopt, true);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(names(*all),
              (std::vector<std::string>{"Node_Modules", "Zeta", "alpha", "build", "empty",
                                        "node_modules", "B.md", "a.md", "notes.txt"}));

    // Index 2 follows from the order checked above, after Node_Modules and Zeta; the JSON checks
    // below rely on the same positions, with 3 for "empty" and 4 for B.md.
    const FileEntry& alpha = (*tree)[2];
    EXPECT_TRUE(alpha.is_dir);
    EXPECT_EQ(alpha.path, tmp / "alpha");
    ASSERT_EQ(alpha.children.size(), 1u);
    EXPECT_EQ(alpha.children[0].path, tmp / "alpha/in.md");
    EXPECT_TRUE(alpha.children[0].modified_at.has_value());

    auto j = to_json(*tree);
    EXPECT_EQ(j[2].size(), 4u);
    EXPECT_FALSE(j[2].contains("modifiedAt"));
    EXPECT_EQ(j[2]["type"], "directory");
    // An empty folder keeps its children key with an empty array, whereas a file has no such key;
    // a reader can tell them apart by that too.
    EXPECT_EQ(j[3]["children"], nlohmann::json::array());  // "empty"
    EXPECT_FALSE(j[4].contains("children"));
    EXPECT_EQ(j[4]["type"], "file");
    EXPECT_TRUE(j[4]["modifiedAt"].is_number_float());

    // A trailing "/" on the scanned path is not doubled.
    auto slash = scan_dir(tmp.path() + "/", 0, excluded, false);
    ASSERT_TRUE(slash.ok());
    EXPECT_EQ((*slash)[4].path, tmp / "B.md");
}

TEST(FileTree, DepthLimitLinksTimesAndNames) {
    TempDir tmp;
    std::string deep = tmp.path();
    // Builds twelve nested folders, d1 to d12, so the tree goes past the depth at which the scan
    // stops.
    for (int i = 1; i <= 12; ++i) deep += "/d" + std::to_string(i);
    testing::make_dirs(deep);
    write_text(tmp / "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/ten.md", "x");
    write_text(tmp / "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/eleven.md", "x");
    // Three links: one to a missing target, and two to the same folder that differ only in the .md
    // ending. The expected names below lack "dirlink", so a link to a folder is neither followed
    // nor listed unless its own name passes as a note.
    ASSERT_EQ(::symlink("/nonexistent/target.md", (tmp / "dangling.md").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "d1").c_str(), (tmp / "dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "d1").c_str(), (tmp / "dirlink.md").c_str()), 0);
    write_text(tmp / "old.md", "x");
    // One day before the epoch, for both access and modification time. Such a time is reported as
    // absent, not as a negative number.
    struct timeval times[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(::utimes((tmp / "old.md").c_str(), times), 0);
    // The byte FF is never valid in UTF-8. The entry's name carries the replacement character
    // instead, the three bytes EF BF BD.
    write_text(tmp / "bad\xFFname.md", "x");

    auto tree = scan_dir(tmp.path(), 0, std::nullopt, false);
    ASSERT_TRUE(tree.ok());
    // d1 .. d10 are listed; d11 (11 levels below) is listed empty; nothing deeper.
    const FileEntry* e = &(*tree)[0];
    // Each pass checks one folder and steps into its first child, so after level 10 the pointer
    // rests on d11. In d10 the first child is d11 and not ten.md because folders sort first.
    for (int level = 1; level < 11; ++level) {
        ASSERT_EQ(e->name, "d" + std::to_string(level));
        e = &e->children[0];
    }
    EXPECT_EQ(e->name, "d11");
    EXPECT_TRUE(e->children.empty());
    std::vector<std::string> top = names(*tree);
    EXPECT_EQ(top, (std::vector<std::string>{"d1", "bad\xEF\xBF\xBDname.md", "dangling.md",
                                             "dirlink.md", "old.md"}));
    // The link is listed by its name alone; with no target to examine there is no time to give.
    EXPECT_FALSE((*tree)[2].modified_at.has_value());  // dangling
    EXPECT_FALSE((*tree)[2].is_dir);
    EXPECT_FALSE((*tree)[3].is_dir);  // a link named .md to a directory is a file
    EXPECT_TRUE((*tree)[3].modified_at.has_value());
    EXPECT_FALSE((*tree)[4].modified_at.has_value());  // before 1970
    // By default dump throws on invalid UTF-8, so this fails if the raw FF byte reaches any string
    // in the JSON.
    EXPECT_NO_THROW((void)to_json(*tree).dump());
}

TEST(FileTree, UnreadableSubfolderIsListedEmpty) {
    TempDir tmp;
    write_text(tmp / "a.md", "x");
    write_text(tmp / "lost+found/hidden.md", "x");
    write_text(tmp / "ok/b.md", "x");
    testing::open_up(tmp.path());
    ::chmod((tmp / "lost+found").c_str(), 0);
    std::string warned;
    // The lambda captures nothing, so the string to fill travels through the user pointer.
    log::set_sink([](log::Level, std::string_view, std::string_view msg,
                     void* user) { *static_cast<std::string*>(user) += std::string(msg) + "\n"; },
                  &warned);
    // Permission bits do not stop root from reading a folder, so the scan has to run without
    // privileges for mode 0 to have an effect. Each check returns its own number, and a failing rc
    // tells which one broke.
    int rc = testing::run_unprivileged([&] {
        auto tree = scan_dir(tmp.path(), 0, std::nullopt, false);
        if (!tree.ok()) return 1;
        if (names(*tree) != std::vector<std::string>{"lost+found", "ok", "a.md"}) return 2;
        if (!(*tree)[0].children.empty() || (*tree)[1].children.size() != 1) return 3;
        if (warned.find("lost+found") == std::string::npos) return 4;
        // The folder itself unreadable still fails the scan.
        auto self = scan_dir(tmp / "lost+found", 0, std::nullopt, false);
        return !self.ok() && self.error() == Error::io(EACCES) ? 0 : 5;
    });
    // The sink holds the address of the local string, so it must be removed before the test
    // returns.
    log::set_sink(nullptr, nullptr);
    EXPECT_EQ(rc, 0);
}

TEST(FileTree, MissingFolderOrFileFails) {
    TempDir tmp;
    write_text(tmp / "f.md", "x");
    EXPECT_EQ(scan_dir(tmp / "nope", 0, std::nullopt, false).error(), Error::io(ENOENT));
    EXPECT_EQ(scan_dir(tmp / "f.md", 0, std::nullopt, false).error(), Error::io(ENOTDIR));
    // The depth limit is tested before the folder is opened: at depth 11 even a missing folder
    // gives an empty list, where depth 0 gives ENOENT.
    EXPECT_TRUE(scan_dir(tmp / "nope", 11, std::nullopt, false)->empty());
}

// The bridge's text of a json value.
std::string dumped(const nlohmann::json& j) {
    // Compact output with non-ASCII text left as it is; the replace handler writes U+FFFD for
    // invalid bytes instead of throwing.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The path is always directly under /w, even when the entry is later nested in a folder.
FileEntry file(std::string name, std::optional<double> modified) {
    return {name, "/w/" + name, false, {}, modified};
}

FileEntry folder(std::string name, std::vector<FileEntry> children) {
    return {name, "/w/" + name, true, std::move(children), std::nullopt};
}

TEST(TreeJsonText, EqualsTheDumpOfTheJsonValue) {
    FileEntry chain = file("leaf.md", 1.0);
    // Wraps the leaf from the inside out: d0 holds leaf.md and d11 is the outermost. That is one
    // folder deeper than a scan from depth 0 lists.
    for (int i = 0; i < 12; ++i) chain = folder("d" + std::to_string(i), {chain});
    FileEntry dir_with_time = folder("dir", {});
    dir_with_time.modified_at = 5.0;  // never written for a folder
    // The times surround the point where the library's number format changes: 999999999999999.0 is
    // written in plain digits, 1e15 with an exponent. Whole values keep their ".0" and minus zero
    // keeps its sign, so a writer that prints integers would differ.
    struct Case {
        const char* what;
        std::vector<FileEntry> tree;
    } cases[] = {
        {"empty tree", {}},
        {"empty folder", {folder("empty", {})}},
        {"quotes and backslashes", {file("say \"hi\" \\ back\\slash.md", 1.0)}},
        {"control characters",
         {file(std::string("nul\x01 \x1f \x7f \b\f\n\r\t end.md"), 2.0),
          folder("tab\tdir\x1b", {})}},
        {"non-ASCII", {file("caf\xC3\xA9 \xF0\x9F\x93\x9D \xE2\x80\xA8 \xEF\xBF\xBD.md", 3.0)}},
        {"times",
         {file("none.md", std::nullopt), file("zero.md", 0.0), file("ms.md", 1765987654321.0),
          file("round.md", 1765987654000.0), file("below.md", 999999999999999.0),
          file("e15.md", 1e15), file("big.md", 1.5e15), file("half.md", 1234.5),
          file("negative.md", -2000.0), file("minus-zero.md", -0.0)}},
        {"folder with a time", {dir_with_time}},
        {"deep chain", {chain, file("after.md", 4.0)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree_json_text(c.tree), dumped(to_json(c.tree))) << c.what;

    // Appending keeps what the buffer held.
    std::string out = "{\"tree\":";
    append_tree_json(out, cases[3].tree);
    EXPECT_EQ(out, "{\"tree\":" + dumped(to_json(cases[3].tree)));
}

TEST(TreeJsonText, ScannedNamesOnDiskEqualTheDump) {
    TempDir tmp;
    // Names that need escaping or repair, including a UTF-8 sequence cut short after two of its
    // three bytes. Each of the nine gives one top-level entry; "empty dir" ends up without
    // children because x.txt is filtered out.
    for (const char* name :
         {"q\"uote.md", "back\\slash.md", "new\nline.md", "ctl\x01.md", "bad\xFFname.md",
          "half\xE2\x82.md", "caf\xC3\xA9.md", "sub\x02/in.md", "empty dir/x.txt"})
        write_text(tmp / name, "x");
    auto tree = scan_dir(tmp.path(), 0, std::nullopt, false);
    ASSERT_TRUE(tree.ok());
    ASSERT_EQ(tree->size(), 9u);
    EXPECT_EQ(tree_json_text(*tree), dumped(to_json(*tree)));
}

}  // namespace
}  // namespace quillet::services
