// export_html, export_pdf and export_docx through the real command table: dialogs answered
// from a script, files in real temporary folders, a stub opener on PATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/state.h"
#include "common/base64.h"
#include "package_reader.h"
#include "support/fake_app_handle.h"
#include "support/temp_files.h"
#include "test_images.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillet::testing::entries;
using quillet::testing::slurp;
using quillet::testing::TempDir;
using quillet::testing::write;
using testing::call;
using testing::FakeAppHandle;

// Tag expected in printed pages, compared byte for byte, so a change to the delay or spelling in
// the exporter must be made here too.
const std::string kScript =
    "<script>window.onload=function(){setTimeout(function(){window.print()},400)}</script>";

// Restores an environment variable when the test ends.
class EnvVar {
  public:
    // The old value is copied into a string, because the pointer getenv returns may no longer be
    // valid after a later setenv. A variable that was not set leaves m_saved empty, which differs
    // from one set to an empty string.
    explicit EnvVar(const char* name) : m_name(name) {
        if (const char* v = std::getenv(name)) m_saved = v;
    }
    ~EnvVar() {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }
    void set(const std::string& v) { setenv(m_name, v.c_str(), 1); }
    void unset() { unsetenv(m_name); }

  private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

// Builds one picture record around a real 8 x 4 PNG. The width and height are what the record
// declares and need not match the pixels, so a test can tell which of the two sizes the export
// used.
json picture(std::uint32_t w, std::uint32_t h) {
    return {{"data", base64::encode(docx_export::testing::make_png(8, 4))},
            {"width", w},
            {"height", h}};
}

// --- export_docx ---------------------------------------------------------------------------

TEST(ExportDocx, CancelAnswersNullAndBuildsNothingEvenWithBadPictures) {
    TempDir dir;
    FakeAppHandle app;
    state::AppState state;
    // This text would fail to decode, so the successful null answer shows that the pictures are
    // not looked at until the dialog has been answered. No answer is queued here, which the fake
    // dialog treats as a cancel.
    json images = json::array({{{"data", "not base64!"}, {"width", 1}, {"height", 1}}});
    auto r = call(app, state, "export_docx",
                  {{"markdownContent", "![d](export-image-0)"},
                   {"defaultName", "notes.docx"},
                   {"images", images}});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
    ASSERT_EQ(app.dialog_requests.size(), 1u);
    EXPECT_EQ(app.dialog_requests[0],
              (std::pair<std::string, std::string>{"Word Document", "notes.docx"}));
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(ExportDocx, WritesThePackageAtExactlyTheChosenPath) {
    TempDir dir;
    FakeAppHandle app;
    state::AppState state;
    fs::path target = dir / "report";  // no extension is added
    write(target, std::string(100000, 'x'));
    app.dialog_answers.push_back(target.string());
    auto r = call(app, state, "export_docx",
                  {{"markdownContent", "# Title\n\ntext\n\n![d](export-image-0)"},
                   {"defaultName", "report.docx"},
                   {"images", json::array({picture(100, 50)})}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, target.string());
    EXPECT_EQ(entries(dir.path()), 1u);  // replaced whole, no temporary left behind
    std::string bytes = slurp(target);
    docx_export::testing::save_for_validation(bytes);
    auto parts = docx_export::testing::read_package(bytes);
    auto body = docx_export::testing::describe_body(parts["word/document.xml"]);
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0], R"(P:Heading1 "Title")");
    // The drawing size is in EMU, 9525 to a pixel at 96 dpi: 100 x 9525 = 952500 and 50 x 9525 =
    // 476250. It comes from the declared 100 x 50, not from the 8 x 4 pixels of the PNG.
    EXPECT_NE(body[2].find(" 952500x476250>"), std::string::npos) << body[2];
}

TEST(ExportDocx, FailedConversionLeavesTheTargetUntouched) {
    TempDir dir;
    FakeAppHandle app;
    state::AppState state;
    fs::path target = dir / "keep.docx";
    write(target, "old content");
    // Each record fails for another reason. In the first, '!' is ASCII 33 and stands at offset 4,
    // after "iVBO". The second is valid base64 of bytes that are no picture. The third declares
    // 3.6 billion pixels and is refused for its size.
    const std::pair<json, std::string> bad[] = {
        {{{"data", "iVBO!xyz"}, {"width", 1}, {"height", 1}},
         "Invalid image data: Invalid symbol 33, offset 4."},
        {{{"data", base64::encode("not a picture")}, {"width", 1}, {"height", 1}},
         "Invalid image data: the image format could not be determined"},
        {{{"data", base64::encode(docx_export::testing::png_header_only(60000, 60000))},
          {"width", 1},
          {"height", 1}},
         "Invalid image data: image of 60000 x 60000 pixels exceeds the decoder memory limit"},
    };
    for (const auto& [image, message] : bad) {
        app.dialog_answers.push_back(target.string());
        auto r = call(app, state, "export_docx",
                      {{"markdownContent", "x ![d](export-image-0)"},
                       {"defaultName", "keep.docx"},
                       {"images", json::array({image})}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, message);
        EXPECT_EQ(slurp(target), "old content");
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}

TEST(ExportDocx, MissingSaveLocationIsTheSystemError) {
    TempDir dir;
    FakeAppHandle app;
    state::AppState state;
    app.dialog_answers.push_back(dir / "missing/out.docx");
    auto r =
        call(app, state, "export_docx",
             {{"markdownContent", "text"}, {"defaultName", "out.docx"}, {"images", json::array()}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No such file or directory (os error 2)");
    EXPECT_EQ(entries(dir.path()), 0u);

    app.dialog_answers.push_back(dir.path());  // a folder, not a file
    r = call(app, state, "export_docx",
             {{"markdownContent", "text"}, {"defaultName", "out.docx"}, {"images", json::array()}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Is a directory (os error 21)");
}

TEST(ExportDocx, PictureRecordShapes) {
    const std::string prefix = "invalid args `images` for command `export_docx`: ";
    // An empty reason means accepted. A record may be an object, where unknown fields are ignored,
    // or an array of exactly data, width and height in that order. Sizes must be JSON integers
    // from 0 to 4294967295, so 640.0 is refused although it is a whole number, and 4294967296 is
    // one too large.
    const std::pair<json, std::string> cases[] = {
        // Accepted (the dialog is then cancelled).
        {json::array(), ""},
        {json::array({{{"data", "x"}, {"width", 640}, {"height", 480}, {"extra", true}}}), ""},
        {json::array({json::array({"x", 640, 480})}), ""},
        {json::array({{{"data", "x"}, {"width", 4294967295u}, {"height", 0}}}), ""},
        // Rejected before any dialog.
        {json::array({{{"data", "x"}, {"width", 640.5}, {"height", 480}}}),
         "invalid type: floating point `640.5`, expected u32"},
        {json::array({{{"data", "x"}, {"width", 640.0}, {"height", 480}}}),
         "invalid type: floating point `640.0`, expected u32"},
        {json::array({{{"data", "x"}, {"width", -1}, {"height", 480}}}),
         "invalid value: integer `-1`, expected u32"},
        {json::array({{{"data", "x"}, {"width", 4294967296u}, {"height", 480}}}),
         "invalid value: integer `4294967296`, expected u32"},
        {json::array({{{"data", "x"}, {"width", "640"}, {"height", 480}}}),
         "invalid type: string \"640\", expected u32"},
        {json::array({{{"data", "x"}, {"width", 640}}}), "missing field `height`"},
        {json::array({{{"data", 5}, {"width", 640}, {"height", 480}}}),
         "invalid type: integer `5`, expected a string"},
        {json::array({json::array({"x", 640})}),
         "invalid length 2, expected struct ExportImage with 3 elements"},
        {json::array({json::array({"x", 640, 480, 1})}),
         "invalid length 4, expected struct ExportImage with 3 elements"},
        {json::array({"x"}), "invalid type: string \"x\", expected struct ExportImage"},
        {json::object(), "invalid type: map, expected a sequence"},
        {nullptr, "invalid type: null, expected a sequence"},
    };
    for (const auto& [images, reason] : cases) {
        SCOPED_TRACE(images.dump());
        FakeAppHandle app;
        state::AppState state;
        auto r = call(app, state, "export_docx",
                      {{"markdownContent", "text"}, {"defaultName", "a.docx"}, {"images", images}});
        // An accepted record still ends without a file, because the dialog is asked once and
        // cancelled. "x" is not valid base64, so only the shape of a record is checked before the
        // dialog.
        if (reason.empty()) {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(app.dialog_requests.size(), 1u);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, prefix + reason);
            EXPECT_TRUE(app.dialog_requests.empty());
        }
    }
}

TEST(ExportDocx, ArgumentsAreReadInOrder) {
    FakeAppHandle app;
    state::AppState state;
    auto r = call(app, state, "export_docx", {{"defaultName", 3}, {"images", "bad"}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("`markdownContent`"), std::string::npos) << r.error;
    r = call(app, state, "export_docx",
             {{"markdownContent", "x"}, {"defaultName", 3}, {"images", "bad"}});
    EXPECT_NE(r.error.find("`defaultName`"), std::string::npos) << r.error;
    EXPECT_TRUE(app.dialog_requests.empty());
}

// --- export_html ---------------------------------------------------------------------------

TEST(ExportHtml, CancelWritesNothing) {
    TempDir dir;
    FakeAppHandle app;
    state::AppState state;
    auto r = call(app, state, "export_html",
                  {{"content", "<html></html>"}, {"defaultName", "page.html"}});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    ASSERT_EQ(app.dialog_requests.size(), 1u);
    EXPECT_EQ(app.dialog_requests[0],
              (std::pair<std::string, std::string>{"HTML Files", "page.html"}));
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(ExportHtml, WritesTheContentUnchanged) {
    TempDir dir;
    FakeAppHandle app;
    state::AppState state;
    fs::path target = dir / "page";
    write(target, std::string(5000, 'o'));
    // The explicit length carries the NUL byte into the string; built from the bare literal it
    // would end there. The unmatched closing body tag, the non-ASCII characters and the CR LF show
    // that the page is neither repaired nor re-encoded.
    std::string content = std::string("<html>\u00e9\u4e2d</body></html>\r\n\0tail", 31);
    app.dialog_answers.push_back(target.string());
    auto r = call(app, state, "export_html", {{"content", content}, {"defaultName", "page.html"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, target.string());
    EXPECT_EQ(slurp(target), content);
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ExportHtml, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    FakeAppHandle app;
    state::AppState state;
    fs::path target = dir / "page.html";
    write(target, "the old page");
    // A file size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, error 27, which the export can report.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because a process without privileges could not raise a
    // lowered hard limit again. The 100000 bytes of content go well past 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    app.dialog_answers.push_back(target.string());
    auto r = call(app, state, "export_html",
                  {{"content", std::string(100000, 'n')}, {"defaultName", "p"}});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "File too large (os error 27)");
    EXPECT_EQ(slurp(target), "the old page");
    EXPECT_EQ(entries(dir.path()), 1u);
}

// The page refers to pictures of the open folder by asset URLs; the file written holds them.
TEST(ExportHtml, LocalPicturesGoIntoThePage) {
    TempDir dir;
    fs::path ws = dir / "ws";
    fs::create_directories(ws / "sub dir");
    fs::create_directories(dir / "out");
    write(ws / "pic.png", "PNGBYTES");
    write(ws / "sub dir" / "a&b.svg", "<svg/>");
    write(ws / "notes.md", "# text");
    write(dir / "outside.png", "SECRET");
    // The link lies inside the open folder but leads out of it; its picture must not reach the
    // page.
    fs::create_symlink(dir / "outside.png", ws / "link.png");
    write(ws / "huge.png", "");
    fs::resize_file(ws / "huge.png", 10 * 1024 * 1024 + 1);
    // Builds the URL the page would use for a file in the folder. The absolute path starts with a
    // slash, so it follows the host directly; only the space and the ampersand are escaped.
    auto asset = [&](const std::string& rel) {
        std::string url = "asset://localhost";
        for (char c : (ws / rel).string()) {
            if (c == ' ')
                url += "%20";
            else if (c == '&')
                url += "%26";
            else
                url += c;
        }
        return url;
    };
    auto img = [](const std::string& src, const std::string& alt) {
        return "<img src=\"" + src + "\" alt=\"" + alt + "\">";
    };
    const std::string page =
        img(asset("pic.png"), "p") + img(asset("sub dir/a&b.svg"), "s") +
        img(asset("pic.png"), "again") + img(asset("notes.md"), "md") +
        img(asset("missing.png"), "gone") + img(asset("link.png"), "link") +
        img(asset("huge.png"), "huge") + img("asset://localhost" + (dir / "outside.png"), "out") +
        img("https://example.com/x.png", "web") + img("data:image/png;base64,AA==", "inline");
    const std::string pic = "data:image/png;base64," + base64::encode("PNGBYTES");
    // A refused picture is replaced by its alt text alone: not an image type, missing, linked out
    // of the folder, too large, or outside it. The same file used twice is embedded twice. Web and
    // data URLs stay as they are.
    const std::string expected =
        img(pic, "p") + img("data:image/svg+xml;base64," + base64::encode("<svg/>"), "s") +
        img(pic, "again") + "md" + "gone" + "link" + "huge" + "out" +
        img("https://example.com/x.png", "web") + img("data:image/png;base64,AA==", "inline");

    FakeAppHandle app;
    state::AppState state;
    state.current_folder.set(ws.string());
    fs::path target = dir / "out/page.html";
    app.dialog_answers.push_back(target.string());
    auto r = call(app, state, "export_html", {{"content", page}, {"defaultName", "page.html"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(target), expected);

    // Without an open folder no picture is read.
    state.current_folder.set(std::nullopt);
    app.dialog_answers.push_back(target.string());
    r = call(app, state, "export_html",
             {{"content", img(asset("pic.png"), "p")}, {"defaultName", "page.html"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(target), "p");
}

// --- export_pdf ----------------------------------------------------------------------------

class ExportPdf : public ::testing::Test {
  protected:
    // PATH is narrowed to one empty folder, so the only xdg-open that can be found is the stub,
    // and none is found until install_opener runs. TMPDIR points to a private folder, so tests can
    // count the files in it.
    void SetUp() override {
        tmp = dir / "tmp";
        bin = dir / "bin";
        fs::create_directories(tmp);
        fs::create_directories(bin);
        log = dir / "opened.txt";
        tmpdir.set(tmp.string());
        path.set(bin.string());
    }

    // The stub appends each argument followed by '|' to the log, so two arguments would read
    // "a|b|" and a split path would show. It names /bin/sh in full and uses printf, built into
    // common shells, because PATH holds nothing else.
    void install_opener() {
        fs::path p = bin / "xdg-open";
        // The temporary stream closes the script at the end of this statement. Linux refuses to
        // execute a file that is still open for writing.
        std::ofstream(p) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << log.string() << "'\n";
        fs::permissions(p, fs::perms::owner_all);
    }

    // The opener runs on its own after the command returns, so this waits up to ten seconds for
    // it. The shell creates the log before printf fills it, so the size is checked as well as the
    // existence.
    std::string opened() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(log) && fs::file_size(log) > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return slurp(log);
    }

    testing::CallResult export_pdf(const std::string& html, const std::string& name) {
        return call(app, state, "export_pdf", {{"htmlContent", html}, {"defaultName", name}});
    }

    TempDir dir;
    fs::path tmp, bin, log;
    // Both variables are saved here, before SetUp changes them. Members are destroyed in reverse
    // order, so the environment is restored before dir goes away.
    EnvVar tmpdir{"TMPDIR"};
    EnvVar path{"PATH"};
    FakeAppHandle app;
    state::AppState state;
};

TEST_F(ExportPdf, WritesThePrintPageAndStartsTheOpener) {
    install_opener();
    auto r = export_pdf("<html><body>a</body><body>b</body></BODY></html>", "report");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
    fs::path page = tmp / "report.html";
    // The script goes before each lowercase closing body tag, not just the last one; the uppercase
    // tag is not matched.
    EXPECT_EQ(slurp(page),
              "<html><body>a" + kScript + "</body><body>b" + kScript + "</body></BODY></html>");
    EXPECT_EQ(opened(), page.string() + "|");
    // Only the user may read the page in the shared directory.
    EXPECT_EQ(fs::status(page).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(app.dialog_requests.empty());
}

TEST_F(ExportPdf, NameIsTheLastComponentDirectlyInTheTemporaryDirectory) {
    install_opener();
    // The folder part of the name is dropped and ".html" is appended. "folder/" loses its slash
    // first, and ".." becomes the ordinary file name "...html", so none of these names leads out
    // of the directory.
    const std::pair<std::string, std::string> names[] = {
        {"notes/week 1/plan", "plan.html"},
        {"/etc/passwd", "passwd.html"},
        {"../../escape", "escape.html"},
        {"folder/", "folder.html"},
        {"..", "...html"},
        {"", ".html"},
    };
    for (const auto& [name, file] : names) {
        ASSERT_TRUE(export_pdf("<p>no body end</p>", name).ok) << name;
        EXPECT_EQ(slurp(tmp / file), "<p>no body end</p>") << name;
    }
    EXPECT_EQ(entries(tmp), std::size(names));
}

TEST_F(ExportPdf, SecondCallReplacesTheEarlierPage) {
    install_opener();
    ASSERT_TRUE(export_pdf(std::string(10000, 'a'), "same").ok);
    ASSERT_TRUE(export_pdf("short", "same").ok);
    EXPECT_EQ(slurp(tmp / "same.html"), "short");
}

TEST_F(ExportPdf, MissingOpenerFailsAfterTheWrite) {
    auto r = export_pdf("</body>", "page");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Failed to open browser: No such file or directory (os error 2)");
    EXPECT_EQ(slurp(tmp / "page.html"), kScript + "</body>");
}

TEST_F(ExportPdf, RefusesWhatIsNotTheUsersOwnFile) {
    install_opener();
    fs::path victim = dir / "victim.txt";
    write(victim, "precious");
    fs::create_symlink(victim, tmp / "link.html");
    // ELOOP is what open reports for a link when told not to follow it; following this one would
    // overwrite the victim.
    auto r = export_pdf("<p>x</p>", "link");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(slurp(victim), "precious");

    // A second name for a file: refused, the file untouched.
    fs::create_hard_link(victim, tmp / "hard.html");
    // A hard link is a regular file, so refusing symbolic links is not enough here; the victim
    // would be overwritten through its second name.
    r = export_pdf("<p>x</p>", "hard");
    EXPECT_EQ(r.error, "File exists (os error 17)");
    EXPECT_EQ(slurp(victim), "precious");

    // A FIFO does not block the main thread.
    ASSERT_EQ(::mkfifo((tmp / "fifo.html").c_str(), 0600), 0);
    // ENXIO is the answer of a non-blocking open for writing when no reader holds the FIFO; a
    // blocking open would wait for one.
    r = export_pdf("<p>x</p>", "fifo");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No such device or address (os error 6)");

    fs::create_directory(tmp / "dir.html");
    r = export_pdf("<p>x</p>", "dir");
    EXPECT_EQ(r.error, "Is a directory (os error 21)");

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(log));  // no opener was started
}

TEST_F(ExportPdf, EmptyOrRelativeTmpdirMeansTmp) {
    install_opener();
    std::string name = "quillet-export-test-" + std::to_string(::getpid());
    fs::path page = fs::path("/tmp") / (name + ".html");
    // The null pointer stands for an unset variable. The casts give the list one element type,
    // which two arrays of different size and nullptr would not.
    for (const char* value :
         {static_cast<const char*>(""), "relative/dir", static_cast<const char*>(nullptr)}) {
        if (value)
            tmpdir.set(value);
        else
            tmpdir.unset();
        fs::remove(page);
        auto r = export_pdf("<b>", name);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(slurp(page), "<b>");
    }
    fs::remove(page);
    EXPECT_EQ(entries(tmp), 0u);
}

TEST_F(ExportPdf, OpenerIsReaped) {
    install_opener();
    ASSERT_TRUE(export_pdf("<b>", "reaped").ok);
    ASSERT_FALSE(opened().empty());
    // Peek at exited children without reaping them; none may stay a zombie.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool zombie = true;
    while (std::chrono::steady_clock::now() < until) {
        siginfo_t info{};
        // WNOWAIT leaves an exited child in place, so the test does not do the reaping it checks
        // for. With WNOHANG the result is 0 and si_pid stays 0 when children run but none has
        // exited; with no children at all the call fails, which also counts as reaped.
        int rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
        zombie = rc == 0 && info.si_pid != 0;
        if (!zombie) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(zombie);
}

}  // namespace
}  // namespace quillet
