// GistError: the failure of a gist service. The command layer turns it into the AppError of
// the same kind (same carried text), so services stay free of the app layer.
//
// Plain value type; thread-compatible.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace quillet::services {

struct GistError {
    enum class Kind {
        Io,                 // text: the operating system's text
        GitHubApi,          // text: the detail after "GitHub API error: "
        AuthRequired,       //
        TokenExpired,       //
        DeviceFlowTimeout,  //
        RateLimited,        // seconds
        Network,            // text: the HTTP client's text
        Keychain,           // text: the credential store's text
        Message,            // text: the whole message
    };

    Kind kind = Kind::Message;
    std::string text;
    std::uint64_t seconds = 0;

    static GistError io(std::string t) { return {Kind::Io, std::move(t), 0}; }
    static GistError github_api(std::string t) { return {Kind::GitHubApi, std::move(t), 0}; }
    static GistError auth_required() { return {Kind::AuthRequired, {}, 0}; }
    static GistError token_expired() { return {Kind::TokenExpired, {}, 0}; }
    static GistError device_flow_timeout() { return {Kind::DeviceFlowTimeout, {}, 0}; }
    static GistError rate_limited(std::uint64_t s) { return {Kind::RateLimited, {}, s}; }
    static GistError network(std::string t) { return {Kind::Network, std::move(t), 0}; }
    static GistError keychain(std::string t) { return {Kind::Keychain, std::move(t), 0}; }
    static GistError message(std::string t) { return {Kind::Message, std::move(t), 0}; }

    // The same text the page receives for the matching AppError.
    std::string display() const;

    bool operator==(const GistError&) const = default;
};

template <class T>
using GistResult = Result<T, GistError>;
using GistStatus = Status<GistError>;

inline Err<GistError> gist_fail(GistError e) {
    return Err<GistError>{std::move(e)};
}

}  // namespace quillet::services
