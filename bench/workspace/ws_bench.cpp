// Workspace benchmark driver, used by run.sh:
//   ws_bench scan DIR RUNS          median ms of scan_dir + the tree's JSON text
//   ws_bench search DIR QUERY RUNS  median ms of search_folder over every *.md below DIR
//   ws_bench watch DIR RUNS         ms from an outside write to "file:modified"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/search/search.h"
#include "services/watch/folder_watcher.h"
#include "services/workspace/file_kinds.h"
#include "services/workspace/file_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quillet;

// Uses the steady clock, so a change of the system time can't distort a measurement.
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Takes the times by value, so sorting leaves the caller's order alone. The list must hold at
// least one time. For an even count the median is the upper of the two middle values: 4 runs print
// the third smallest.
void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%s median_ms=%.2f min_ms=%.2f max_ms=%.2f runs=%zu\n", what, v[v.size() / 2],
                v.front(), v.back(), v.size());
}

// An application handle that only records when "file:modified" arrives.
class TimingSink : public services::WatchSink {
  public:
    void tree_changed(const nlohmann::json&) override {}
    // The paths are ignored: a report about any file counts as the awaited one. The flag is set
    // under the mutex, so a waiter can't miss it between its check and its sleep.
    void files_modified(const std::vector<std::string>&) override {
        std::lock_guard lock(m_mutex);
        m_modified = true;
        m_cv.notify_all();
    }

    // Returns true at once if a report came in before the call, and false when the timeout passes
    // without one. The flag is cleared on the way out, so one report answers one wait.
    bool wait_modified(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        // The predicate also guards against spurious wake-ups.
        bool ok = m_cv.wait_for(lock, timeout, [this] { return m_modified; });
        m_modified = false;
        return ok;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_modified = false;
};

std::vector<std::string> markdown_paths(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && services::is_markdown_file(e.path().filename().string()))
            out.push_back(e.path().string());
    // Directory iteration has no fixed order, so sorting is what makes a given run index name the
    // same file on each start.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ws_bench scan|search|watch DIR [QUERY] RUNS\n");
        return 2;
    }
    std::string mode = argv[1], dir = argv[2];
    // The run count is the last argument in every mode, which leaves argv[3] free for the search
    // text.
    int runs = std::atoi(argv[argc - 1]);
    std::vector<double> times;
    if (mode == "scan") {
        std::size_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
            auto t = Clock::now();
            auto tree = services::scan_dir(dir, 0, services::package_dir_names(), false);
            bytes = services::tree_json_text(*tree).size();
            times.push_back(ms_since(t));
        }
        std::printf("tree_json_bytes=%zu\n", bytes);
        report("scan", times);
    } else if (mode == "search") {
        std::string query = argv[3];
        // Listed once outside the timed section, so a run measures the search and not the
        // directory walk.
        auto files = markdown_paths(dir);
        std::size_t hits = 0;
        for (int i = 0; i < runs; ++i) {
            auto t = Clock::now();
            hits = services::search_folder(dir, files, query).size();
            times.push_back(ms_since(t));
        }
        std::printf("files=%zu hits=%zu\n", files.size(), hits);
        report("search", times);
    } else if (mode == "watch") {
        auto app = std::make_shared<TimingSink>();
        auto recent = std::make_shared<services::RecentWrites>();
        auto w = services::FolderWatcher::start(
            app, services::WatchFilters{dir, services::package_dir_names(), false}, recent);
        if (!w) {
            std::fprintf(stderr, "watcher: %s\n", w.error().c_str());
            return 1;
        }
        auto files = markdown_paths(dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < runs; ++i) {
            // Strides through the list rather than editing neighbours: with 10,000 files the runs
            // edit indexes 0, 7919, 5838 and so on. 7919 is prime, so no file repeats within
            // files.size() runs unless that size is a multiple of it.
            const std::string& path = files[static_cast<std::size_t>(i) * 7919 % files.size()];
            auto t = Clock::now();
            {
                // The inner block closes the stream, which flushes the line to the file before the
                // wait begins. Append mode keeps the note's existing text.
                std::ofstream out(path, std::ios::app);
                out << "\nedited from outside " << i << "\n";
            }
            // One missed report ends the whole benchmark with status 1, and no timings are
            // printed.
            if (!app->wait_modified(std::chrono::seconds(5))) {
                std::fprintf(stderr, "no file:modified for %s\n", path.c_str());
                return 1;
            }
            times.push_back(ms_since(t));
            // Comes after the time is recorded, so the pause is not part of the figure.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        report("watch", times);
    } else {
        // An unknown mode gives the same status as too few arguments.
        return 2;
    }
    return 0;
}
