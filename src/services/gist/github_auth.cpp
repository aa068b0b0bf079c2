/*
 * Signs in to GitHub with the OAuth device flow and keeps the token in both the credential store
 * and the shared state. github_device_sign_in requests a code, announces it by event, polls until
 * the user has approved it, looks up the login, and then stores and publishes the result. Sign-ins
 * are numbered by one atomic counter, so starting a new one makes the older one stop at its next
 * check. Sign-out clears store and state, and load_stored_token brings the token back at start-up.
 * Clock and token store come in through AuthServices.
 */
#include "services/gist/github_auth.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

#include "common/json_record.h"
#include "common/log.h"
#include "services/gist/gist_client.h"
#include "services/state/app_data_dir.h"
#include "services/state/json_file.h"

namespace quillet::services {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Decode failures get a fixed text: the JSON reader's own would quote the answer, which
// can hold the token.
constexpr const char* kDecodeError = "error decoding response body";
// Bounds the poll interval, which is read as an unsigned 64-bit number, so that it fits the signed
// seconds count given to sleep and adding the slow-down step cannot wrap.
constexpr std::uint64_t kMaxWaitSeconds = 1000000000;  // far beyond any real answer
constexpr const char* kReplaced = "sign-in cancelled: a newer sign-in started";
constexpr const char* kClosing = "sign-in stopped: the program is closing";

// The number of the latest sign-in: an older one has been replaced and stops.
std::atomic<std::uint64_t>& latest_sign_in() {
    static std::atomic<std::uint64_t> latest{0};
    return latest;
}

// One sign-in's endpoints, whose requests and waits end once it is replaced or the
// program closes.
struct SignInRun {
    // The counter's value when this run started; the run is current as long as the two are equal.
    std::uint64_t number;
    GitHubEndpoints endpoints;

    bool replaced() const { return latest_sign_in().load() != number; }
    // True for a replaced run as well, because start_sign_in wraps `cancelled` to test both. A run
    // must therefore come from start_sign_in: calling an empty std::function throws.
    bool stopped() const { return endpoints.cancelled(); }
    // The error of a step cut short by `stopped`, else `e` itself.
    GistError stop_error(GistError e) const {
        // Tested first: stopped() also holds for a replaced run, which would otherwise be reported
        // as the program closing.
        if (replaced()) return GistError::network(kReplaced);
        if (stopped()) return GistError::network(kClosing);
        return e;
    }
};

// Taking the next number is itself what replaces the older run: when run 5 starts, run 4 finds 5
// in the counter and stops.
SignInRun start_sign_in(const GitHubEndpoints& ep) {
    SignInRun run{++latest_sign_in(), ep};
    const std::uint64_t number = run.number;
    auto closing = ep.cancelled;
    // Captures copies, because the callback travels with the returned run and its endpoints. It
    // calls the saved `closing`; going through run.endpoints.cancelled would call itself.
    run.endpoints.cancelled = [number, closing] {
        return latest_sign_in().load() != number || (closing && closing());
    };
    return run;
}

class SystemClock : public AuthClock {
  public:
    Clock::time_point now() override { return Clock::now(); }
    void sleep(std::chrono::seconds d, const std::function<bool()>& cancelled) override {
        // In slices, so that closing the program does not wait for a whole poll interval.
        const auto end = saturating_add(Clock::now(), static_cast<std::uint64_t>(d.count()));
        // `cancelled` is asked before each slice, so a 5 second wait notices it within about 100
        // ms.
        while (Clock::now() < end && !(cancelled && cancelled())) {
            auto left = end - Clock::now();
            std::this_thread::sleep_for(
                std::min<Clock::duration>(left, std::chrono::milliseconds(100)));
        }
    }
};

struct DeviceCode {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    // Both this and `interval` are in seconds, as GitHub sent them; poll_access_token bounds them
    // before use.
    std::uint64_t expires_in = 0;
    std::uint64_t interval = 0;
};

// All five members must be present with the right type, else the whole answer is refused;
// additional members are ignored.
std::optional<DeviceCode> parse_device_code(const std::string& text) {
    auto v = parse_strict(text);
    if (!v || !v->is_object()) return std::nullopt;
    DeviceCode out;
    for (const char* key : {"device_code", "user_code", "verification_uri"}) {
        auto it = v->find(key);
        if (it == v->end() || !it->is_string()) return std::nullopt;
        std::string s = it->get<std::string>();
        std::string_view k(key);
        (k == "device_code" ? out.device_code
         : k == "user_code" ? out.user_code
                            : out.verification_uri) = s;
    }
    for (const char* key : {"expires_in", "interval"}) {
        auto it = v->find(key);
        if (it == v->end()) return std::nullopt;
        auto n = record::read_u64(*it);
        if (!n) return std::nullopt;
        (std::string_view(key) == "expires_in" ? out.expires_in : out.interval) = *n;
    }
    return out;
}

// parse_poll sets exactly one of the two, and poll_access_token relies on it when it reads `error`
// without a test.
struct PollAnswer {
    std::optional<std::string> access_token;
    std::optional<std::string> error;
};

// The token is looked for first, so it wins if an answer holds both members.
std::optional<PollAnswer> parse_poll(const std::string& text) {
    auto v = parse_strict(text);
    if (!v || !v->is_object()) return std::nullopt;
    if (auto it = v->find("access_token"); it != v->end() && it->is_string())
        return PollAnswer{it->get<std::string>(), std::nullopt};
    if (auto it = v->find("error"); it != v->end() && it->is_string())
        return PollAnswer{std::nullopt, it->get<std::string>()};
    return std::nullopt;
}

// Fails only when no response arrived. A status such as 404 is returned as a normal response, so
// callers must check it themselves.
GistResult<HttpResponse> post_form(const GitHubEndpoints& ep, const std::string& path,
                                   const std::vector<std::pair<std::string, std::string>>& form) {
    HttpRequest req = github_request(ep, "POST", ep.web + path);
    req.headers = {{"Accept", "application/json"},
                   {"Content-Type", "application/x-www-form-urlencoded"}};
    req.body = form_body(form);
    auto r = http_send(req);
    if (!r) return gist_fail(GistError::network(r.error()));
    return std::move(r).value();
}

bool is_2xx(long status) {
    return status >= 200 && status <= 299;
}

// Status 401 is kept apart as token_expired; any other status outside 200 to 299 becomes a GitHub
// API error that quotes the body.
GistResult<std::string> fetch_github_user(const GitHubEndpoints& ep, const std::string& token) {
    auto auth = authorization_value(token);
    if (!auth) return gist_fail(auth.error());
    HttpRequest req = github_request(ep, "GET", ep.api + "/user");
    req.headers = {{"Authorization", *auth}, {"Accept", "application/json"}};
    auto r = http_send(req);
    if (!r) return gist_fail(GistError::network(r.error()));
    if (r->status == 401) return gist_fail(GistError::token_expired());
    if (!is_2xx(r->status))
        return gist_fail(GistError::github_api("Failed to fetch user: " + r->body));
    auto login = parse_github_user(r->body);
    if (!login) return gist_fail(GistError::network(kDecodeError));
    return std::move(login).value();
}

GistResult<std::string> poll_access_token(const SignInRun& run, const AuthServices& services,
                                          const DeviceCode& code) {
    // The code's lifetime is counted from here, just after it was received. With expires_in 900
    // and interval 5, polls go out after about 5, 10, 15 seconds and so on until 900 have passed.
    const Clock::time_point deadline = saturating_add(services.clock.now(), code.expires_in);
    std::uint64_t wait = std::min(code.interval, kMaxWaitSeconds);
    const std::vector<std::pair<std::string, std::string>> form = {
        {"client_id", github_client_id()},
        {"device_code", code.device_code},
        {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}};
    while (true) {
        if (services.clock.now() >= deadline) return gist_fail(GistError::device_flow_timeout());
        services.clock.sleep(std::chrono::seconds(static_cast<std::int64_t>(wait)),
                             run.endpoints.cancelled);
        // The sleep may have ended early, and without this test a stopped run would send one more
        // poll. The empty argument is not what the caller gets: stop_error answers with the reason
        // for the stop.
        if (run.stopped()) return gist_fail(run.stop_error({}));
        auto r = post_form(run.endpoints, "/login/oauth/access_token", form);
        // Cancelling a request makes it fail like any other, so stop_error puts the real reason in
        // place of the transport error.
        if (!r) return gist_fail(run.stop_error(r.error()));
        // The waiting states below arrive with a 2xx status and an `error` member, so another
        // status ends the sign-in.
        if (!is_2xx(r->status))
            return gist_fail(GistError::github_api("Token poll failed: " + r->body));
        auto answer = parse_poll(r->body);
        if (!answer) return gist_fail(GistError::network(kDecodeError));
        if (answer->access_token) {
            // The token is later sent in an Authorization header, so an empty one or one with
            // characters unfit for a header is refused, with the fixed text that does not quote
            // it.
            if (answer->access_token->empty() || !is_header_safe(*answer->access_token))
                return gist_fail(GistError::network(kDecodeError));
            return std::move(*answer->access_token);
        }
        const std::string& err = *answer->error;
        if (err == "authorization_pending") continue;
        if (err == "slow_down") {
            // The longer wait holds for all later polls: an interval of 5 becomes 10 after one
            // slow_down and 15 after two.
            wait =
                std::min(wait + static_cast<std::uint64_t>(kSlowDownStep.count()), kMaxWaitSeconds);
            continue;
        }
        // GitHub may notice the expiry before the local deadline does; both give the same error.
        if (err == "expired_token") return gist_fail(GistError::device_flow_timeout());
        if (err == "access_denied")
            return gist_fail(GistError::github_api("User denied authorization"));
        return gist_fail(GistError::github_api("Unexpected poll error: " + err));
    }
}

}  // namespace

// A static object, because AuthServices holds the clock by reference and needs it to outlive every
// sign-in.
AuthClock& system_auth_clock() {
    static SystemClock clock;
    return clock;
}

std::string keyring_service() {
    // End-to-end tests run the real program: they keep its entry apart from the user's.
    const char* automation = std::getenv("QUILLET_AUTOMATION");
    const char* service = std::getenv("QUILLET_KEYRING_SERVICE");
    // Both variables must be set, the first to exactly "1"; a service name alone has no effect.
    if (automation && std::string_view(automation) == "1" && service && *service) return service;
    return kAppIdentifier;
}

AuthServices default_auth_services() {
    return AuthServices{system_auth_clock(),
                        [] { return open_keyring_entry(keyring_service(), kTokenUser); }};
}

Clock::time_point saturating_add(Clock::time_point base, std::uint64_t seconds) {
    using Dur = Clock::duration;
    const auto room = Clock::time_point::max() - base;
    const auto room_seconds = std::chrono::duration_cast<std::chrono::seconds>(room).count();
    // The room is rounded down to whole seconds: with 10.7 seconds left, adding 9 is computed
    // while 10 or more gives the clock's end. Below that limit the casts further down cannot
    // overflow.
    if (room_seconds < 0 || seconds >= static_cast<std::uint64_t>(room_seconds))
        return Clock::time_point::max();
    return base + std::chrono::duration_cast<Dur>(
                      std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

nlohmann::ordered_json auth_status_json(bool signed_in, const std::optional<std::string>& user) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["signedIn"] = signed_in;
    // An unknown name is written as null, not left out, so both keys are present in every answer.
    o["username"] = user ? nlohmann::ordered_json(*user) : nlohmann::ordered_json(nullptr);
    return o;
}

// After load_stored_token has run this can answer signedIn true with a null username, since only
// the token is restored. The token itself is never part of the answer.
nlohmann::ordered_json gist_auth_status(const GistContext& ctx) {
    bool signed_in = ctx.token.with([](const auto& t) { return t.has_value(); });
    auto user = ctx.username.get();
    return auth_status_json(signed_in, user);
}

// Store and state are touched only after the token has passed the user lookup, so a failure before
// that leaves an earlier sign-in in place.
GistResult<nlohmann::ordered_json> github_device_sign_in(const GistContext& ctx,
                                                         const AuthServices& services) {
    // A new sign-in replaces any running one: that one stops at its next wait or request.
    const SignInRun run = start_sign_in(ctx.endpoints);
    auto r = post_form(run.endpoints, "/login/device/code",
                       {{"client_id", github_client_id()}, {"scope", "gist"}});
    if (!r) return gist_fail(run.stop_error(r.error()));
    if (!is_2xx(r->status))
        return gist_fail(GistError::github_api("Device code request failed: " + r->body));
    auto code = parse_device_code(r->body);
    if (!code) return gist_fail(GistError::network(kDecodeError));

    // The device code is left out: only the poll needs it, while the user types the user code.
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["userCode"] = code->user_code;
    payload["verificationUrl"] = code->verification_uri;
    payload["expiresIn"] = code->expires_in;
    // A replaced sign-in shows no code: the page shows the newer one's.
    if (run.stopped()) return gist_fail(run.stop_error({}));
    ctx.emit("gist:device-code", payload);

    auto token = poll_access_token(run, services, *code);
    if (!token) return gist_fail(token.error());
    auto login = fetch_github_user(run.endpoints, *token);
    if (!login) return gist_fail(run.stop_error(login.error()));
    // A replaced sign-in never stores its token over the newer one's.
    if (run.stopped()) return gist_fail(run.stop_error({}));

    // The store is written before the state, so a keychain failure ends the sign-in with the state
    // unchanged.
    auto entry = services.open_entry();
    if (!entry) return gist_fail(GistError::keychain(entry.error().text));
    if (auto stored = (*entry)->store(*token); !stored)
        return gist_fail(GistError::keychain(stored.error().text));

    // Set before the event goes out, so that a listener asking for the status sees the new
    // sign-in.
    ctx.token.set(*token);
    ctx.username.set(*login);
    auto status = auth_status_json(true, *login);
    ctx.emit("gist:auth-changed", status);
    return status;
}

GistStatus gist_sign_out(const GistContext& ctx, const AuthServices& services) {
    auto entry = services.open_entry();
    if (!entry) return gist_fail(GistError::keychain(entry.error().text));
    // A missing entry counts as removed, so signing out twice succeeds. Any other failure returns
    // before the state is cleared, which keeps the user signed in.
    if (auto removed = (*entry)->remove(); !removed && !removed.error().no_entry)
        return gist_fail(GistError::keychain(removed.error().text));
    ctx.token.set(std::nullopt);
    ctx.username.set(std::nullopt);
    ctx.emit("gist:auth-changed", auth_status_json(false, std::nullopt));
    return ok_unit;
}

// A store that cannot be opened or read, or a token unfit for a header, leaves the state as it was
// without a message. No event is sent.
void load_stored_token(const GistContext& ctx, const AuthServices& services) {
    auto entry = services.open_entry();
    if (!entry) return;
    auto token = (*entry)->read();
    if (!token || !is_header_safe(*token)) return;
    QLOG_INFO("quillet", "Found stored GitHub token");
    ctx.token.set(std::move(token).value());
}

}  // namespace quillet::services
