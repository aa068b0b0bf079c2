/*
 * Exposes the gist services as commands. Each handler builds a new GistContext from the
 * application handle and the shared state, calls one service with it and turns the outcome into an
 * answer. Failures leave as a GistError and pass through to_app_error, either in the handler or
 * inside answer_json and answer_null, so a service's own error type does not reach the caller.
 * Sign-in and sign-out also need the auth services, which can be replaced through the handle.
 */
#include "app/commands/commands.h"
#include "app/commands/gist_adapter.h"
#include "services/gist/gist_changes.h"
#include "services/gist/gist_offline.h"
#include "services/gist/gist_sync.h"

namespace quillet::app::commands {
namespace {

using services::GistError;

// For services whose success carries a record. The ordered record is converted to the json type
// that handlers answer with, and is moved because the result is not used again.
AppResult<json> answer_json(services::GistResult<nlohmann::ordered_json> r) {
    if (!r) return fail(to_app_error(r.error()));
    return json(std::move(r).value());
}

// For services that report only success or failure: success becomes JSON null, so the caller
// learns nothing more than that the call did not fail.
AppResult<json> answer_null(services::GistStatus r) {
    if (!r) return fail(to_app_error(r.error()));
    return json(nullptr);
}

}  // namespace

// Both callbacks placed in the context hold the handle by reference, so a context must not be kept
// beyond the life of the application handle.
services::GistContext gist_context(shell::AppHandle& app, state::AppState& state) {
    auto path = services::gist_cache_path();
    // The cache path and its error text exclude each other. With a path, the error string is
    // empty; when the path cannot be determined, the path is empty and the error text is filled.
    // Building the context therefore does not fail, and the services receive the reason along with
    // it.
    return services::GistContext{state.github_token,
                                 state.github_username,
                                 state.gist_cache,
                                 path ? *path : std::string(),
                                 path ? std::string() : path.error(),
                                 [&app] {
                                     // The endpoints are adjusted in a local value before they
                                     // enter the context. Closing is passed as a callback instead
                                     // of a bool, so a long request can ask again while it runs; a
                                     // value read here would stay at the state of the call's
                                     // start.
                                     auto ep = services::github_endpoints();
                                     ep.cancelled = [&app] { return app.closing(); };
                                     return ep;
                                 }(),
                                 [&app](std::string_view name, const nlohmann::json& payload) {
                                     (void)app.emit(name, payload);
                                 }};
}

services::AuthServices auth_services(shell::AppHandle& app) {
    // Returned by value, so the managed instance is copied and stays with the handle.
    if (auto* injected = app.try_state<services::AuthServices>()) return *injected;
    return services::default_auth_services();
}

// Keeps the kind, so the caller can tell a missing sign-in from a network failure. Text is carried
// over for the kinds that have a variable message; the sign-in, expiry and timeout kinds drop it,
// and a rate limit passes its seconds instead.
AppError to_app_error(const GistError& e) {
    switch (e.kind) {
        case GistError::Kind::Io:
            return AppError::io_text(e.text);
        case GistError::Kind::GitHubApi:
            return AppError::github_api(e.text);
        case GistError::Kind::AuthRequired:
            return AppError::auth_required();
        case GistError::Kind::TokenExpired:
            return AppError::token_expired();
        case GistError::Kind::DeviceFlowTimeout:
            return AppError::device_flow_timeout();
        case GistError::Kind::RateLimited:
            return AppError::rate_limited(e.seconds);
        case GistError::Kind::Network:
            return AppError::network(e.text);
        case GistError::Kind::Keychain:
            return AppError::keychain(e.text);
        case GistError::Kind::Message:
            return AppError::message(e.text);
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so compilers
    // that warn about unhandled enumerators can point at a kind added later.
    return AppError::message(e.text);
}

void register_gist_commands(CommandTable& table) {
    // The commands that change the cache share one lane: a command that would wait for a
    // running synchronisation waits in the queue, not on a worker. Reading the cache and
    // signing in stay free of it.
    table.add<>("gist_auth_status", Runs::Task, {}, [](Ctx& ctx) -> AppResult<json> {
        // The status is converted directly, with no error branch: being signed out has to be
        // expressed in the answer, not as a failed command.
        return json(services::gist_auth_status(gist_context(ctx.app, ctx.state)));
    });
    // The sign-in waits for the user for minutes: on a thread of its own, not a worker.
    table.add_own_thread<>("gist_sign_in", {}, [](Ctx& ctx) -> AppResult<json> {
        return answer_json(services::github_device_sign_in(gist_context(ctx.app, ctx.state),
                                                           auth_services(ctx.app)));
    });
    table.add<>("gist_sign_out", Runs::Task, {}, [](Ctx& ctx) -> AppResult<json> {
        return answer_null(
            services::gist_sign_out(gist_context(ctx.app, ctx.state), auth_services(ctx.app)));
    });
    table.add<>("gist_list", Runs::Task, {}, [](Ctx& ctx) -> AppResult<json> {
        return json(services::gist_list(gist_context(ctx.app, ctx.state)));
    });
    // The argument names pair by position with the template types and the handler's parameters.
    // Both are strings here, so swapping the two names would still compile and look up the wrong
    // file.
    table.add<std::string, std::string>(
        "gist_read_file", Runs::Task, {"gistId", "filename"},
        [](Ctx& ctx, std::string id, std::string filename) -> AppResult<json> {
            auto r = services::gist_read_file(gist_context(ctx.app, ctx.state), id, filename);
            if (!r) return fail(to_app_error(r.error()));
            return json(std::move(r).value());
        });
    table.add_task<std::string, std::string, std::string>(
        "gist_write_file", Lane::Gist, {"gistId", "filename", "content"},
        [](Ctx& ctx, std::string id, std::string filename, std::string content) {
            return answer_null(
                services::gist_write_file(gist_context(ctx.app, ctx.state), id, filename, content));
        });
    // The JSON name "public" is a C++ keyword, hence the differing parameter name; the pairing
    // goes by position, not by name.
    table.add_task<std::string, bool, std::string, std::string>(
        "gist_create", Lane::Gist, {"description", "public", "filename", "content"},
        [](Ctx& ctx, std::string description, bool is_public, std::string filename,
           std::string content) {
            return answer_json(services::gist_create(gist_context(ctx.app, ctx.state), description,
                                                     is_public, filename, content));
        });
    table.add_task<std::string>(
        "gist_delete", Lane::Gist, {"gistId"}, [](Ctx& ctx, std::string id) {
            return answer_null(services::gist_delete(gist_context(ctx.app, ctx.state), id));
        });
    table.add_task<>("gist_sync", Lane::Gist, {}, [](Ctx& ctx) -> AppResult<json> {
        auto r = services::run_sync(gist_context(ctx.app, ctx.state));
        // Conflicts belong to a successful answer: only an error from run_sync fails the command.
        // The caller settles them afterwards with gist_resolve_conflict, one gist id per call.
        if (!r) return fail(to_app_error(r.error()));
        return json(services::conflicts_json(*r));
    });
    table.add_task<std::string, bool>("gist_resolve_conflict", Lane::Gist, {"gistId", "keepLocal"},
                                      [](Ctx& ctx, std::string id, bool keep_local) {
                                          return answer_null(services::resolve_conflict(
                                              gist_context(ctx.app, ctx.state), id, keep_local));
                                      });
}

}  // namespace quillet::app::commands
