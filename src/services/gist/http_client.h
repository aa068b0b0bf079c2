// One HTTP request over libcurl: one easy handle per request, HTTP/1.1, TLS 1.2 or newer
// with certificates verified, no redirects, a total time limit, the user agent "Quillet".
// Plain http is used only when the caller's URL says so (the endpoints allow it for
// loopback only). Nothing is retried and nothing is logged (headers carry the token).
//
// Thread-safe: every call uses its own handle.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace quillet::services {

struct HttpRequest {
    std::string method;  // "GET", "POST", "PATCH", "DELETE"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{30000};
    // Polled while the request runs; true aborts it (the program is closing).
    std::function<bool()> cancelled;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// The answer, or the transport failure's text (name resolution, connection, TLS, the time
// limit, a header value with control characters).
Result<HttpResponse, std::string> http_send(const HttpRequest& request);

// True when the value may go into a header: no control characters at all.
bool is_header_safe(std::string_view value);

// Percent-encodes every byte outside [A-Za-z0-9_~-] ("." included).
std::string percent_encode(std::string_view text);

// application/x-www-form-urlencoded body of the pairs, in order.
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace quillet::services
