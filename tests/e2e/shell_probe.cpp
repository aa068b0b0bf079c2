// shell_probe: the framework alone, with commands that exercise its threading (events and
// answers from worker threads, responders dropped unanswered, double answers). Serves the
// end-to-end test page; driven by test_shell_threads.py.
#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "common/version.h"
#include "shell/app_builder.h"

using quillet::shell::AppHandle;
using quillet::shell::CommandRequest;
using quillet::shell::Responder;

namespace {

// Returns true when the command is recognised, even if its answer comes later from a worker, and
// false when the name is unknown.
bool handle(AppHandle& app, CommandRequest&& req) {
    const auto& args = req.args;
    // Shared ownership lets several worker tasks hold the one responder. It is destroyed with its
    // last copy, so a branch that returns without storing or using it drops the request
    // unanswered.
    std::shared_ptr<Responder> responder(std::move(req.responder));
    if (req.name == "emit_burst") {
        int threads = args.value("threads", 1);
        int count = args.value("count", 1);
        // The counter is shared by the workers, and exactly one of them brings it to zero. That
        // worker answers after all worker events are out: 4 threads with a count of 25 resolve to
        // 100, which leaves out the events the main thread emits below.
        auto remaining = std::make_shared<std::atomic<int>>(threads);
        for (int t = 0; t < threads; ++t) {
            // Everything but app is captured by value because the tasks can outlive this call; app
            // is held by reference and must outlive them.
            app.spawn([&app, t, count, responder, remaining, threads] {
                for (int i = 0; i < count; ++i) {
                    (void)app.emit("probe:burst", nlohmann::json::array({t, i}));
                }
                if (--*remaining == 0) responder->resolve(threads * count);
            });
        }
        // The main thread emits too: its events keep their own order.
        for (int i = 0; i < count; ++i) {
            (void)app.emit("probe:burst", nlohmann::json::array({-1, i}));
        }
        return true;
    }
    if (req.name == "answer_from_worker") {
        // Capturing args by value copies the JSON, although args itself is a reference into the
        // request.
        app.spawn([responder, args] { responder->resolve(args); });
        return true;
    }
    if (req.name == "reject_from_worker") {
        app.spawn([responder] { responder->reject("rejected on a worker"); });
        return true;
    }
    if (req.name == "drop_on_worker") {
        // The pointer is moved, not copied, so the worker's reset releases the last reference and
        // the responder is destroyed on that thread.
        app.spawn([r = std::move(responder)]() mutable { r.reset(); });
        return true;
    }
    if (req.name == "drop_now") return true;  // dropped when this returns
    if (req.name == "answer_twice") {
        // The three answers carry different values, so the page can tell which of them reached it.
        responder->resolve("first");
        responder->reject("second");
        responder->resolve("third");
        return true;
    }
    if (req.name == "emit_bad_name") {
        auto bad = app.emit("has space", nullptr);
        // The answer is true when emit refused the event name.
        responder->resolve(!bad.ok());
        return true;
    }
    if (req.name == "pick_folder") {
        auto path = app.pick_folder();
        // A dialog that yields no path is answered with null.
        responder->resolve(path ? nlohmann::json(*path) : nlohmann::json());
        return true;
    }
    if (req.name == "pick_file" || req.name == "save_file") {
        quillet::shell::FileFilter filter{"Markdown", {"md", "markdown"}};
        // Both dialogs share the filter; only the save dialog uses defaultName, which is empty
        // when the page sends none.
        auto path = req.name == "pick_file"
                        ? app.pick_file(filter)
                        : app.save_file(filter, args.value("defaultName", std::string()));
        responder->resolve(path ? nlohmann::json(*path) : nlohmann::json());
        return true;
    }
    if (req.name == "unknown_after_drop") return false;  // responder dropped, then not found
    return false;
}

}  // namespace

int main() {
    // Logging is set up first so that the framework's start is already filtered by the
    // environment's settings.
    quillet::log::init_from_env();
    quillet::shell::AppContext context;
    context.product_name = "Quillet";
    context.version = quillet::kVersion;
    context.identifier = "com.quillet.probe";
    context.window.title = "Quillet";
    context.csp =
        "default-src 'self'; img-src 'self' asset: data:; script-src 'self'; "
        "style-src 'self' 'unsafe-inline'; font-src 'self' data:";
    context.pages = &quillet::shell::page_table();
    quillet::shell::Builder builder;
    builder.invoke_handler(handle);
    auto ran = builder.run(context);
    if (!ran.ok()) {
        std::fprintf(stderr, "shell_probe: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}
