// The command table and the dispatcher `invoke_handler`.
//
// A command is registered with its argument keys, their C++ kinds and a body:
//   table.add<std::string, std::string>("write_file", Runs::Main, {"filePath", "content"},
//       [](Ctx& ctx, std::string path, std::string content) -> AppResult<json> {...});
// Arguments are read in key order; the first that is absent, null or of another kind
// rejects the call with "invalid args `{key}` for command `{command}`: {reason}" and the
// body does not run. Extra keys are ignored. A body answers JSON or fails with AppError.
// Record kinds are read through ArgKind<T> specialisations next to the record.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_error.h"
#include "app/state.h"
#include "common/json_kind.h"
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

// Reads one argument value of kind T; the error is the reason text.
template <class T>
struct ArgKind;

template <>
struct ArgKind<std::string> {
    static Result<std::string, std::string> read(const json& v);
};
template <>
struct ArgKind<bool> {
    static Result<bool, std::string> read(const json& v);
};
template <>
struct ArgKind<std::vector<std::string>> {
    static Result<std::vector<std::string>, std::string> read(const json& v);
};

std::string arg_error_text(std::string_view key, std::string_view command, std::string_view reason);

// A body result with nothing to answer becomes JSON null.
inline AppResult<json> null_or_error(AppResult<Unit> r) {
    if (!r.ok()) return fail(std::move(r).error());
    return json(nullptr);
}

// Answers `responder` with the body's outcome; exceptions become a rejection.
void answer(shell::Responder& responder, const std::function<AppResult<json>()>& body);

class CommandTable {
  public:
    using Call = std::function<void(Ctx&, shell::CommandRequest&&)>;
    struct Entry {
        Runs runs;
        Call call;
    };

    template <class... A, class F>
    void add(std::string_view name, Runs runs, std::array<std::string_view, sizeof...(A)> keys,
             F body) {
        std::string cmd(name);
        m_entries[cmd] = Entry{runs, [cmd, keys, body](Ctx& ctx, shell::CommandRequest&& req) {
                                   run_with_args<A...>(cmd, keys, body, ctx, req);
                               }};
    }

    const Entry* find(std::string_view name) const {
        auto it = m_entries.find(std::string(name));
        return it == m_entries.end() ? nullptr : &it->second;
    }
    std::vector<std::string> names() const;

  private:
    template <class... A, class F, std::size_t... I>
    static void run_impl(const std::string& cmd,
                         const std::array<std::string_view, sizeof...(A)>& keys, const F& body,
                         Ctx& ctx, shell::CommandRequest& req, std::index_sequence<I...>) {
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
        if (!error.empty()) {
            req.responder->reject(error);
            return;
        }
        answer(*req.responder,
               [&]() -> AppResult<json> { return body(ctx, std::move(*std::get<I>(values))...); });
    }

    template <class... A, class F>
    static void run_with_args(const std::string& cmd,
                              const std::array<std::string_view, sizeof...(A)>& keys, const F& body,
                              Ctx& ctx, shell::CommandRequest& req) {
        run_impl<A...>(cmd, keys, body, ctx, req, std::index_sequence_for<A...>{});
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
