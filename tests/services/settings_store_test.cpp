/*
 * Checks how settings are read and written, where the data directory is found, and how
 * write_json_atomic behaves when it fails or has many writers. Loading accepts an object or an
 * array and falls back to the complete defaults on any fault, without a partial result. Saving
 * writes one fixed object form. The last tests write one file from several processes and then
 * several threads, using records whose length depends on the writer, so a mixed or cut file can be
 * recognised.
 */
#include "services/state/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/log.h"
#include "services/state/app_data_dir.h"
#include "services/state/json_file.h"
#include "services/ws_fixture.h"
#include "support/contract.h"

namespace quillet::services {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The written form of the defaults, shared with the page's tests.
const std::string kDefaultsText = testing::contract_text("settings.json");

class SettingsStoreTest : public ::testing::Test {
  protected:
    std::string dir() { return tmp / "data/com.quillet.app"; }
    std::string file() { return dir() + "/settings.json"; }
    void put(const std::string& text) { testing::write_text(file(), text); }
    TempDir tmp;
    // Uses tmp, so it must stay below it in the class.
    ScopedEnv env{"XDG_DATA_HOME", tmp / "data"};
};

TEST_F(SettingsStoreTest, DataDirectoryRules) {
    EXPECT_EQ(*app_data_dir(), tmp / "data/com.quillet.app");
    {
        // A relative XDG_DATA_HOME is ignored and the directory under HOME is used, so the data
        // does not depend on the current directory. An empty value is treated the same way in the
        // next block.
        ScopedEnv rel("XDG_DATA_HOME", std::string("relative/dir"));
        ScopedEnv home("HOME", tmp / "home");
        EXPECT_EQ(*app_data_dir(), tmp / "home/.local/share/com.quillet.app");
    }
    {
        ScopedEnv empty("XDG_DATA_HOME", std::string(""));
        ScopedEnv home("HOME", tmp / "home");
        EXPECT_EQ(*app_data_dir(), tmp / "home/.local/share/com.quillet.app");
    }
}

TEST_F(SettingsStoreTest, ReadingRules) {
    // Fields not set here keep their defaults. The object and array rows spell those out too, so
    // both must load to this same value.
    AppSettings custom;
    custom.editor_font = "Fira";
    custom.font_size = 16;
    custom.show_plain_text = true;
    custom.theme = "dark";
    struct Case {
        std::string text;
        AppSettings expected;
    } cases[] = {
        {R"({"editorFont":"Fira","previewFont":"Segoe UI","fontSize":16,"ligatures":false,
            "excludePackageDirs":true,"showPlainText":true,"defaultViewMode":"edit","theme":"dark",
            "unknown":{"deep":[1,2]}})",
         custom},
        {R"(["Fira","Segoe UI",16,false,true,true,"edit","dark"])", custom},
        {" \t\r\n" + kDefaultsText + "\n ", AppSettings{}},
        // showPlainText alone may be missing.
        {R"({"editorFont":"Fira","previewFont":"Segoe UI","fontSize":16,"ligatures":false,
            "excludePackageDirs":true,"defaultViewMode":"edit","theme":"dark"})",
         [] {
             // Equal to custom except for show_plain_text, which stays at its default because the
             // text leaves it out.
             AppSettings s;
             s.editor_font = "Fira";
             s.font_size = 16;
             s.theme = "dark";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        put(c.text);
        EXPECT_EQ(load_settings(), c.expected) << c.text;
    }
    // Lacks fontSize on purpose, so that each row below can append its own. It also lacks
    // showPlainText, which is allowed.
    std::string good =
        R"("editorFont":"Fira","previewFont":"P","ligatures":true,"excludePackageDirs":false,"defaultViewMode":"split","theme":"dark")";
    // fontSize must be written as a plain whole number that fits 32 unsigned bits. 14.0 and 1e1
    // are refused although their values are whole, and 4294967296 is one above the largest value.
    const std::string broken[] = {
        "",
        "   ",
        "{" + good + "}",  // fontSize missing
        "{" + good + R"(,"fontSize":14.0})",
        "{" + good + R"(,"fontSize":-1})",
        "{" + good + R"(,"fontSize":4294967296})",
        "{" + good + R"(,"fontSize":1e1})",
        "{" + good + R"(,"fontSize":14,"theme":"light"})",  // duplicate key
        "{" + good + R"(,"fontSize":14} x)",
        "\xEF\xBB\xBF{" + good + R"(,"fontSize":14})",  // byte order mark
        "{" + good + R"(,"fontSize":"14"})",
        R"({"editorFont":null,"previewFont":"P","fontSize":14,"ligatures":true,"excludePackageDirs":false,"defaultViewMode":"split","theme":"dark"})",
        R"(["Fira","Segoe UI",16,false,true,true,"edit"])",
        R"(["Fira","Segoe UI",16,false,true,true,"edit","dark",1])",
        "[]",
        "null",
    };
    for (const auto& text : broken) {
        put(text);
        // Even where "Fira" could be read, nothing of a broken file is kept.
        EXPECT_EQ(load_settings(), AppSettings{}) << text;
    }
    // The largest value that fits is accepted. This also shows that the shared text is valid, so
    // the failures above come from what was added to it.
    put("{" + good + R"(,"fontSize":4294967295})");
    EXPECT_EQ(load_settings().font_size, 4294967295u);
}

TEST_F(SettingsStoreTest, DebugLineOnlyWhenUnreadable) {
    std::vector<std::string> lines;
    // The line is logged at debug level, so that level has to be switched on for the sink to see
    // it.
    log::init("debug", "never");
    // The callback has no captures, so the vector reaches it through the user pointer.
    log::set_sink(
        [](log::Level, std::string_view target, std::string_view msg, void* user) {
            if (target == "quillet::services::settings_store")
                static_cast<std::vector<std::string>*>(user)->emplace_back(msg);
        },
        &lines);
    EXPECT_EQ(load_settings(), AppSettings{});  // missing
    EXPECT_FALSE(testing::exists_no_follow(file()));
    put("");
    (void)load_settings();  // empty: parse failure, silent
    put("{\"editorFont\":\"\xFF\"}");
    (void)load_settings();  // not UTF-8: unreadable
    // The sink holds a pointer to a local vector, so it is detached before the vector goes away.
    // The level is put back as well, since logging is shared by the whole process.
    log::set_sink(nullptr, nullptr);
    log::init("info", "never");
    // Three loads give two lines: the missing file and the one that is not UTF-8 count as
    // unreadable, while the empty file falls back without a word.
    EXPECT_EQ(lines, (std::vector<std::string>{"No settings file found, using defaults",
                                               "No settings file found, using defaults"}));
}

TEST_F(SettingsStoreTest, WrittenFormIsExact) {
    ASSERT_TRUE(save_settings(AppSettings{}).ok());
    EXPECT_EQ(testing::read_text(file()), kDefaultsText);
    EXPECT_FALSE(testing::exists_no_follow(dir() + "/settings.json.tmp"));
    AppSettings odd;
    odd.editor_font = "a\"b\\c\b\f\n\r\t\x01\x7f\xC3\xA9/";
    ASSERT_TRUE(save_settings(odd).ok());
    EXPECT_NE(testing::read_text(file()).find(R"("a\"b\\c\b\f\n\r\t\u0001)"
                                              "\x7f\xC3\xA9/\""),
              std::string::npos);
    EXPECT_EQ(load_settings(), odd);
    // An array file is read and written back as an object.
    put(R"(["F","P",12,true,false,true,"split","dark"])");
    auto s = load_settings();
    EXPECT_EQ(s.font_size, 12u);
    ASSERT_TRUE(save_settings(s).ok());
    // The opening brace shows that the array form is accepted for reading but not kept when
    // saving.
    EXPECT_EQ(testing::read_text(file()).front(), '{');
}

TEST_F(SettingsStoreTest, AtomicWriteFailuresLeaveNoTemporaryFile) {
    testing::write_text(tmp / "blocker", "file");
    // A plain file stands where a directory is needed, so the parent cannot be created. The error
    // is the system's text with its number.
    auto r = write_json_atomic(tmp / "blocker/sub/x.json", nlohmann::ordered_json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Not a directory (os error 20)");
    // The rename fails (the target is a directory): the target stays, the temporary goes.
    testing::make_dirs(tmp / "t/x.json/inner");
    r = write_json_atomic(tmp / "t/x.json", nlohmann::ordered_json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Is a directory (os error 21)");
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp / "t")) ++entries;
    // The one entry is x.json itself, still a directory.
    EXPECT_EQ(entries, 1u);
}

// Writers in separate processes (two programs on one data folder) while another reads.
TEST_F(SettingsStoreTest, WritersInOtherProcessesNeverBreakTheFile) {
    const std::string dir = tmp / "shared";
    const std::string path = dir + "/session.json";
    // Writes a first record before any child starts, so the reader finds a file from its first
    // pass. Writer -1 with an empty pad marks it as the starting record.
    ASSERT_TRUE(write_json_atomic(path, {{"writer", -1}, {"pad", ""}}).ok());
    std::vector<pid_t> children;
    for (int t = 0; t < 4; ++t) {
        // Separate processes share no lock or counter in memory, so the file must stay whole
        // through the way it is replaced on disk.
        pid_t pid = ::fork();
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < 150; ++i) {
                // The pad length follows from the writer, so writer 2 always writes 2600
                // characters. A file mixed from two records would not fit its own number.
                nlohmann::ordered_json rec = {{"writer", t},
                                              {"pad", std::string(2000 + t * 300, 'x')}};
                if (!write_json_atomic(path, rec).ok()) ++failed;
            }
            ::_exit(failed ? 1 : 0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    // A record is whole when its pad has its writer's length.
    auto whole = [](const nlohmann::json& v) {
        // -1 must come with an empty pad, and writer 3 with 2000 + 900 = 2900 characters.
        int writer = v["writer"].get<int>();
        return v["pad"].get<std::string>().size() ==
               (writer < 0 ? 0u : 2000u + static_cast<unsigned>(writer) * 300);
    };
    int broken = 0, reads = 0;
    std::vector<int> statuses;
    // Reads go on while children are still running, so they fall between and during the writes.
    while (statuses.size() < children.size()) {
        auto parsed = parse_strict(testing::read_text(path));
        ++reads;
        if (!parsed.ok() || !whole(*parsed)) ++broken;
        for (pid_t pid : children) {
            int status = 0;
            // WNOHANG returns at once, which keeps the reading going. A child that has been
            // collected is no longer reported under its pid, so each status is stored once and the
            // loop ends after four.
            if (::waitpid(pid, &status, WNOHANG) == pid) statuses.push_back(status);
        }
    }
    ASSERT_EQ(statuses.size(), children.size());
    // A child exits with 0 only if all of its 150 writes succeeded.
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left
}

// These writers share one process id, so temporary names built from the id alone would collide, a
// case the test with processes does not cover.
TEST_F(SettingsStoreTest, ConcurrentWritersOfOneFileNeverCorruptIt) {
    const std::string path = tmp / "shared/state.json";
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. path and
        // failures are shared by reference and outlive the threads thanks to the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                nlohmann::ordered_json rec = {
                    {"writer", t}, {"i", i}, {"pad", std::string(1000 + t * 100, 'x')}};
                if (!write_json_atomic(path, rec).ok()) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    auto parsed = parse_strict(testing::read_text(path));
    ASSERT_TRUE(parsed.ok());
    // Which thread writes last is open, so the test takes the number found in the file and checks
    // the pad against it: writer 3 must have 1300 characters.
    int writer = (*parsed)["writer"].get<int>();
    EXPECT_EQ((*parsed)["pad"].get<std::string>().size(),
              1000u + static_cast<unsigned>(writer) * 100);
}

}  // namespace
}  // namespace quillet::services
