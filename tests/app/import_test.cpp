// import_markdown and import_docx through the real command table with scripted dialogs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "app/state.h"
#include "docx_export/docx_export.h"
#include "services/ws_fixture.h"
#include "support/fake_app_handle.h"
#include "support/temp_files.h"
#include "test_images.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::entries;
using quillet::testing::slurp;
using quillet::testing::TempDir;
using quillet::testing::write;
using testing::call;

const fs::path kDocxFixtures = fs::path(QUILLET_SOURCE_DIR) / "dovetext" / "tests" / "fixtures";

class ImportTest : public ::testing::Test {
  protected:
    // Not done in a SetUp, because the first test needs a state with no folder.
    void open_folder() { state.current_folder.set(folder.path()); }
    testing::CallResult run(const char* command, std::optional<std::string> answer) {
        app.dialog_answers.push_back(std::move(answer));
        return call(app, state, command);
    }
    std::string in_folder(const std::string& name) const { return folder / name; }

    testing::FakeAppHandle app;
    state::AppState state;
    TempDir folder;
    TempDir outside;
};

TEST_F(ImportTest, NoFolderFailsBeforeAnyDialog) {
    for (const char* command : {"import_markdown", "import_docx"}) {
        auto r = call(app, state, command);
        ASSERT_TRUE(r.found);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "No folder is currently open") << command;
    }
    EXPECT_TRUE(app.filters.empty());
}

TEST_F(ImportTest, FiltersAndCancel) {
    open_folder();
    auto md = run("import_markdown", std::nullopt);
    auto docx = run("import_docx", std::nullopt);
    EXPECT_TRUE(md.ok && md.value.is_null());
    EXPECT_TRUE(docx.ok && docx.value.is_null());
    ASSERT_EQ(app.filters.size(), 2u);
    EXPECT_EQ(app.filters[0].name, "Markdown");
    EXPECT_EQ(app.filters[0].extensions,
              (std::vector<std::string>{"md", "markdown", "mdown", "mkd", "mdx", "txt"}));
    EXPECT_EQ(app.filters[1].name, "Word Document");
    EXPECT_EQ(app.filters[1].extensions, (std::vector<std::string>{"docx"}));
    EXPECT_EQ(entries(folder.path()), 0u);
}

// A file already in the open folder is not copied or renamed: the answer is its own path, even for
// a .txt. The two entries counted at the end are "sub" and "plain.txt".
TEST_F(ImportTest, FileInsideTheFolderAnswersItsOwnPath) {
    open_folder();
    fs::create_directories(folder / "sub");
    write(folder / "sub/note.md", "x");
    write(folder / "plain.txt", "y");
    for (const std::string& p : {in_folder("sub/note.md"), in_folder("plain.txt")}) {
        auto r = run("import_markdown", p);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, p);
    }
    EXPECT_EQ(entries(folder.path()), 2u);
}

TEST_F(ImportTest, MarkdownCopiesTakeFreeNames) {
    open_folder();
    write(outside / "Notes.MD", "upper");
    write(outside / "notes.txt", "text");
    write(outside / "a.md", "# a\n");
    struct Case {
        std::string source;
        std::string expected;
    };
    // The cases run in order and build on each other: the third import of a.md finds a.md and
    // a-1.md taken and gets a-2.md. The extension of a copy becomes a lowercase .md, and Notes.md
    // and notes.md count as different names, so the test expects a case-sensitive file system.
    const Case cases[] = {
        {"Notes.MD", "Notes.md"}, {"notes.txt", "notes.md"}, {"a.md", "a.md"},
        {"a.md", "a-1.md"},       {"a.md", "a-2.md"},
    };
    for (const auto& c : cases) {
        auto r = run("import_markdown", outside / c.source);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, in_folder(c.expected));
        EXPECT_EQ(slurp(in_folder(c.expected)), slurp(outside / c.source));
    }
}

TEST_F(ImportTest, AfterNinetyNineTakenNamesTheImportNameAndThenNothingIsOverwritten) {
    open_folder();
    write(outside / "a.md", "new");
    write(folder / "a.md", "0");
    // With a.md and a-1.md to a-99.md taken, the numbered names are used up. The import then falls
    // back to a-import.md; when that is taken too, it fails with EEXIST and does not overwrite.
    for (int n = 1; n <= 99; ++n) write(folder / ("a-" + std::to_string(n) + ".md"), "n");
    auto r = run("import_markdown", outside / "a.md");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, in_folder("a-import.md"));
    auto again = run("import_markdown", outside / "a.md");
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "File exists (os error 17)");
    EXPECT_EQ(slurp(in_folder("a.md")), "0");
}

TEST_F(ImportTest, DanglingLinkInTheFolderIsNotWrittenThrough) {
    open_folder();
    write(outside / "a.md", "payload");
    // The link's target does not exist, so a check that follows links would take the name as free,
    // and writing to it would create escaped.md outside the folder.
    fs::create_symlink(outside / "escaped.md", folder / "a.md");
    auto r = run("import_markdown", outside / "a.md");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, in_folder("a-1.md"));
    EXPECT_FALSE(fs::exists(outside / "escaped.md"));
    EXPECT_EQ(slurp(in_folder("a-1.md")), "payload");
}

TEST_F(ImportTest, SpecialFilesAreRefusedWithoutBlocking) {
    open_folder();
    const fs::path fifo = outside / "pipe.md";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does; an import
    // that opened it that way would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path fifo_docx = outside / "pipe.docx";
    ASSERT_EQ(::mkfifo(fifo_docx.c_str(), 0600), 0);
    fs::create_directories(outside / "dir.md");
    struct Case {
        const char* command;
        fs::path path;
        const char* error;
    };
    const Case cases[] = {
        {"import_markdown", fifo, "Not a regular file"},
        {"import_docx", fifo_docx, "Not a regular file"},
        {"import_markdown", outside / "dir.md", "Is a directory (os error 21)"},
        {"import_markdown", outside / "missing.md", "No such file or directory (os error 2)"},
        {"import_docx", outside / "missing.docx", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto r = run(c.command, c.path.string());
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
    }
    EXPECT_EQ(entries(folder.path()), 0u);
}

TEST_F(ImportTest, DocxIsConvertedUnderTheDocumentsName) {
    open_folder();
    fs::copy_file(kDocxFixtures / "pandoc-sample.docx", outside / "Report.final.docx");
    auto r = run("import_docx", outside / "Report.final.docx");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, in_folder("Report.final.md"));
    EXPECT_EQ(slurp(in_folder("Report.final.md")), slurp(kDocxFixtures / "pandoc-sample.md"));
    auto second = run("import_docx", outside / "Report.final.docx");
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.value, in_folder("Report.final-1.md"));
}

TEST_F(ImportTest, PicturesOfADocxAndOfAMarkdownFileComeAlong) {
    open_folder();
    fs::copy_file(kDocxFixtures / "libreoffice-pictures.docx", outside / "Pictures.docx");
    auto docx = run("import_docx", outside / "Pictures.docx");
    ASSERT_TRUE(docx.ok) << docx.error;
    const std::string md = slurp(in_folder("Pictures.md"));
    EXPECT_NE(md.find("![red box](Pictures/image1.png)"), std::string::npos) << md;
    EXPECT_NE(md.find("![blue](Pictures/image2.png)"), std::string::npos) << md;
    // A PNG file starts with the byte 0x89, followed by the letters PNG at offsets 1 to 3.
    EXPECT_EQ(slurp(in_folder("Pictures/image1.png")).substr(1, 3), "PNG");
    EXPECT_TRUE(fs::exists(in_folder("Pictures/image2.png")));

    fs::create_directories(outside / "img");
    write(outside / "img/p.png", "pic");
    // The picture under the note's folder is copied into a folder named after the new note, and
    // its link changes from img/p.png to note/p.png. The link that climbs out of the folder stays
    // as written. The source note is not changed.
    write(outside / "note.md", "![p](img/p.png) ![far](../p.png)\n");
    auto copied = run("import_markdown", outside / "note.md");
    ASSERT_TRUE(copied.ok) << copied.error;
    EXPECT_EQ(slurp(in_folder("note.md")), "![p](note/p.png) ![far](../p.png)\n");
    EXPECT_EQ(slurp(in_folder("note/p.png")), "pic");
    EXPECT_EQ(slurp(outside / "note.md"), "![p](img/p.png) ![far](../p.png)\n");
}

// A stored ZIP whose only entry is an empty "word/styles.xml".
std::string package_without_document() {
    const std::string name = "word/styles.xml";
    // Appends the low `width` bytes of v, lowest first, as ZIP stores numbers: 0x04034b50 becomes
    // 50 4B 03 04, the "PK" mark that starts a local header.
    auto le = [](std::string& out, unsigned long v, int width) {
        for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string out;
    // Local header, 30 bytes and the name. Method 0 means stored, and the CRC and both sizes can
    // be 0 because the CRC-32 of no data is 0. No data follows the name.
    le(out, 0x04034b50, 4);
    le(out, 20, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 4);
    le(out, 0, 4), le(out, 0, 4), le(out, 0, 4);
    le(out, name.size(), 2), le(out, 0, 2);
    out += name;
    const std::size_t dir = out.size();
    // Central directory entry, 46 bytes and the name. Its fields largely repeat the local header,
    // and the last one is the offset of that header, 0.
    le(out, 0x02014b50, 4);
    le(out, 20, 2), le(out, 20, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 4);
    le(out, 0, 4), le(out, 0, 4), le(out, 0, 4);
    le(out, name.size(), 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 2);
    le(out, 0, 4), le(out, 0, 4);
    out += name;
    const std::size_t dir_size = out.size() - dir;
    // End record. It gives one entry, the directory's size and its start: here 46 + 15 = 61 bytes
    // at offset 30 + 15 = 45. Readers look for this record from the end of the file, so it comes
    // last.
    le(out, 0x06054b50, 4);
    le(out, 0, 2), le(out, 0, 2), le(out, 1, 2), le(out, 1, 2);
    le(out, dir_size, 4), le(out, dir, 4), le(out, 0, 2);
    return out;
}

TEST_F(ImportTest, ConversionErrorsAreWrappedAndWriteNothing) {
    open_folder();
    write(outside / "nodoc.docx", package_without_document());
    write(outside / "text.docx", "not a zip");
    struct Case {
        const char* name;
        const char* error;
    };
    // The first file is a readable ZIP that lacks the main part; the second fails earlier, at
    // opening the archive.
    const Case cases[] = {
        {"nodoc.docx", "DOCX conversion failed: malformed document: missing word/document.xml"},
        {"text.docx", "DOCX conversion failed: failed to read ZIP archive"},
    };
    for (const auto& c : cases) {
        auto r = run("import_docx", outside / c.name);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(entries(folder.path()), 0u);
}

TEST_F(ImportTest, DamagedXmlKeepsWhatWasReadAndSaysSo) {
    open_folder();
    const fs::path fixture = fs::path(QUILLET_SOURCE_DIR) / "tests/fixtures/docx/cut-short.docx";
    auto r = run("import_docx", fixture.string());
    ASSERT_TRUE(r.ok) << r.error;
    // An import with a warning answers an object holding the path and the warning, where a
    // complete one answers the path alone as a string.
    ASSERT_TRUE(r.value.is_object()) << r.value.dump();
    EXPECT_EQ(r.value["path"], in_folder("cut-short.md"));
    EXPECT_EQ(r.value["warning"],
              "The document is damaged: only the part before the damage was imported");
    const std::string md = slurp(in_folder("cut-short.md"));
    EXPECT_EQ(md.rfind("# Field notes\n", 0), 0u) << md;
    EXPECT_NE(md.find("## Shopping list"), std::string::npos) << md;
}

TEST_F(ImportTest, SizeLimitIsCheckedOnTheFileBeforeReading) {
    open_folder();
    const std::uint64_t limit = 104'857'600;
    const fs::path at = outside / "at.docx";
    const fs::path over = outside / "over.docx";
    write(at, "");
    write(over, "");
    fs::resize_file(at, limit);  // sparse
    fs::resize_file(over, limit + 1);
    auto r = run("import_docx", over.string());
    EXPECT_EQ(r.error,
              "DOCX conversion failed: input too large: 104857601 bytes exceeds limit of "
              "104857600 bytes");
    // Exactly the limit passes the size check and reaches the archive reader.
    auto at_limit = run("import_docx", at.string());
    EXPECT_EQ(at_limit.error, "DOCX conversion failed: failed to read ZIP archive");
    EXPECT_EQ(entries(folder.path()), 0u);
}

// A DOCX of `count` pictures of noise, `side` pixels square.
std::string docx_with_pictures(int count, std::uint32_t side) {
    std::string md = "# Album\n\n";
    std::vector<docx_export::ExportImage> images;
    for (int i = 0; i < count; ++i) {
        md +=
            "Picture " + std::to_string(i) + "\n\n![](export-image-" + std::to_string(i) + ")\n\n";
        images.push_back(
            {base64::encode(docx_export::testing::make_png(side, side, i + 1)), side, side});
    }
    auto docx = docx_export::markdown_to_docx(md, images);
    EXPECT_TRUE(docx.ok());
    return docx.ok() ? docx.value() : std::string();
}

// Runs import_docx of `docx` into `folder` in a child process; `kill` (when given) is handed
// the child's id to end it with SIGKILL. Answers the child's exit status, or -1 when killed.
int import_in_child(const fs::path& folder, const fs::path& docx,
                    const std::function<void(pid_t)>& kill = {}) {
    const pid_t pid = ::fork();
    // The child builds its own app and state and leaves through _exit, which skips exit handlers
    // and static destructors and does not flush stdio buffers copied from the parent, so the test
    // runner's output is not repeated.
    if (pid == 0) {
        testing::FakeAppHandle app;
        state::AppState state;
        state.current_folder.set(folder.string());
        app.dialog_answers.push_back(docx.string());
        ::_exit(call(app, state, "import_docx").ok ? 0 : 1);
    }
    // Runs in the parent while the child imports; it must come before waitpid, which returns only
    // when the child has ended.
    if (kill) kill(pid);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Kills `pid` as soon as an entry appears in `dir` (a visible one when `visible_only`).
void kill_on_first_entry(const fs::path& dir, bool visible_only, pid_t pid) {
    // The watch below needs both event types: IN_CREATE reports entries made in place, while an
    // entry built elsewhere and renamed into the folder raises only IN_MOVED_TO.
    const int fd = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    alignas(inotify_event) char buf[4096];
    for (bool seen = false; !seen;) {
        pollfd p{fd, POLLIN, 0};
        // After ten seconds without an event the loop ends and the child is still killed, so the
        // caller's waitpid returns.
        if (::poll(&p, 1, 10'000) <= 0) break;  // the import wrote nothing
        const ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t off = 0; off < n && !seen;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            // Hidden names start with a dot. The length is checked first, because an event without
            // a name has no bytes there to read.
            seen = !visible_only || (ev->len > 0 && ev->name[0] != '.');
            // Records vary in length: ev->len counts the name with its padding, so the next one
            // starts after header and name.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    ::kill(pid, SIGKILL);
    ::close(fd);
}

// The entries a user sees (hidden ones left out), folders as "name/", with their sizes and a
// hash of their contents.
std::map<std::string, std::pair<std::size_t, std::size_t>> visible(const fs::path& dir) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        // The path is relative to `dir`, so this also leaves out everything below a hidden
        // top-level folder.
        if (rel.front() == '.') continue;
        if (e.is_directory()) {
            out[rel + "/"] = {0, 0};
        } else {
            const std::string content = slurp(e.path());
            out[rel] = {content.size(), std::hash<std::string>()(content)};
        }
    }
    return out;
}

bool hidden_entry(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().front() == '.') return true;
    return false;
}

TEST_F(ImportTest, AKilledImportLeavesNoNoteOrAWholeOne) {
    const fs::path album = outside / "Album.docx";
    write(album, docx_with_pictures(24, 192));
    TempDir reference;
    // The uninterrupted import gives both the expected result and the time scale for the kills. It
    // runs in a child too, so the time includes the fork, as in the killed runs.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(import_in_child(reference.path(), album), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    const auto whole = visible(reference.path());
    ASSERT_EQ(whole.size(), 26u);  // the note, its folder and 24 pictures

    // Kills at the first entry the import makes, at the first a user would see, and spread
    // over the later part of an import: what is left is the whole import, or its pictures
    // without the note (killed between the two moves), or nothing a user sees.
    std::vector<std::function<void(pid_t)>> kills;
    TempDir target;
    // Two kills for each of the two triggers, four in all. visible_only is copied into the lambda
    // because the loop variable is gone when it runs; target is still alive and is taken by
    // reference.
    for (bool visible_only : {false, true})
        for (int i = 0; i < 2; ++i)
            kills.push_back([&, visible_only](pid_t pid) {
                kill_on_first_entry(target.path(), visible_only, pid);
            });
    for (int i = 0; i < 6; ++i)
        kills.push_back([&, i](pid_t pid) {
            // From 50 to 100 percent of the measured time in steps of 10: if the full import took
            // 200 ms, the kills come after 100, 120 and so on to 200 ms.
            std::this_thread::sleep_for(took * (5 + i) / 10);
            ::kill(pid, SIGKILL);
        });
    int killed = 0;
    for (std::size_t i = 0; i < kills.size(); ++i) {
        fs::remove_all(target.path());
        fs::create_directory(target.path());
        // An import that finished before the signal answers 0 and is not counted. The last check
        // of the test needs this count above zero, or the loop would have shown nothing about
        // interrupted imports.
        if (import_in_child(target.path(), album, kills[i]) != 0) ++killed;
        auto left = visible(target.path());
        // The note must appear last: if it is there, every picture must be there with the same
        // bytes.
        if (left.count("Album.md")) {
            EXPECT_EQ(left, whole) << "kill " << i;
        } else {
            for (const auto& [name, content] : left) {
                EXPECT_EQ(name.rfind("Album/", 0), 0u) << "kill " << i << ": " << name;
                EXPECT_EQ(content, whole.at(name)) << "kill " << i << ": " << name;
            }
            // 25 is the folder and its 24 pictures. A count in between would mean that the folder
            // had become visible while it was still being filled.
            EXPECT_TRUE(left.empty() || left.size() == 25u) << "kill " << i;
        }
        // The next import into the folder clears what the killed one left unfinished.
        if (!hidden_entry(target.path())) continue;
        // Imported into the same folder without clearing it, since the leftover must be removed by
        // the import itself.
        ASSERT_EQ(import_in_child(target.path(), album), 0);
        EXPECT_FALSE(hidden_entry(target.path())) << "kill " << i;
    }
    EXPECT_GT(killed, 0);
}

TEST_F(ImportTest, AFullDiskFailsTheImportAndLeavesNothing) {
    const fs::path album = outside / "Album.docx";
    write(album, docx_with_pictures(6, 64));  // pictures of about 16 KiB
    const std::string dir = folder.path();
    int rc = testing::run_on_small_tmpfs(
        dir,
        [&] {
            // Fill the disk, leaving room for about two pictures.
            int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(4096, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
            // Gives back 40960 bytes, ten blocks of 4096. Two pictures of about 16 KiB fit in that
            // and a third does not, so the import runs out of space part-way through its pictures.
            return ::truncate((dir + "/filler").c_str(),
                              static_cast<off_t>(fs::file_size(dir + "/filler") - 40960));
        },
        [&] {
            open_folder();
            auto r = run("import_docx", album.string());
            // The result comes back as a number, so each failed check has its own code: 1 for an
            // import that succeeded, 2 for another error, 3 for a wrong number of entries.
            if (r.ok) return 1;
            if (r.error != "No space left on device (os error 28)") return 2;
            return entries(folder.path()) == 1 ? 0 : 3;  // the filler alone
        });
    if (rc == 200) GTEST_SKIP() << "user namespaces are not available here: no small disk to fill";
    EXPECT_EQ(rc, 0);
}

TEST_F(ImportTest, QuittingCancelsAnImportAndLeavesNothing) {
    open_folder();
    // Set before the imports run, so each of the three commands must notice it and stop without
    // writing, all with the same message.
    app.closing_now = true;
    write(outside / "a.md", "# a\n");
    const struct {
        const char* command;
        fs::path source;
    } cases[] = {
        {"import_markdown", outside / "a.md"},
        {"import_docx", kDocxFixtures / "libreoffice-pictures.docx"},
        {"import_pdf", fs::path(QUILLET_SOURCE_DIR) / "leafscan/tests/fixtures/basic.pdf"},
    };
    for (const auto& c : cases) {
        auto r = run(c.command, c.source.string());
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.error, "Import cancelled") << c.command;
    }
    EXPECT_EQ(entries(folder.path()), 0u);
}

}  // namespace
}  // namespace quillet
