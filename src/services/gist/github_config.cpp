/*
 * Chooses the GitHub base URLs and the client id. Each URL variable goes through base_from_env to
 * loopback_base_url, and a missing, empty or refused value falls back to GitHub's own host.
 */
#include "services/gist/github_config.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "common/log.h"
#include "common/url.h"

#ifndef QUILLET_GITHUB_CLIENT_ID
#define QUILLET_GITHUB_CLIENT_ID "Ov23liQuilletDesktop"
#endif

namespace quillet::services {
namespace {

bool is_loopback_host(std::string host) {
    if (host == "localhost") return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::string base_from_env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    if (auto base = loopback_base_url(value)) return *base;
    QLOG_WARN("quillet::services::github", "Ignoring {}: only loopback addresses are allowed",
              name);
    return fallback;
}

}  // namespace

const char* github_client_id() {
    return QUILLET_GITHUB_CLIENT_ID;
}

std::optional<std::string> loopback_base_url(std::string_view value) {
    auto parsed = url::parse(value);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
    // The reader validates the host; anything beyond scheme, host and port is refused.
    std::string_view rest = value.substr(value.find("//") + 2);
    if (rest.find_first_of("@?#") != std::string_view::npos) return std::nullopt;
    if (!is_loopback_host(parsed->host)) return std::nullopt;
    // Callers append paths that begin with a slash, such as "/user", so a kept trailing slash
    // would be doubled.
    std::string base(value);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

GitHubEndpoints github_endpoints() {
    GitHubEndpoints e;
    e.api = base_from_env("QUILLET_GITHUB_API_URL", kGitHubApiUrl);
    e.web = base_from_env("QUILLET_GITHUB_WEB_URL", kGitHubWebUrl);
    return e;
}

}  // namespace quillet::services
