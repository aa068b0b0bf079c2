// Races between the path guard and the file system: a folder of the workspace swapped for a
// symbolic link to a folder outside while commands work through it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "services/workspace/delete_folder.h"
#include "services/workspace/entry_ops.h"
#include "services/workspace/file_io.h"
#include "services/workspace/image_store.h"
#include "services/workspace/link_repair.h"
#include "services/workspace/move_file.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;
using testing::write_text;

// Every entry below `dir` with its content ("<dir>" for folders, "-> target" for links).
std::map<std::string, std::string> snapshot(const std::string& dir) {
    // A std::map keeps its keys sorted, so two snapshots of the same tree compare equal whatever
    // order the directory iterator visits it in.
    std::map<std::string, std::string> out;
    // By default the iterator doesn't descend through links to folders, so a linked folder is
    // recorded as one entry and its target's content stays out.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        std::string rel = std::filesystem::relative(e.path(), dir).string();
        // The link test has to come first: is_directory follows links, so a link to a folder would
        // otherwise be recorded as "<dir>" and its target lost.
        if (e.is_symlink())
            out[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_directory())
            out[rel] = "<dir>";
        else
            out[rel] = testing::read_text(e.path().string());
    }
    return out;
}

// Swaps `folder` for a link to `target` and back until stopped; leaves the real folder.
class FolderSwapper {
  public:
    FolderSwapper(std::string folder, std::string target)
        : m_folder(std::move(folder)), m_target(std::move(target)) {
        // The thread starts in the constructor body, when the strings and both atomics that run()
        // reads are already initialised.
        m_thread = std::thread([this] { run(); });
    }
    ~FolderSwapper() {
        // run() reads the flag only at the start of a round, so a round under way still gets to
        // its restoring rename before join returns.
        m_stop = true;
        m_thread.join();
    }
    int swaps() const { return m_swaps; }

  private:
    void run() {
        const std::string aside = m_folder + ".real";
        while (!m_stop) {
            // Moving the folder away and creating the link are two steps, so for a moment the name
            // doesn't exist at all. Commands may fail in that gap.
            if (::rename(m_folder.c_str(), aside.c_str()) != 0) continue;
            if (::symlink(m_target.c_str(), m_folder.c_str()) == 0) {
                // Counts only rounds where the link really stood in the folder's place, which lets
                // the test show that the race took place.
                ++m_swaps;
                // Yielding while the link is in place gives the command thread a chance to meet
                // it; the yield at the end of the round does the same for the real folder.
                std::this_thread::yield();
                ::unlink(m_folder.c_str());
            }
            ::rename(aside.c_str(), m_folder.c_str());
            std::this_thread::yield();
        }
    }
    std::string m_folder, m_target;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swaps{0};
    std::thread m_thread;
};

TEST(WorkspaceRace, AFolderSwappedForALinkNeverLetsACommandOut) {
    TempDir tmp;
    const std::string w = tmp / "w", sub = tmp / "w/sub", outside = tmp / "outside";
    testing::make_dirs(sub);
    // The names x.md, r.md and f are the ones the commands below use under sub, so a command that
    // followed the link would find something to change. Each call rebuilds the folder from
    // nothing.
    auto seed_outside = [&] {
        std::filesystem::remove_all(outside);
        testing::make_dirs(outside + "/f");
        write_text(outside + "/x.md", "[b](b.md) outside x");
        write_text(outside + "/r.md", "outside r");
        return snapshot(outside);
    };
    const auto before = seed_outside();
    const std::optional<std::string> folder = w;
    RecentWrites recent;
    const std::string png = "iVBORw0KGgo=";

    // The operations drop their results because success and failure are both acceptable during a
    // swap; the test judges only what happens to the outside folder.
    struct Op {
        const char* name;
        std::function<void()> run;
    } ops[] = {
        {"write_file new", [&] { (void)write_file(folder, sub + "/a.md", "inside", recent); }},
        {"write_file existing", [&] { (void)write_file(folder, sub + "/x.md", "inside", recent); }},
        {"create_file", [&] { (void)create_file(folder, sub, "n.md"); }},
        {"create_folder", [&] { (void)create_folder(folder, sub, "d"); }},
        {"delete_file", [&] { (void)delete_file(folder, sub + "/x.md"); }},
        {"rename_file", [&] { (void)rename_file(folder, sub + "/r.md", "r2.md"); }},
        {"move_file in",
         [&] {
             write_text(w + "/m.md", "inside m");
             (void)move_file(folder, w + "/m.md", sub, true);
         }},
        {"move_file out", [&] { (void)move_file(folder, sub + "/r.md", w, false); }},
        {"delete_folder", [&] { (void)delete_folder(folder, sub + "/f"); }},
        {"save_image", [&] { (void)save_image(folder, sub, png); }},
        {"repair_links",
         [&] { (void)repair_links(folder, sub + "/b.md", w + "/c.md", {sub + "/x.md"}); }},
    };
    for (const auto& op : ops) {
        {
            // The inner block ends the swapper, and joins its thread, before the outside folder is
            // compared.
            FolderSwapper swapper(sub, outside);
            for (int i = 0; i < 300; ++i) op.run();
            // Without at least one swap the comparison below would pass without having tested
            // anything.
            EXPECT_GT(swapper.swaps(), 0) << op.name;
        }
        EXPECT_EQ(snapshot(outside), before) << op.name;
        // Reseeding after each operation keeps damage done by one from being reported against the
        // next.
        seed_outside();
    }
}

// Links inside the folder that lead inside it stay usable: through a linked folder, and with
// the folder itself opened through a link.
TEST(WorkspaceRace, LinksThatStayInsideKeepWorking) {
    TempDir tmp;
    const std::string real = tmp / "real";
    testing::make_dirs(real + "/notes/deep");
    // A relative target is resolved from the folder that holds the link, here real; the next link
    // reaches the same tree by an absolute path.
    ASSERT_EQ(::symlink("notes/deep", (real + "/shortcut").c_str()), 0);
    ASSERT_EQ(::symlink((real + "/notes").c_str(), (real + "/abs").c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), (tmp / "opened").c_str()), 0);
    RecentWrites recent;
    // Two roots times two linked folders give four rounds, all ending in the same physical folder,
    // real/notes/deep.
    for (const std::string& root : {real, tmp / "opened"}) {
        const std::optional<std::string> folder = root;
        for (const std::string& dir : {root + "/shortcut", root + "/abs/deep"}) {
            SCOPED_TRACE(dir);
            ASSERT_TRUE(write_file(folder, dir + "/a.md", "via link", recent).ok());
            // Reading by the real path shows that the write landed in the link's target.
            EXPECT_EQ(testing::read_text(real + "/notes/deep/a.md"), "via link");
            ASSERT_TRUE(rename_file(folder, dir + "/a.md", "b.md").ok());
            // The file is created as "c" but moved as c.md on the next line, so create_file has to
            // supply the extension.
            ASSERT_TRUE(create_file(folder, dir, "c").ok());
            ASSERT_TRUE(move_file(folder, dir + "/c.md", root, false).ok());
            EXPECT_TRUE(testing::exists_no_follow(real + "/c.md"));
            ASSERT_TRUE(delete_file(folder, root + "/c.md").ok());
            auto image = save_image(folder, dir, "iVBORw0KGgo=");
            ASSERT_TRUE(image.ok());
            ASSERT_TRUE(delete_file(folder, dir + "/" + *image).ok());
            ASSERT_TRUE(delete_file(folder, dir + "/b.md").ok());
            // Each round removes all it made, so the next one starts with an empty folder and its
            // names are free again.
            EXPECT_TRUE(std::filesystem::is_empty(real + "/notes/deep"));
        }
    }
}

}  // namespace
}  // namespace quillet::services
