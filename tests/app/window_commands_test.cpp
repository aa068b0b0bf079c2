/*
 * Exercises zen mode and the opening of web links. The zen tests send set_zen_mode through the
 * dispatcher and follow the menu as it moves from the fake window into AppState's zen_saved_menu
 * and back. The link tests swap PATH for a folder of stub scripts that log their arguments, then
 * read that log to see which opener ran and with what. PATH belongs to the whole process, so the
 * fixture saves it first and puts it back after each test.
 */
#include "app/window_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/menu_bar.h"
#include "support/fake_app_handle.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeAppHandle;

TEST(ZenMode, EnterTwiceLeaveOnceRestoresTheFirstMenu) {
    FakeAppHandle app;
    state::AppState state;
    ASSERT_TRUE(app.set_app_menu(build_menu_model()).ok());
    shell::MenuRef original = app.window.menu();

    auto r = testing::call(app, state, "set_zen_mode", {{"enabled", true}});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_TRUE(app.window.fullscreen);
    EXPECT_EQ(app.window.menu(), nullptr);

    // By now the window has no menu, so saving again would replace the original with null and
    // leave nothing to restore. The second entry must keep the first saved menu.
    EXPECT_TRUE(testing::call(app, state, "set_zen_mode", {{"enabled", true}}).ok);
    EXPECT_EQ(state.zen_saved_menu.get(), original);

    EXPECT_TRUE(testing::call(app, state, "set_zen_mode", {{"enabled", false}}).ok);
    EXPECT_FALSE(app.window.fullscreen);
    EXPECT_EQ(app.window.menu(), original);
    EXPECT_EQ(state.zen_saved_menu.get(), nullptr);
    // Two entries and one exit make three: a repeated entry still asks the window for full screen.
    EXPECT_EQ(app.window.fullscreen_requests, 3);
}

TEST(ZenMode, LeavingWithoutEnteringTouchesNoMenu) {
    FakeAppHandle app;
    state::AppState state;
    ASSERT_TRUE(app.set_app_menu(build_menu_model()).ok());
    auto menu = app.window.menu();
    // Nothing was saved, so the exit must leave the current menu alone and not put the empty saved
    // one in its place.
    EXPECT_TRUE(testing::call(app, state, "set_zen_mode", {{"enabled", false}}).ok);
    EXPECT_EQ(app.window.menu(), menu);
}

TEST(ZenMode, UnconfirmedFullScreenStillTakesTheMenuOff) {
    FakeAppHandle app;
    state::AppState state;
    ASSERT_TRUE(app.set_app_menu(build_menu_model()).ok());
    auto menu = app.window.menu();
    // No full-screen confirmation: the menu still goes and comes back, and both calls succeed.
    app.window.fail_fullscreen = "the window manager did not switch to full screen";
    auto entered = testing::call(app, state, "set_zen_mode", {{"enabled", true}});
    EXPECT_TRUE(entered.ok) << entered.error;
    EXPECT_EQ(app.window.menu(), nullptr);
    EXPECT_EQ(state.zen_saved_menu.get(), menu);
    auto left = testing::call(app, state, "set_zen_mode", {{"enabled", false}});
    EXPECT_TRUE(left.ok) << left.error;
    EXPECT_EQ(app.window.menu(), menu);

    app.has_window = false;
    EXPECT_EQ(testing::call(app, state, "set_zen_mode", {{"enabled", true}}).error,
              "No main window");
}

class OpenExternal : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders.
        dir = fs::temp_directory_path() / ("quillet-open-" + std::to_string(getpid()));
        fs::create_directories(dir / "bin");
        log = dir / "opened.txt";
        // Copied into a string because a later setenv may invalidate the pointer that getenv
        // returns.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // Writes a script that appends its own name and then its arguments, with a bar after each,
    // since printf repeats its format for further arguments. Called as "gio open u" it logs
    // "gio|open|u|". The stream is a temporary, so the script is closed before it is made
    // executable and run.
    void install_opener(const std::string& name) {
        fs::path p = dir / "bin" / name;
        std::ofstream(p) << "#!/bin/sh\nprintf '%s|' \"" << name << "\" \"$@\" >> '" << log.string()
                         << "'\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    // Replaces PATH instead of extending it, so that an opener installed on the machine cannot be
    // found.
    void use_only_stub_path() { setenv("PATH", (dir / "bin").c_str(), 1); }
    // The opener runs as a separate process, so the log is polled every 20 ms until it has content
    // or the wait runs out. If nothing was logged, the result is an empty string.
    std::string opened(std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
        auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(log) && fs::file_size(log) > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir, log;
    std::string saved_path;
};

TEST_F(OpenExternal, RefusedUrlsOpenNothing) {
    // With a working opener in place, a missing log means that the address was refused, not that
    // no program was found.
    install_opener("xdg-open");
    use_only_stub_path();
    for (const char* url :
         {"docs/readme.md", "mailto:someone@example.com", "file:///etc/passwd",
          "ftp://example.com/", "http://", "https://exa mple.com/", "http://1.2.3.256/",
          "http://example.com:99999/", "javascript:alert(1)", ""}) {
        auto r = open_external(url);
        // A refused address is reported as success; only the missing log shows that nothing was
        // opened. Among the cases are an address part of 256, above the limit of 255, and a port
        // of 99999, above 65535.
        EXPECT_TRUE(r.ok()) << url;
    }
    // Gives an opener started by mistake time to write its log before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(OpenExternal, OpenerReceivesTheTextAsSent) {
    install_opener("xdg-open");
    use_only_stub_path();
    // The upper-case scheme is accepted and not rewritten. The space is allowed in the path,
    // though not in the host, and the text still arrives as one argument.
    ASSERT_TRUE(open_external("HTTPS://Example.com/a b?q=1#x").ok());
    EXPECT_EQ(opened(), "xdg-open|HTTPS://Example.com/a b?q=1#x|");
}

TEST_F(OpenExternal, FallsBackInOrder) {
    // With xdg-open absent, the call must go on to gio, which takes the extra argument "open"
    // before the address.
    install_opener("gio");
    use_only_stub_path();
    ASSERT_TRUE(open_external("http://example.com").ok());
    EXPECT_EQ(opened(), "gio|open|http://example.com|");
}

TEST_F(OpenExternal, NoOpenerAtAllFailsWithTheSystemText) {
    use_only_stub_path();
    auto r = open_external("https://example.com");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "No such file or directory (os error 2)");
}

TEST(Openers, WslViewComesFirstOnlyUnderWsl) {
    // The first front is the command tried first, the second its program name.
    EXPECT_EQ(opener_commands("u", false).front().front(), "xdg-open");
    EXPECT_EQ(opener_commands("u", true).front().front(), "wslview");
    EXPECT_EQ(opener_commands("u", true).size(), 5u);
}

}  // namespace
}  // namespace quillet::app
