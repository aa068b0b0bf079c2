/*
 * Turns a GistError into the text for the user: the kind picks a fixed sentence or a prefix for
 * the carried text. Only RateLimited reads `seconds`, so rate_limited(60) ends in "retry after 60
 * seconds".
 */
#include "services/gist/gist_error.h"

namespace quillet::services {

std::string GistError::display() const {
    switch (kind) {
        case Kind::Io:
            return text;
        case Kind::GitHubApi:
            return "GitHub API error: " + text;
        case Kind::AuthRequired:
            return "GitHub authentication required";
        case Kind::TokenExpired:
            return "GitHub token expired \u2014 please sign in again";
        case Kind::DeviceFlowTimeout:
            return "Device flow timed out \u2014 authorization was not completed";
        case Kind::RateLimited:
            return "Rate limited \u2014 retry after " + std::to_string(seconds) + " seconds";
        case Kind::Network:
            return "Network error: " + text;
        case Kind::Keychain:
            return "Keychain error: " + text;
        case Kind::Message:
            return text;
    }
    // Reached only if `kind` holds a value outside the enumeration.
    return text;
}

}  // namespace quillet::services
