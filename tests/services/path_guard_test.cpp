/*
 * Checks how a path is judged to lie inside an opened folder: by its resolved components and not
 * by its text, with symlinks followed even when the target does not exist yet. is_inside_root
 * gives the bare yes or no, guard_path turns the answer into errors with a fixed order, and
 * InsideTest answers for many paths against one root. The fixture supplies the root, a sibling
 * whose name starts the same way, and a directory outside to escape to. The lexical helpers are
 * tested at the end on made-up paths.
 */
#include "services/fs/path_guard.h"

#include <gtest/gtest.h>

#include "services/fs/path_util.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using Kind = Error::Kind;

class PathGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = tmp / "notes";
        testing::make_dirs(root + "/sub");
        // The name begins with the root's own name, so a plain text prefix test would wrongly take
        // notes2 for a part of notes.
        testing::make_dirs(tmp / "notes2");
        testing::make_dirs(tmp / "outside");
        testing::write_text(root + "/a.md", "a");
        testing::write_text(tmp / "outside/y.md", "secret");
    }
    TempDir tmp;
    std::string root;
};

TEST_F(PathGuardTest, InsideTestByComponents) {
    ASSERT_EQ(::symlink((tmp / "outside/y.md").c_str(), (root + "/link-out.md").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (root + "/dir-out").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/a.md").c_str(), (root + "/link-in.md").c_str()), 0);
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {root, true},
        {root + "/", true},
        {root + "/a.md", true},
        {root + "//sub/./a.md", true},  // missing file, existing parent
        {root + "/sub/new.md", true},
        {tmp / "notes2/a.md", false},  // text prefix is not a component prefix
        {tmp / "a.md", false},
        {root + "/../outside/y.md", false},
        {root + "/link-out.md", false},  // followed to its target
        {root + "/dir-out/new.md", false},
        {root + "/link-in.md", true},
        // ".." below a missing component is resolved lexically, not compared as written.
        {root + "/missing/../../outside/x.md", false},
        {root + "/missing/../a.md", true},
        {root + "/a.md/../sub/x.md", true},
        {"/", false},
    };
    // For missing/../../outside/x.md the first ".." cancels missing and the second leaves the
    // root, which ends in outside/x.md. For a.md/../sub/x.md the system would refuse to walk
    // through a file, yet the test still has to give an answer, and it is inside.
    for (const auto& c : cases) EXPECT_EQ(is_inside_root(c.path, root), c.inside) << c.path;
}

TEST_F(PathGuardTest, DanglingSymlinkIsJudgedByItsTarget) {
    // x.md -> outside/new.md (does not exist yet): writing through it would create a file
    // outside the folder.
    ASSERT_EQ(::symlink((tmp / "outside/new.md").c_str(), (root + "/x.md").c_str()), 0);
    EXPECT_FALSE(is_inside_root(root + "/x.md", root));
    // A relative dangling link that stays inside is inside.
    ASSERT_EQ(::symlink("sub/later.md", (root + "/y.md").c_str()), 0);
    EXPECT_TRUE(is_inside_root(root + "/y.md", root));
    // The expected value starts from the resolved root, because the temporary directory may itself
    // be reached through a link.
    EXPECT_EQ(resolve_path(root + "/y.md"), resolve_path(root).value() + "/sub/later.md");
    // A chain of dangling links leading out.
    ASSERT_EQ(::symlink("../../outside/deep/z.md", (root + "/sub/hop.md").c_str()), 0);
    // Link text is read from the directory that holds the link. chain.md leads to sub/hop.md,
    // whose two ".." steps start in sub and climb above the root to outside/deep/z.md.
    ASSERT_EQ(::symlink("sub/hop.md", (root + "/chain.md").c_str()), 0);
    EXPECT_FALSE(is_inside_root(root + "/chain.md", root));
}

TEST_F(PathGuardTest, SymlinkLoopIsNeverInside) {
    ASSERT_EQ(::symlink("loop2.md", (root + "/loop1.md").c_str()), 0);
    ASSERT_EQ(::symlink("loop1.md", (root + "/loop2.md").c_str()), 0);
    // A loop has no final target to judge, so the answer falls to the refusing side.
    EXPECT_FALSE(is_inside_root(root + "/loop1.md", root));
}

TEST_F(PathGuardTest, FolderOpenedThroughSymlink) {
    std::string link = tmp / "link";
    ASSERT_EQ(::symlink(root.c_str(), link.c_str()), 0);
    // Both the path and the root are resolved before they are compared, so it makes no difference
    // which of the two goes through the link.
    EXPECT_TRUE(is_inside_root(link + "/a.md", link));
    EXPECT_TRUE(is_inside_root(root + "/a.md", link));
    EXPECT_TRUE(is_inside_root(link + "/new.md", root));
    EXPECT_FALSE(is_inside_root(tmp / "outside/y.md", link));
}

TEST_F(PathGuardTest, NulBytesAreNeverInside) {
    std::string p = root + "/a.md";
    // push_back is needed because appending a C string would stop at the NUL. A system call would
    // see just root/a.md, which is inside, while the full string goes on to outside/y.md, so such
    // a path is refused outright.
    p.push_back('\0');
    p += "/../../outside/y.md";
    EXPECT_FALSE(is_inside_root(p, root));
    EXPECT_EQ(reject_nul(p).error(), Error::io(EINVAL));
    EXPECT_TRUE(reject_nul(root + "/a.md").ok());
}

// The rows fix the precedence: no open folder comes before an empty or relative path, and that
// comes before a path outside. The root itself is accepted.
TEST_F(PathGuardTest, GuardAnswersInOrder) {
    struct Case {
        std::optional<std::string> folder;
        std::string path;
        std::optional<Kind> error;
    } cases[] = {
        {std::nullopt, "", Kind::NoFolderOpen},
        {std::nullopt, root + "/a.md", Kind::NoFolderOpen},
        {root, "", Kind::PathNotAbsolute},
        {root, "notes/a.md", Kind::PathNotAbsolute},
        {root, tmp / "outside/y.md", Kind::OutsideWorkspace},
        {root, root, std::nullopt},
        {root, root + "/sub/b.md", std::nullopt},
    };
    for (const auto& c : cases) {
        // Kind::Io stands in when the guard unexpectedly succeeds. No row expects Io, so the
        // comparison fails cleanly without asking a successful result for its error.
        auto r = guard_path(c.path, c.folder);
        if (c.error)
            EXPECT_EQ(r.ok() ? Kind::Io : r.error().kind, *c.error) << c.path;
        else
            EXPECT_TRUE(r.ok()) << c.path;
    }
}

TEST_F(PathGuardTest, InsideTestCachesParentsWithoutChangingAnswers) {
    ASSERT_EQ(::symlink((tmp / "outside/y.md").c_str(), (root + "/link-out.md").c_str()), 0);
    InsideTest test(root);
    // The second round asks again once the parents have been seen. a.md and link-out.md share the
    // parent root but get opposite answers, so a remembered parent must not settle the matter for
    // its files.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(test.inside(root + "/a.md"));
        EXPECT_TRUE(test.inside(root + "/sub/../a.md"));
        EXPECT_FALSE(test.inside(root + "/link-out.md"));
        EXPECT_FALSE(test.inside(tmp / "outside/y.md"));
        EXPECT_FALSE(test.inside("relative.md"));
    }
}

TEST(PathUtil, LexicalHelpers) {
    using namespace paths;
    EXPECT_EQ(join("/w", "a.md"), "/w/a.md");
    EXPECT_EQ(join("/w/", "a.md"), "/w/a.md");
    // An absolute second part replaces the base instead of being appended to it.
    EXPECT_EQ(join("/w", "/etc/x"), "/etc/x");
    EXPECT_EQ(parent("/w/a.md"), "/w");
    EXPECT_EQ(parent("/w/sub/"), "/w");
    EXPECT_EQ(parent("/a.md"), "/");
    EXPECT_EQ(parent("/"), std::nullopt);
    EXPECT_EQ(file_name("/w/a.md"), "a.md");
    EXPECT_EQ(file_name("/w/sub/"), "sub");
    EXPECT_EQ(file_name("/w/.."), std::nullopt);
    EXPECT_EQ(file_name("/"), std::nullopt);
    EXPECT_TRUE(same_components("/w//a/./b/", "/w/a/b"));
    // same_components drops empty and "." parts but leaves ".." standing, since cancelling it
    // could be wrong where a link is involved. lexically_normal does cancel it.
    EXPECT_FALSE(same_components("/w/a/../b", "/w/b"));
    EXPECT_EQ(lexically_normal("/w/a/../b/./c"), "/w/b/c");
    // A ".." at the top has nothing to remove and is dropped.
    EXPECT_EQ(lexically_normal("/../x"), "/x");
}

}  // namespace
}  // namespace quillet::services
