// GitHub sign-in with the OAuth device flow, sign-out, the sign-in state and the start-up
// load of the stored token.
//
// The flow's clock is injectable (tests run the poll schedule instantly); the token store
// is opened through `open_entry` (a fake in tests). Thread-safe; a sign-in waits in its
// clock's sleep and holds no lock meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/gist/gist_context.h"
#include "services/gist/gist_error.h"
#include "services/state/token_store.h"

namespace quillet::services {

class AuthClock {
  public:
    virtual ~AuthClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Waits `duration`, or less once `cancelled` (may be empty) answers true.
    virtual void sleep(std::chrono::seconds duration, const std::function<bool()>& cancelled) = 0;
};

// The monotonic clock and a real sleep.
AuthClock& system_auth_clock();

struct AuthServices {
    AuthClock& clock;
    std::function<Result<std::unique_ptr<TokenStore>, StoreError>()> open_entry;
};

// The credential-store service: the application identifier. Under automation
// (QUILLET_AUTOMATION=1) the end-to-end tests may name another with QUILLET_KEYRING_SERVICE.
std::string keyring_service();

// The real services: the system clock and the kernel-keyring entry of the program.
AuthServices default_auth_services();

inline constexpr std::chrono::seconds kSlowDownStep{5};

// {"signedIn", "username"} in this order.
nlohmann::ordered_json auth_status_json(bool signed_in, const std::optional<std::string>& user);

nlohmann::ordered_json gist_auth_status(const GistContext& ctx);

// The whole device flow; answers the AuthStatus of the new sign-in. Starting one replaces a
// sign-in still running: that one ends with a Network error and stores nothing.
GistResult<nlohmann::ordered_json> github_device_sign_in(const GistContext& ctx,
                                                         const AuthServices& services);

GistStatus gist_sign_out(const GistContext& ctx, const AuthServices& services);

// Start-up: puts the stored token into the state when there is one. Never fails.
void load_stored_token(const GistContext& ctx, const AuthServices& services);

// `base` plus `seconds`, saturating at the clock's end.
std::chrono::steady_clock::time_point saturating_add(std::chrono::steady_clock::time_point base,
                                                     std::uint64_t seconds);

}  // namespace quillet::services
