// Stages of answering a folder's tree, on a generated folder of 10,000 notes in 1,000
// folders (the layout of make_workspace.py, empty notes):
//   Scan            scan_dir: listing, sorting, the file times
//   JsonValue       building the json value of the tree (nlohmann)
//   JsonValueDump   building it and writing its text: the answer before the direct writer
//   TreeText        the text written straight from the records
//   ScanAndText     what open_folder / restore_folder do before the hand-over
//   StaleSaveFiles  the removal walk for save temporaries left behind
//   WatchTree       the watcher's walk adding one inotify watch per folder
//
//   tree_bench [--benchmark_repetitions=5 ...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/fs/safe_io.h"
#include "services/watch/inotify_tree.h"
#include "services/workspace/file_kinds.h"
#include "services/workspace/file_tree.h"

namespace {

using namespace quillet::services;

struct Workspace {
    std::string root;
    Workspace() {
        char tmpl[] = "/tmp/quillet-tree-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        for (int i = 0; i < 10000; ++i) {
            std::string dir = root + "/area" + std::to_string(i % 10) + "/topic" +
                              std::to_string((i / 10) % 20) + "/part" +
                              std::to_string((i / 200) % 5);
            std::filesystem::create_directories(dir);
            std::string file = dir + "/note" + std::to_string(i) + ".md";
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    ~Workspace() { std::filesystem::remove_all(root); }
};

const Workspace& workspace() {
    static Workspace ws;
    return ws;
}

std::vector<FileEntry> scan() {
    return scan_dir(workspace().root, 0, package_dir_names(), false).value();
}

void Scan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scan());
}

void JsonValue(benchmark::State& state) {
    auto tree = scan();
    for (auto _ : state) benchmark::DoNotOptimize(to_json(tree));
}

void JsonValueDump(benchmark::State& state) {
    auto tree = scan();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = to_json(tree).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void TreeText(benchmark::State& state) {
    auto tree = scan();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = tree_json_text(tree);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void ScanAndText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tree_json_text(scan()));
}

void StaleSaveFiles(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(remove_stale_save_files(workspace().root, package_dir_names()));
}

void WatchTree(benchmark::State& state) {
    WatchFilters filters{workspace().root, package_dir_names(), false};
    for (auto _ : state) benchmark::DoNotOptimize(InotifyTree::open(filters).value());
}

BENCHMARK(Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonValue)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonValueDump)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeText)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanAndText)->Unit(benchmark::kMillisecond);
BENCHMARK(StaleSaveFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(WatchTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
