// Where the gist code talks to: GitHub's API and web hosts and the program's OAuth client id.
//
// The hosts can be overridden with QUILLET_GITHUB_API_URL and QUILLET_GITHUB_WEB_URL for
// tests, but only with loopback addresses (127.0.0.0/8, ::1, localhost); plain http is
// accepted only there. Any other value is ignored with a warning. Read anew on each call;
// thread-safe as long as nobody changes the environment meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::services {

inline constexpr const char* kGitHubApiUrl = "https://api.github.com";
inline constexpr const char* kGitHubWebUrl = "https://github.com";

// The OAuth client id of the program's GitHub registration (public; there is no secret).
// Set at build time with -DQUILLET_GITHUB_CLIENT_ID=...; see README.
const char* github_client_id();

struct GitHubEndpoints {
    std::string api;  // base URL without a trailing "/"
    std::string web;
    std::chrono::milliseconds timeout{30000};  // per request, start to last body byte
    // True once the program is closing: requests and waits end early.
    std::function<bool()> cancelled;
};

// The endpoints from the environment (see above), else GitHub's own.
GitHubEndpoints github_endpoints();

// The override `value` made into a base URL when it names a loopback host, else nullopt.
std::optional<std::string> loopback_base_url(std::string_view value);

}  // namespace quillet::services
