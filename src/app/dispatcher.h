// The command table and the dispatcher `invoke_handler`. The table is the one command
// contract: every command with its argument keys and where it runs (tested against the
// page's command list).
//
// A command is registered with its argument keys, their C++ kinds and a body:
//   table.add<std::string, std::string>("write_file", Runs::Main, {"filePath", "content"},
//       [](Ctx& ctx, std::string path, std::string content) -> AppResult<json> {...});
// Arguments are read in key order; the first that is absent, null or of another kind
// rejects the call with "invalid args `{key}` for command `{command}`: {reason}" and the
// body does not run. Extra keys are ignored. A body answers JSON or fails with AppError.
// Record kinds are read through ArgKind<T> specialisations next to the record.
//
// Where a body runs:
//   add(..., Runs::Main, ...)   on the main thread, answered at once;
//   add(..., Runs::Task, ...)   on a worker thread of the task runtime;
//   add_task(name, lane, ...)   on a worker, after every earlier call of the same lane;
//   add_own_thread(...)         on a thread of its own, for a body that mostly waits;
//   add_main_then_task(name, lane, ...)  a first step on the main thread (dialogs, copies of
//       state) answers TaskWork: the work to run on the lane, or none to answer null.
// A task body may answer AppResult<JsonText> instead (TextWork for a first step): a large
// answer it wrote as JSON text itself, handed to the page as it is.
// Reading, converting, scanning, searching and writing of long work go to a lane, so the
// main thread (which carries every answer and window event) stays free.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_error.h"
#include "app/state.h"
#include "common/json_record.h"
#include "common/result.h"
#include "shell/app_handle.h"
#include "shell/command.h"

namespace quillet::app {

using json = nlohmann::json;

struct Ctx {
    shell::AppHandle& app;
    state::AppState& state;
};

enum class Runs { Main, Task };

// Kinds of long work: commands of one kind run one at a time, in call order.
// Gist: the gist commands that change the cache, so that one waiting for a running
// synchronisation is queued instead of holding a worker.
enum class Lane { Folder, Search, Links, Import, Export, Gist };

// An answer already written as compact JSON text (the text dump() gives for the value).
struct JsonText {
    std::string text;
};

// The task half of a command whose first step runs on the main thread; empty: answer null.
using TaskWork = std::function<AppResult<json>()>;
using TextWork = std::function<AppResult<JsonText>()>;

// Reads one argument value of kind T; the error is the reason text.
template <class T>
struct ArgKind;

template <>
struct ArgKind<std::string> {
    static record::R<std::string> read(const json& v) { return record::read_string(v); }
};
template <>
struct ArgKind<bool> {
    static record::R<bool> read(const json& v) { return record::read_bool(v); }
};
template <>
struct ArgKind<std::vector<std::string>> {
    static record::R<std::vector<std::string>> read(const json& v) {
        return record::read_string_list(v);
    }
};

std::string arg_error_text(std::string_view key, std::string_view command, std::string_view reason);

// A body result with nothing to answer becomes JSON null.
inline AppResult<json> null_or_error(AppResult<Unit> r) {
    if (!r.ok()) return fail(std::move(r).error());
    return json(nullptr);
}

// Answers `responder` with the body's outcome; exceptions become a rejection.
void answer(shell::Responder& responder, const TaskWork& body);
void answer(shell::Responder& responder, const TextWork& body);

// Runs `work` on the lane's queue (through app.spawn) and answers `responder` with it.
void run_on_lane(shell::AppHandle& app, Lane lane, std::unique_ptr<shell::Responder> responder,
                 TaskWork work);
void run_on_lane(shell::AppHandle& app, Lane lane, std::unique_ptr<shell::Responder> responder,
                 TextWork work);

class CommandTable {
  public:
    // The body bound to the arguments read; R is what it answers.
    template <class R>
    using Bound = std::function<R()>;
    template <class R>
    using Finish = std::function<void(Ctx&, std::unique_ptr<shell::Responder>, Bound<R>)>;
    using Call = std::function<void(Ctx&, shell::CommandRequest&&)>;
    struct Entry {
        Runs runs;
        std::optional<Lane> lane;
        std::vector<std::string> keys;
        Call call;
    };

    template <class... A, class F>
    void add(std::string_view name, Runs runs, std::array<std::string_view, sizeof...(A)> keys,
             F body) {
        put<AppResult<json>, A...>(name, runs, std::nullopt, keys, body,
                                   [](Ctx&, std::unique_ptr<shell::Responder> r,
                                      Bound<AppResult<json>> bound) { answer(*r, bound); });
    }

    // `body` answers AppResult<json> or AppResult<JsonText>.
    template <class... A, class F>
    void add_task(std::string_view name, Lane lane, std::array<std::string_view, sizeof...(A)> keys,
                  F body) {
        using R = std::invoke_result_t<F, Ctx&, A...>;
        put<R, A...>(name, Runs::Task, lane, keys, body,
                     [lane](Ctx& ctx, std::unique_ptr<shell::Responder> r, Bound<R> bound) {
                         run_on_lane(ctx.app, lane, std::move(r), std::move(bound));
                     });
    }

    // `body` runs on a thread of its own (AppHandle::spawn_thread) and holds no worker while
    // it waits; it answers AppResult<json>.
    template <class... A, class F>
    void add_own_thread(std::string_view name, std::array<std::string_view, sizeof...(A)> keys,
                        F body) {
        put<AppResult<json>, A...>(
            name, Runs::Task, std::nullopt, keys, body,
            [](Ctx& ctx, std::unique_ptr<shell::Responder> r, Bound<AppResult<json>> bound) {
                auto shared = std::shared_ptr<shell::Responder>(std::move(r));
                ctx.app.spawn_thread(
                    [shared, bound = std::move(bound)] { answer(*shared, bound); });
            });
    }

    // `step` runs on the main thread and answers AppResult<TaskWork> or AppResult<TextWork>.
    template <class... A, class F>
    void add_main_then_task(std::string_view name, Lane lane,
                            std::array<std::string_view, sizeof...(A)> keys, F step) {
        using R = std::invoke_result_t<F, Ctx&, A...>;
        put<R, A...>(name, Runs::Task, lane, keys, step,
                     [lane](Ctx& ctx, std::unique_ptr<shell::Responder> r, Bound<R> bound) {
                         auto work = run_step(bound);
                         if (!work.ok()) return r->reject(work.error());
                         if (!work.value()) return r->resolve(json(nullptr));
                         run_on_lane(ctx.app, lane, std::move(r), std::move(work).value());
                     });
    }

    const Entry* find(std::string_view name) const {
        auto it = m_entries.find(std::string(name));
        return it == m_entries.end() ? nullptr : &it->second;
    }
    std::vector<std::string> names() const;
    // The contract as JSON: [{"name", "args": [keys], "runs": "main" | "task"}], by name.
    json describe() const;

  private:
    // Runs a dialog step; an error or an exception becomes the rejection text.
    template <class W>
    static Result<W, std::string> run_step(const Bound<AppResult<W>>& step);

    template <class R, class... A, class F>
    void put(std::string_view name, Runs runs, std::optional<Lane> lane,
             std::array<std::string_view, sizeof...(A)> keys, F body, Finish<R> finish) {
        std::string cmd(name);
        m_entries[cmd] = Entry{runs, lane, std::vector<std::string>(keys.begin(), keys.end()),
                               [cmd, keys, body, finish](Ctx& ctx, shell::CommandRequest&& req) {
                                   run_impl<R, A...>(cmd, keys, body, finish, ctx, req,
                                                     std::index_sequence_for<A...>{});
                               }};
    }

    template <class R, class... A, class F, std::size_t... I>
    static void run_impl(const std::string& cmd,
                         const std::array<std::string_view, sizeof...(A)>& keys, const F& body,
                         const Finish<R>& finish, Ctx& ctx, shell::CommandRequest& req,
                         std::index_sequence<I...>) {
        std::tuple<std::optional<A>...> values;
        std::string error;
        auto read_one = [&](auto& slot, std::string_view key) {
            if (!error.empty()) return;  // stop at the first failing argument
            using T = typename std::decay_t<decltype(slot)>::value_type;
            if (req.args_are_bytes) {
                error = arg_error_text(
                    key, cmd, "command called with a bytes payload, expected a JSON object");
                return;
            }
            if (!req.args.is_object() || !req.args.contains(key)) {
                error = arg_error_text(
                    key, cmd, "command " + cmd + " missing required key " + std::string(key));
                return;
            }
            auto r = ArgKind<T>::read(req.args.at(std::string(key)));
            if (!r.ok()) {
                error = arg_error_text(key, cmd, r.error());
                return;
            }
            slot = std::move(r).value();
        };
        (read_one(std::get<I>(values), keys[I]), ...);
        (void)read_one;  // unused by commands without arguments
        (void)keys;
        if (!error.empty()) {
            req.responder->reject(error);
            return;
        }
        auto args = std::make_shared<std::tuple<std::optional<A>...>>(std::move(values));
        Bound<R> bound = [body, ctx, args]() mutable -> R {
            return body(ctx, std::move(*std::get<I>(*args))...);
        };
        (void)args;
        finish(ctx, std::move(req.responder), std::move(bound));
    }

    std::unordered_map<std::string, Entry> m_entries;
};

// The program's command table (every command that is built).
const CommandTable& command_table();

// The command hook: false when the name is not in the table (the shell then rejects the
// call with its "not found" text); true otherwise, with the call answered now (main) or
// later by a task.
bool invoke_handler(Ctx ctx, shell::CommandRequest&& request);
bool invoke_handler(const CommandTable& table, Ctx ctx, shell::CommandRequest&& request);

}  // namespace quillet::app
