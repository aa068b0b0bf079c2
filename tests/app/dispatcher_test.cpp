/*
 * Sends hand-built requests through invoke_handler into small command tables and inspects what the
 * responders recorded. The fixture's tests cover name lookup, argument conversion and failures,
 * using a counter to show whether a handler ran. The later tests build their own tables to check
 * lane order, threads and text answers, and the last one looks at the program's real table.
 * Answers that come from a task may be read only after wait_for_tasks().
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "support/fake_app_handle.h"

namespace quillet::app {
namespace {

using testing::FakeAppHandle;
using testing::RecordingResponder;

// The handlers give back what they received, so an answer shows how the JSON arguments were
// converted. GoogleTest builds a new fixture for each test, so `runs` starts at zero.
struct Fixture : ::testing::Test {
    FakeAppHandle app;
    state::AppState state;
    CommandTable table;
    // Atomic because the Runs::Task handler may count from another thread.
    std::atomic<int> runs{0};

    // Keys pair with the template types by position: in move_file the third key, "overwrite", is
    // read as the bool. The handlers capture `this`, so the table must not be used after the
    // fixture is gone.
    Fixture() {
        table.add<std::string, std::string>(
            "write_file", Runs::Main, {"filePath", "content"},
            [this](Ctx&, std::string path, std::string content) -> AppResult<json> {
                ++runs;
                return json{{"path", path}, {"content", content}};
            });
        table.add<std::string, std::string, bool>(
            "move_file", Runs::Main, {"sourcePath", "destinationDir", "overwrite"},
            [this](Ctx&, std::string, std::string, bool overwrite) -> AppResult<json> {
                ++runs;
                return json(overwrite);
            });
        table.add<std::string, std::string, std::vector<std::string>>(
            "repair_links", Runs::Main, {"oldPath", "newPath", "filePaths"},
            [this](Ctx&, std::string, std::string,
                   std::vector<std::string> paths) -> AppResult<json> {
                ++runs;
                return json(paths.size());
            });
        table.add<std::string, std::string>(
            "gist_read_file", Runs::Task, {"gistId", "filename"},
            [this](Ctx&, std::string id, std::string name) -> AppResult<json> {
                ++runs;
                return json(id + "/" + name);
            });
        // The two failure routes: an error returned as a value, and an exception thrown out of the
        // handler.
        table.add<>("fails", Runs::Main, {},
                    [](Ctx&) -> AppResult<json> { return fail(AppError::rate_limited(60)); });
        table.add<>("throws", Runs::Main, {},
                    [](Ctx&) -> AppResult<json> { throw std::runtime_error("boom"); });
    }

    // `found` says whether the name was known, which is separate from success: a known command
    // with bad arguments is found and still answers with an error.
    struct Outcome {
        bool found;
        RecordingResponder::Answer answer;
    };
    // The request takes the responder away, so the answer lives in a shared object that can still
    // be read once the responder is gone.
    Outcome call(const std::string& name, json args) {
        auto answer = std::make_shared<RecordingResponder::Answer>();
        shell::CommandRequest req;
        req.name = name;
        req.args = std::move(args);
        req.responder = std::make_unique<RecordingResponder>(answer);
        bool found = invoke_handler(table, Ctx{app, state}, std::move(req));
        // Task commands may answer after invoke_handler returns; copying the answer before this
        // wait could miss the result.
        app.wait_for_tasks();
        return {found, *answer};
    }
};

TEST_F(Fixture, NamesMatchExactly) {
    // A different capital or a trailing space makes another name: there is no case folding or
    // trimming.
    EXPECT_FALSE(call("Write_file", {{"filePath", "a"}, {"content", "b"}}).found);
    EXPECT_FALSE(call("write_file ", {{"filePath", "a"}, {"content", "b"}}).found);
    // The unknown key "extra" is ignored instead of failing the call.
    auto ok = call("write_file", {{"filePath", "a"}, {"content", "b"}, {"extra", 1}});
    EXPECT_TRUE(ok.found);
    EXPECT_TRUE(ok.answer.ok);
    EXPECT_EQ(ok.answer.value, (json{{"path", "a"}, {"content", "b"}}));
    // A count of one shows that the responder was used exactly once.
    EXPECT_EQ(ok.answer.count, 1);
}

TEST_F(Fixture, ArgumentErrorsNameTheFirstFailingKeyAndRunNothing) {
    struct Case {
        std::string command;
        json args;
        std::string prefix;
    };
    // Keys are checked in declared order: {"content", 5} has a wrong type and also lacks filePath,
    // and filePath is the one reported. Nothing is coerced: null and 1.5 are not strings, "false"
    // is not a boolean, and "x" is not a list. One bad element, the 3 in ["x", 3], fails the whole
    // list.
    const Case cases[] = {
        {"write_file",
         {{"filepath", "a"}, {"content", "b"}},
         "invalid args `filePath` for command `write_file`: "},
        {"write_file", {{"content", 5}}, "invalid args `filePath` for command `write_file`: "},
        {"write_file",
         {{"filePath", nullptr}, {"content", "b"}},
         "invalid args `filePath` for command `write_file`: "},
        {"write_file",
         {{"filePath", "a"}, {"content", 1.5}},
         "invalid args `content` for command `write_file`: "},
        {"move_file",
         {{"sourcePath", "a"}, {"destinationDir", "b"}, {"overwrite", "false"}},
         "invalid args `overwrite` for command `move_file`: "},
        {"repair_links",
         {{"oldPath", "a"}, {"newPath", "b"}, {"filePaths", json::array({"x", 3})}},
         "invalid args `filePaths` for command `repair_links`: "},
        {"repair_links",
         {{"oldPath", "a"}, {"newPath", "b"}, {"filePaths", "x"}},
         "invalid args `filePaths` for command `repair_links`: "},
    };
    for (const auto& c : cases) {
        auto out = call(c.command, c.args);
        EXPECT_TRUE(out.found);
        EXPECT_FALSE(out.answer.ok) << c.args.dump();
        // rfind with position 0 can match only at the start, so this is a prefix test; the reason
        // that follows is left to the next test.
        EXPECT_EQ(out.answer.error.rfind(c.prefix, 0), 0u) << out.answer.error;
        EXPECT_EQ(out.answer.count, 1);
    }
    // Checked after the loop, so a single handler run in any of the cases would show.
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(Fixture, ReasonsDescribeTheProblem) {
    // Pins the whole message for both kinds of problem: a missing key is named again in the
    // reason, and a wrong type quotes the offending value and the expected type.
    EXPECT_EQ(call("write_file", json::object()).answer.error,
              "invalid args `filePath` for command `write_file`: command write_file missing "
              "required key filePath");
    EXPECT_EQ(
        call("move_file", {{"sourcePath", "a"}, {"destinationDir", "b"}, {"overwrite", "false"}})
            .answer.error,
        "invalid args `overwrite` for command `move_file`: invalid type: string \"false\", "
        "expected a boolean");
}

TEST_F(Fixture, BooleanFalseAndEmptyListAreAccepted) {
    // Values that are falsy or empty must not be taken for missing ones: false comes back as
    // false, and the empty list as its size, 0.
    auto moved =
        call("move_file", {{"sourcePath", "a"}, {"destinationDir", "b"}, {"overwrite", false}});
    EXPECT_TRUE(moved.answer.ok);
    EXPECT_EQ(moved.answer.value, json(false));
    auto repaired =
        call("repair_links", {{"oldPath", "a"}, {"newPath", "b"}, {"filePaths", json::array()}});
    EXPECT_TRUE(repaired.answer.ok);
    EXPECT_EQ(repaired.answer.value, json(0));
}

TEST_F(Fixture, BytesPayloadIsAnArgumentError) {
    auto answer = std::make_shared<RecordingResponder::Answer>();
    shell::CommandRequest req;
    req.name = "write_file";
    // With a bytes payload there is no JSON to read keys from; the flag, not the null, is what
    // marks the request.
    req.args = nullptr;
    req.args_are_bytes = true;
    req.responder = std::make_unique<RecordingResponder>(answer);
    EXPECT_TRUE(invoke_handler(table, Ctx{app, state}, std::move(req)));
    // Read without waiting for tasks: the error must already be there when invoke_handler returns.
    EXPECT_FALSE(answer->ok);
    EXPECT_NE(answer->error.find("bytes payload"), std::string::npos);
}

TEST_F(Fixture, TaskCommandsAnswerFromTheirTask) {
    // A task command reports argument errors through the same responder and in the same wording as
    // a main-thread one.
    auto bad = call("gist_read_file", {{"filename", "a.md"}});
    EXPECT_TRUE(bad.found);
    EXPECT_EQ(bad.answer.error.rfind("invalid args `gistId` for command `gist_read_file`", 0), 0u);
    auto good = call("gist_read_file", {{"gistId", "g1"}, {"filename", "a.md"}});
    EXPECT_EQ(good.answer.value, json("g1/a.md"));
}

TEST_F(Fixture, FailuresAnswerTheDisplayTextAndExceptionsDoNotEscape) {
    EXPECT_EQ(call("fails", json::object()).answer.error,
              "Rate limited \u2014 retry after 60 seconds");
    // The exception must become one rejection instead of leaving invoke_handler. Its wording is
    // pinned by the text answer test further down.
    auto thrown = call("throws", json::object());
    EXPECT_FALSE(thrown.answer.ok);
    EXPECT_EQ(thrown.answer.count, 1);
}

// Long work: the calling thread only runs the first step; the work of one lane runs one call
// at a time, in call order, on other threads.
TEST(CommandTable, LaneWorkRunsOffTheCallingThreadOneAtATimeInOrder) {
    FakeAppHandle app;
    state::AppState state;
    CommandTable table;
    const auto caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::string> log;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> work_on_caller{false};
    // Holds the first call inside its work until the test releases it, so later calls would
    // overlap with it if the lane allowed that.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Shared by both commands. It uses the test's locals by reference, so the tasks must finish
    // before the test function returns.
    auto work = [&](const std::string& name) -> AppResult<json> {
        if (std::this_thread::get_id() == caller) work_on_caller = true;
        // Increment and comparison use one atomic result, so two calls inside at once cannot both
        // see 1.
        if (++inside > 1) overlapped = true;
        if (name == "first") released.wait();
        {
            // The lock keeps the log intact even when the lane rule is broken, so the test then
            // fails on its checks and not on a data race.
            std::lock_guard lock(mutex);
            log.push_back(name);
        }
        --inside;
        return json(name);
    };
    // Here the whole handler is lane work, while "ask" below first runs a step on the calling
    // thread and returns the work to queue. Both use Lane::Import, so they must share one order.
    table.add_task<std::string>("convert", Lane::Import, {"name"},
                                [&](Ctx&, std::string name) { return work(name); });
    table.add_main_then_task<std::string>(
        "ask", Lane::Import, {"name"}, [&](Ctx&, std::string name) -> AppResult<TaskWork> {
            EXPECT_EQ(std::this_thread::get_id(), caller);  // dialogs belong to this thread
            // Three results of a first step: empty work answers null at once, an error rejects at
            // once, and real work joins the lane. `name` is copied into the work because the first
            // step has returned by the time it runs.
            if (name == "cancel") return TaskWork{};
            if (name == "refuse") return fail(AppError::no_folder_open());
            return TaskWork([&, name] { return work(name); });
        });

    std::vector<std::shared_ptr<RecordingResponder::Answer>> answers;
    // Unlike Fixture::call this does not wait, so the calls pile up behind the blocked first one.
    auto send = [&](const std::string& cmd, const std::string& name) {
        answers.push_back(std::make_shared<RecordingResponder::Answer>());
        shell::CommandRequest req;
        req.name = cmd;
        req.args = {{"name", name}};
        req.responder = std::make_unique<RecordingResponder>(answers.back());
        EXPECT_TRUE(invoke_handler(table, Ctx{app, state}, std::move(req)));
    };
    send("convert", "first");
    send("ask", "second");
    send("convert", "third");
    send("ask", "cancel");
    send("ask", "refuse");
    // The calling thread is free while the first call's work still runs.
    EXPECT_FALSE(answers[0]->answered);
    // "cancel" and "refuse" were sent last but are answered already, so they did not queue behind
    // the blocked lane.
    EXPECT_TRUE(answers[3]->answered && answers[3]->ok && answers[3]->value.is_null());
    EXPECT_EQ(answers[4]->error, "No folder is currently open");
    // Must come before the wait, which would otherwise hang on the blocked first call.
    release.set_value();
    app.wait_for_tasks();
    // "second" came through "ask" and sits between two "convert" calls, which shows that the order
    // spans both commands.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(work_on_caller);
    // Each answer carries its own call's name, so results were not swapped between responders.
    for (int i : {0, 1, 2}) EXPECT_EQ(answers[i]->value, json(log[i]));
}

// A responder that keeps the text of an answer given as text.
class TextResponder : public shell::Responder {
  public:
    explicit TextResponder(std::shared_ptr<std::string> out) : m_out(std::move(out)) {}
    // The leading word records which method was called, so a test can tell a JSON value from
    // ready-made text with the same content.
    void resolve(const nlohmann::json& value) override { *m_out = "value " + value.dump(); }
    void resolve_text(std::string text) override { *m_out = "text " + text; }
    void reject(const std::string& message) override { *m_out = "error " + message; }

  private:
    std::shared_ptr<std::string> m_out;
};

// Text answers reach the responder as written, from a task or after a first step.
TEST(CommandTable, TextAnswersArePassedOnAsWritten) {
    FakeAppHandle app;
    state::AppState state;
    CommandTable table;
    table.add_task<std::string>("scan", Lane::Folder, {"name"},
                                [](Ctx&, std::string name) -> AppResult<JsonText> {
                                    // The name picks the outcome, so a single command covers a
                                    // returned error, an exception and a text answer.
                                    if (name == "fail") return fail(AppError::no_folder_open());
                                    if (name == "throw") throw std::runtime_error("boom");
                                    return JsonText{"{\"name\":\"" + name + "\"}"};
                                });
    table.add_main_then_task<std::string>(
        "pick", Lane::Folder, {"name"}, [](Ctx&, std::string name) -> AppResult<TextWork> {
            // Empty work has no text to pass on, so the call resolves with a JSON null, seen below
            // as "value null".
            if (name == "cancel") return TextWork{};
            return TextWork([name]() -> AppResult<JsonText> { return JsonText{"[1, 2]"}; });
        });
    auto send = [&](const std::string& cmd, const std::string& name) {
        auto out = std::make_shared<std::string>();
        shell::CommandRequest req;
        req.name = cmd;
        req.args = {{"name", name}};
        req.responder = std::make_unique<TextResponder>(out);
        EXPECT_TRUE(invoke_handler(table, Ctx{app, state}, std::move(req)));
        // The text is written by the task, so it must be awaited before `out` is read.
        app.wait_for_tasks();
        return *out;
    };
    EXPECT_EQ(send("scan", "a"), "text {\"name\":\"a\"}");
    EXPECT_EQ(send("scan", "fail"), "error No folder is currently open");
    EXPECT_EQ(send("scan", "throw"), "error Internal error: boom");
    // The space after the comma is the proof: parsing and dumping the text again would give
    // "[1,2]".
    EXPECT_EQ(send("pick", "b"), "text [1, 2]");
    EXPECT_EQ(send("pick", "cancel"), "value null");
}

TEST(CommandTable, ProgramTableHoldsTheBuiltCommands) {
    // A spot check that these three commands are registered; other names in the table do not
    // affect it.
    auto names = command_table().names();
    for (const char* expected : {"list_fonts", "open_external", "set_zen_mode"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

}  // namespace
}  // namespace quillet::app
