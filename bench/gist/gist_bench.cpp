// Gist cache of 1,000 gists: list and read from memory, save to disk, and a sync of
// 1,000 unchanged gists against the fake GitHub on 127.0.0.1 (its request counts are
// reported as counters).
//
//   cmake -S . -B build/bench -DQUILLET_BENCH=ON -DQUILLET_GUI=OFF && cmake --build build/bench
//   --target gist_bench build/bench/bench/gist/gist_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "fake_github.h"
#include "services/gist/gist_context.h"
#include "services/gist/gist_offline.h"
#include "services/gist/gist_sync.h"

namespace {

using namespace quillet;

// Holds what a gist context is built from, plus a temporary directory that lasts as long as the
// fixture. Keep the fixture alive while a context from context() is in use, since the destructor
// deletes the directory that holds its cache file.
struct Fixture {
    Guarded<std::optional<std::string>> token;
    Guarded<std::optional<std::string>> user;
    services::CacheSlot cache;
    std::string dir;

    explicit Fixture(int gists) {
        char tmpl[] = "/tmp/quillet-gist-bench-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a string literal.
        dir = ::mkdtemp(tmpl);
        auto c = std::make_shared<services::GistCache>();
        for (int i = 0; i < gists; ++i) {
            services::CachedGist g;
            g.id = "gist" + std::to_string(i);
            g.description = "Notes on topic " + std::to_string(i);
            std::string content(1024, 'x');
            g.files["note.md"] = services::CachedGistFile{"note.md", content, content.size()};
            // Both times are equal within a gist and differ by one between gists: gist3 gets
            // 1714557600003 twice.
            g.remote_updated_at = g.local_updated_at = 1714557600000.0 + i;
            // std::move is only a cast here. The subscript reads g.id before the move assignment
            // runs, so the key is still intact.
            c->gists[g.id] = std::move(g);
        }
        cache.set(c);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
    // The cache path lies inside dir, so a saved file goes away with the fixture. The closing
    // callback ignores its arguments, which keeps event handling out of the timings.
    services::GistContext context(services::GitHubEndpoints ep = {}) {
        return services::GistContext{token,
                                     user,
                                     cache,
                                     dir + "/gists-cache.json",
                                     {},
                                     ep,
                                     [](std::string_view, const nlohmann::json&) {}};
    }
};

void BM_GistList1000(benchmark::State& state) {
    Fixture f(1000);
    auto ctx = f.context();
    for (auto _ : state) {
        // As the command answers it: the entries as a plain JSON value.
        nlohmann::json answer = services::gist_list(ctx);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_GistList1000)->Unit(benchmark::kMicrosecond);

void BM_GistReadFile1000(benchmark::State& state) {
    Fixture f(1000);
    auto ctx = f.context();
    for (auto _ : state) {
        // The ids run from gist0 to gist999, so this one exists and the lookup is a hit.
        auto content = services::gist_read_file(ctx, "gist567", "note.md");
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_GistReadFile1000)->Unit(benchmark::kMicrosecond);

void BM_SaveCache1000(benchmark::State& state) {
    Fixture f(1000);
    auto ctx = f.context();
    for (auto _ : state) {
        auto saved = services::save_cache(ctx);
        if (!saved) state.SkipWithError(saved.error().c_str());
    }
    // Read once after the loop, from the file the last save left behind.
    state.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size(f.dir + "/gists-cache.json"));
}
BENCHMARK(BM_SaveCache1000)->Unit(benchmark::kMillisecond);

void BM_SyncUnchanged1000(benchmark::State& state) {
    testing::FakeGitHub fake;
    fake.add_gists(1000);
    // Starts with an empty cache, which the untimed first sync fills from the fake's 1,000 gists.
    Fixture f(0);
    f.token.set(fake.token);
    services::GitHubEndpoints ep;
    ep.api = ep.web = fake.base_url();
    auto ctx = f.context(ep);
    if (!services::run_sync(ctx)) state.SkipWithError("first sync failed");
    // Drops the requests of the first sync, so the counters below cover the timed syncs alone.
    fake.clear_requests();
    int runs = 0;
    for (auto _ : state) {
        auto r = services::run_sync(ctx);
        if (!r) state.SkipWithError(r.error().display().c_str());
        ++runs;
    }
    // The "/gists" count is taken to include the "/gists/" ones, so the difference is the list
    // requests. With 50 of them over 5 runs the counter shows 10.
    state.counters["list_requests_per_sync"] =
        static_cast<double>(fake.count("GET", "/gists") - fake.count("GET", "/gists/")) / runs;
    state.counters["gist_fetches_per_sync"] =
        static_cast<double>(fake.count("GET", "/gists/")) / runs;
}
BENCHMARK(BM_SyncUnchanged1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
