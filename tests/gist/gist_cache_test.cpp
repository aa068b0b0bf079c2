// The cache file: its exact form, the reader's rules, load, save and start-up.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "app/setup.h"
#include "common/log.h"
#include "gist_fixture.h"
#include "services/gist/gist_cache.h"

namespace quillet::testing {
namespace {

using services::GistCache;

// Written exactly as the writer lays it out, since ExactForm compares the round trip byte for
// byte: two-space indent, times with a decimal point, é left unescaped. The size counts UTF-8
// bytes: "line" is 4, the line break 1 and é 2, which makes 7. Other tests rely on there being two
// gists and a single "dirty": false.
const char* kOneGist = R"({
  "gists": {
    "abc": {
      "id": "abc",
      "description": "notes \"q\"",
      "public": true,
      "files": {
        "a.md": {
          "filename": "a.md",
          "content": "line\né",
          "size": 7
        }
      },
      "remoteUpdatedAt": 1500.0,
      "localUpdatedAt": 1714557600123.0,
      "dirty": false
    },
    "empty": {
      "id": "empty",
      "description": "",
      "public": false,
      "files": {},
      "remoteUpdatedAt": 0.0,
      "localUpdatedAt": 0.5,
      "dirty": true
    }
  },
  "lastSynced": 1714557600000.0
})";

TEST(GistCacheFile, ExactForm) {
    EXPECT_EQ(services::gist_cache_text(GistCache{}),
              "{\n  \"gists\": {},\n  \"lastSynced\": null\n}");
    auto parsed = services::parse_gist_cache(kOneGist);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->gists.at("abc").files.at("a.md").content, "line\n\u00e9");
    // Parsing and writing again must give the same text, which also covers the escaped quotes and
    // the gist without files.
    EXPECT_EQ(services::gist_cache_text(*parsed), kOneGist);
}

TEST(GistCacheFile, ReaderRules) {
    // SIZE is a placeholder filled in by doc. The two times are spelled 1500 and 1.5e3 on purpose:
    // both must be read as the number 1500.0, as checked at the end.
    const std::string gist =
        R"("g":{"id":"g","description":"","public":false,"files":{"f":{"filename":"f","content":"","size":SIZE}},"remoteUpdatedAt":1500,"localUpdatedAt":1.5e3,"dirty":false})";
    // Puts the size into the template and appends tail after the gists object. An empty tail
    // leaves lastSynced out, and a tail with two of them gives a duplicate key.
    auto doc = [&](std::string size, std::string tail = R"(,"lastSynced":null)") {
        std::string g = gist;
        g.replace(g.find("SIZE"), 4, size);
        return "{\"gists\":{" + g + "}" + tail + "}";
    };
    struct Case {
        std::string text;
        bool ok;
    };
    // A size must be a non-negative integer, so 7.0 and -1 are refused while 2^64 - 1 fits.
    // lastSynced may be missing and unknown keys are ignored, but a repeated lastSynced, one of
    // the wrong type, missing gists or a gist without dirty fails the whole text. White space may
    // follow the document; other text may not, and a byte order mark in front is refused.
    const Case cases[] = {
        {doc("0"), true},
        {doc("7.0"), false},
        {doc("-1"), false},
        {doc("18446744073709551615"), true},
        {doc("0", ""), true},
        {doc("0", R"(,"lastSynced":12,"future":{"x":1})"), true},
        {doc("0") + "  \n", true},
        {doc("0") + " x", false},
        {R"({"lastSynced":null})", false},
        {doc("0", R"(,"lastSynced":"yesterday")"), false},
        {doc("0", R"(,"lastSynced":null,"lastSynced":null)"), false},
        {R"({"gists":{"g":{"id":"g","description":"","public":false,"files":{},"remoteUpdatedAt":0,"localUpdatedAt":0}}})",
         false},
        {"", false},
        {"\xEF\xBB\xBF{\"gists\":{}}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(services::parse_gist_cache(c.text).ok(), c.ok) << c.text;
    auto ints = services::parse_gist_cache(doc("0"));
    EXPECT_EQ(ints->gists.at("g").remote_updated_at, 1500.0);
    EXPECT_EQ(ints->gists.at("g").local_updated_at, 1500.0);
    EXPECT_FALSE(ints->last_synced);
}

class GistCacheTest : public GistTest {};

// Goes through three states of the same path in order: no file, a damaged file, a good file read
// at start-up. The sink writes into lines, which is cleared between the steps so that each one
// sees its own messages.
TEST_F(GistCacheTest, LoadMovesADamagedFileAsideAndStartUpLogs) {
    std::vector<std::string> lines;
    log::init("debug", "never");
    // The callback captures nothing and reaches the vector through the user pointer, so the sink
    // must be taken out again before lines goes out of scope.
    log::set_sink(
        [](log::Level, std::string_view target, std::string_view message, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(target) + ": " +
                                                                    std::string(message));
        },
        &lines);
    const std::string path = cache_file();
    EXPECT_EQ(services::load_gist_cache(path), GistCache{});
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "quillet::services::gist_cache: No gist cache file found, using empty cache"});

    // One bad field: the file is kept aside, never overwritten by the next save.
    make_dirs(tmp / "data/com.quillet.app");
    std::string damaged = kOneGist;
    // Replaces the 14 characters of "dirty": false in the first gist. The text stays valid JSON
    // with a number where a boolean belongs, and that one field is enough to refuse the whole
    // file, the healthy second gist included.
    damaged.replace(damaged.find("\"dirty\": false"), 14, "\"dirty\": 1");
    write_text(path, damaged);
    lines.clear();
    EXPECT_EQ(services::load_gist_cache(path), GistCache{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("moved it to " + path + ".unreadable-"), std::string::npos) << lines[0];
    EXPECT_FALSE(exists_no_follow(path));
    int aside = 0;
    // The name is matched by its prefix, as the test does not know what follows "unreadable-". The
    // content must be the damaged text unchanged, so that nothing is lost.
    for (auto& e : std::filesystem::directory_iterator(tmp / "data/com.quillet.app"))
        if (e.path().filename().string().rfind("gists-cache.json.unreadable-", 0) == 0) {
            ++aside;
            EXPECT_EQ(read_text(e.path()), damaged);
        }
    EXPECT_EQ(aside, 1);

    // Start-up: the stored token, then the cache with its count.
    write_text(path, kOneGist);
    store->secret = "stored-token";
    // Emptied first, so that the gists listed at the end can only come from start-up reading the
    // file.
    state.gist_cache.set(nullptr);
    lines.clear();
    // The fixture owns the state, so the shared pointer gets a deleter that does nothing; the
    // default one would delete an object it does not own.
    app.manage(std::shared_ptr<state::AppState>(&state, [](state::AppState*) {}));
    ASSERT_TRUE(app::setup_app(app).ok());
    log::set_sink(nullptr, nullptr);
    log::init("info", "never");
    std::vector<std::string> gist_lines;
    // Start-up may log other things, so only the token and cache lines are kept; their order is
    // part of the check.
    for (auto& l : lines)
        if (l.find("token") != std::string::npos || l.find("cached gists") != std::string::npos)
            gist_lines.push_back(l);
    EXPECT_EQ(gist_lines, (std::vector<std::string>{"quillet: Found stored GitHub token",
                                                    "quillet: Loaded 2 cached gists"}));
    EXPECT_EQ(state.github_token.get(), "stored-token");
    EXPECT_EQ(call("gist_list").value.size(), 2u);
    EXPECT_EQ(call("gist_auth_status").value,
              nlohmann::json({{"signedIn", true}, {"username", nullptr}}));
}

// Files kept aside by load_gist_cache, by name.
std::vector<std::string> set_aside_files(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    // Directory order is unspecified, so callers must not rely on the order of the names. The
    // tests here expect none or one.
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("gists-cache.json.unreadable-", 0) == 0)
            out.push_back(e.path());
    return out;
}

// What the writer writes, the reader reads back, also far past the 64 MiB of the other
// state files.
TEST_F(GistCacheTest, ABigCacheIsReadBackWhole) {
    // 70 x 2^20 is 73,400,320 bytes, above 64 MiB (67,108,864) and well below the cache's own
    // limit of 256 MiB.
    const std::string big(70u << 20, 'x');
    state.gist_cache.with([&](auto& c) {
        c->gists["g"] = services::CachedGist{"g", "", false, {}, 1.0, 2.0, true};
        c->gists["g"].files["big.md"] = services::CachedGistFile{"big.md", big, big.size()};
    });
    ASSERT_TRUE(services::save_gist_cache(state.gist_cache, cache_file()).ok());
    auto loaded = services::load_gist_cache(cache_file());
    ASSERT_EQ(loaded.gists.count("g"), 1u);
    EXPECT_TRUE(loaded.gists.at("g").dirty);
    // Compares lengths, not contents: a cut file would show here, and a failure does not print 70
    // MiB.
    EXPECT_EQ(loaded.gists.at("g").files.at("big.md").content.size(), big.size());
    EXPECT_TRUE(set_aside_files(tmp / "data/com.quillet.app").empty());
}

// A cache file that cannot be loaded (past the limit, not a file, not the cache's form) is
// moved aside whole, and the next save writes a new file beside it.
TEST_F(GistCacheTest, AnUnloadableCacheIsSetAsideNeverOverwritten) {
    const std::filesystem::path dir = tmp / "data/com.quillet.app";
    const std::string path = cache_file();
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    // The first file begins as a good cache and is stretched to one byte over the limit, so its
    // size alone is the reason. The directory has something in it, so moving it aside has to work
    // for a non-empty one. The byte 0xff never occurs in valid UTF-8.
    const Case cases[] = {
        {"past the limit (sparse)",
         [&] {
             write_text(path, kOneGist);
             std::filesystem::resize_file(path, services::kMaxGistCacheBytes + 1);
         },
         "larger than 256 MiB"},
        {"a directory",
         [&] {
             make_dirs(path);
             write_text(path + "/inside", "x");
         },
         "Is a directory"},
        {"not UTF-8", [&] { write_text(path, "{\"gists\": {\"\xff\": 1}}"); }, "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty directory; a file set aside by the row before would spoil
        // the count of one.
        std::filesystem::remove_all(dir);
        make_dirs(dir);
        c.make();
        LogCapture log;
        EXPECT_EQ(services::load_gist_cache(path), GistCache{});
        auto aside = set_aside_files(dir);
        ASSERT_EQ(aside.size(), 1u);
        auto lines = log.all();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("moved it to " + aside[0]), std::string::npos) << lines[0];
        // Noted before the save, to compare afterwards. A directory has no meaningful file size,
        // so it gets 0 and is left out of that comparison.
        const auto kept_size =
            std::filesystem::is_directory(aside[0]) ? 0 : std::filesystem::file_size(aside[0]);

        // Saves a different cache to the path that was just vacated. It must load again, and the
        // list of files set aside must stay the same.
        state.gist_cache.set(std::make_shared<GistCache>());
        state.gist_cache.with([](auto& cache) {
            cache->gists["n"] = services::CachedGist{"n", "", false, {}, 1.0, 1.0, false};
        });
        ASSERT_TRUE(services::save_gist_cache(state.gist_cache, path).ok());
        EXPECT_EQ(services::load_gist_cache(path).gists.count("n"), 1u);
        ASSERT_EQ(set_aside_files(dir), aside);
        if (!std::filesystem::is_directory(aside[0])) {
            EXPECT_EQ(std::filesystem::file_size(aside[0]), kept_size);
        }
    }
}

TEST_F(GistCacheTest, SavesArePrivateWholeAndReportedForWrites) {
    state.gist_cache.with(
        [](auto& c) { c->gists["g"] = services::CachedGist{"g", "", false, {}, 1.0, 1.0, false}; });
    // Into a data directory chain that does not exist yet.
    ASSERT_TRUE(
        call("gist_write_file", {{"gistId", "g"}, {"filename", "n.md"}, {"content", "x"}}).ok);
    struct stat st {};
    ASSERT_EQ(::stat(cache_file().c_str(), &st), 0);
    // The mask keeps the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Two saves at once leave one whole cache, never a mixture.
    std::vector<std::thread> writers;
    // Every thread writes a text of its own length and letter, from 1000 times 'a' to 8000 times
    // 'h', so a mixture of two saves would not match any of them.
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            // The free function is named in full because inside the test a plain call means the
            // fixture's member.
            auto r = testing::call(app, state, "gist_write_file",
                                   {{"gistId", "g"},
                                    {"filename", "n.md"},
                                    {"content", std::string(1000 * (i + 1), 'a' + i)}});
            EXPECT_TRUE(r.ok) << r.error;
        });
    for (auto& t : writers) t.join();
    auto on_disk = services::parse_gist_cache(read_text(cache_file()));
    ASSERT_TRUE(on_disk.ok());
    // A whole file is not enough: it must also equal the cache in memory, so an older snapshot may
    // not land on top of a newer one.
    EXPECT_EQ(*on_disk, *state.gist_cache.get());

    // A save that fails is reported for a write, after the change is in memory.
    ScopedEnv blocked("XDG_DATA_HOME", cache_file() + "/below");
    // The data directory now lies below a regular file, so it cannot be created and the save fails
    // with "Not a directory".
    auto r = call("gist_write_file", {{"gistId", "g"}, {"filename", "n.md"}, {"content", "kept"}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Not a directory"), std::string::npos) << r.error;
    // The text can still be read and the gist is marked dirty, so the edit outlives the failed
    // save.
    EXPECT_EQ(call("gist_read_file", {{"gistId", "g"}, {"filename", "n.md"}}).value, "kept");
    EXPECT_TRUE(cached("g").dirty);
    // The offline errors.
    EXPECT_EQ(
        call("gist_write_file", {{"gistId", "nope"}, {"filename", "n"}, {"content", ""}}).error,
        "Gist not found in cache");
    // No cache at all is a different state from a cache without the gist: reading and writing get
    // their own error, while listing answers an empty array.
    state.gist_cache.set(nullptr);
    EXPECT_EQ(call("gist_read_file", {{"gistId", "g"}, {"filename", "n.md"}}).error,
              "No gist cache");
    EXPECT_EQ(call("gist_write_file", {{"gistId", "g"}, {"filename", "n"}, {"content", ""}}).error,
              "No gist cache");
    EXPECT_EQ(call("gist_list").value, nlohmann::json::array());
}

}  // namespace
}  // namespace quillet::testing
