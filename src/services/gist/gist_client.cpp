/*
 * Talks to GitHub's gist endpoints: it builds the path and JSON body, sends one request and turns
 * the answer into records or a GistError. Every call of the class goes through send(), which adds
 * the token and reports only failures to get an answer. An HTTP error status comes back from it as
 * an ordinary response, so its callers run map_github_status() before they trust the body. Calls
 * that expect one full gist share send_for_gist(), which does both steps and the parsing.
 */
#include "services/gist/gist_client.h"

#include <nlohmann/json.hpp>

namespace quillet::services {
namespace {

// Indent -1 puts everything on one line. The replace handler writes U+FFFD for bytes that are not
// valid UTF-8, where the default handler would throw.
std::string compact(const nlohmann::json& v) {
    // nlohmann::json keeps object members sorted by name.
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string gist_path(const std::string& id) {
    return "/gists/" + percent_encode(id);
}

}  // namespace

GistStatus map_github_status(long status, const std::string& body) {
    if (status >= 200 && status <= 299) return ok_unit;
    if (status == 401) return gist_fail(GistError::token_expired());
    if (status == 403) {
        // A 403 can mean missing rights or an exhausted quota, and only the body tells them apart
        // here. The search is case-sensitive, and the 60 seconds are a fixed wait, not a value
        // read from the answer.
        if (body.find("rate limit") != std::string::npos)
            return gist_fail(GistError::rate_limited(60));
        return gist_fail(GistError::github_api("Forbidden: " + body));
    }
    if (status == 404) return gist_fail(GistError::github_api("Not found"));
    // Takes every status not handled above, redirects included: 500 with body "oops" gives "HTTP
    // 500: oops".
    return gist_fail(GistError::github_api("HTTP " + std::to_string(status) + ": " + body));
}

GistResult<std::string> require_token(const Guarded<std::optional<std::string>>& token) {
    auto copy = token.get();
    if (!copy) return gist_fail(GistError::auth_required());
    return std::move(*copy);
}

GistResult<std::string> authorization_value(const std::string& token) {
    // A line break in the token would end the header and start another one. The error text leaves
    // the token out, so it cannot reach a log or the page.
    if (!is_header_safe(token))
        return gist_fail(GistError::network("the access token contains control characters"));
    return "Bearer " + token;
}

std::string create_body(const std::string& description, bool is_public, const std::string& filename,
                        const std::string& content) {
    // The double braces matter: nlohmann::json reads a list of pairs that start with a string as
    // an object, but a lone pair of strings as an array. The result has the form
    // {"description":"d","files":{"a.md":{"content":"x"}},"public":true}.
    nlohmann::json body = {{"description", description},
                           {"files", {{filename, {{"content", content}}}}},
                           {"public", is_public}};
    return compact(body);
}

std::string update_body(const std::optional<std::string>& description,
                        const std::map<std::string, std::optional<std::string>>& files) {
    nlohmann::json members = nlohmann::json::object();
    for (const auto& [name, content] : files) {
        // A null member asks GitHub to delete that file, while a file not named at all stays as it
        // is: {"files":{"a.md":{"content":"x"},"b.md":null}} rewrites one and removes the other.
        if (content)
            members[name] = {{"content", *content}};
        else
            members[name] = nullptr;
    }
    nlohmann::json body = nlohmann::json::object();
    // Without a value the member is left out, and GitHub keeps the old description; an empty
    // string is still sent.
    if (description) body["description"] = *description;
    body["files"] = std::move(members);
    return compact(body);
}

HttpRequest github_request(const GitHubEndpoints& ep, std::string method, std::string url) {
    HttpRequest req;
    req.method = std::move(method);
    req.url = std::move(url);
    req.timeout = ep.timeout;
    req.cancelled = ep.cancelled;
    return req;
}

GistResult<HttpResponse> GistClient::send(const std::string& method, const std::string& target,
                                          std::string body) const {
    auto auth = authorization_value(m_token);
    if (!auth) return gist_fail(auth.error());
    HttpRequest req = github_request(m_endpoints, method, m_endpoints.api + target);
    req.headers = {{"Authorization", *auth}, {"Accept", "application/json"}};
    // An empty string stands for no body, as GET and DELETE pass it. The JSON builders return at
    // least a pair of braces, so their bodies are always sent.
    if (!body.empty()) {
        req.headers.emplace_back("Content-Type", "application/json");
        req.body = std::move(body);
    }
    auto r = http_send(req);
    if (!r) return gist_fail(GistError::network(r.error()));
    return std::move(r).value();
}

GistResult<GitHubGistFull> GistClient::send_for_gist(const std::string& method,
                                                     const std::string& target,
                                                     std::string body) const {
    auto r = send(method, target, std::move(body));
    if (!r) return gist_fail(r.error());
    if (auto st = map_github_status(r->status, r->body); !st) return gist_fail(st.error());
    auto gist = parse_gist_full(r->body);
    // The parser's text travels as kind Message, which display() shows without a prefix.
    if (!gist) return gist_fail(GistError::message(gist.error()));
    return std::move(gist).value();
}

GistResult<std::vector<GitHubGistSummary>> GistClient::list_gists_page(std::uint32_t page) const {
    // One answer holds at most 100 gists; the caller has to ask for further pages itself.
    auto r = send("GET", "/gists?per_page=100&page=" + std::to_string(page), {});
    if (!r) return gist_fail(r.error());
    if (auto st = map_github_status(r->status, r->body); !st) return gist_fail(st.error());
    auto list = parse_gist_list(r->body);
    if (!list) return gist_fail(GistError::message(list.error()));
    return std::move(list).value();
}

GistResult<GitHubGistFull> GistClient::get_gist(const std::string& id) const {
    return send_for_gist("GET", gist_path(id), {});
}

GistResult<GitHubGistFull> GistClient::create_gist(const std::string& description, bool is_public,
                                                   const std::string& filename,
                                                   const std::string& content) const {
    return send_for_gist("POST", "/gists", create_body(description, is_public, filename, content));
}

GistResult<GitHubGistFull> GistClient::update_gist(
    const std::string& id, const std::optional<std::string>& description,
    const std::map<std::string, std::optional<std::string>>& files) const {
    return send_for_gist("PATCH", gist_path(id), update_body(description, files));
}

GistStatus GistClient::delete_gist(const std::string& id) const {
    auto r = send("DELETE", gist_path(id), {});
    if (!r) return gist_fail(r.error());
    // GitHub answers a deletion with 204 and no body, so only the status is checked and
    // send_for_gist(), which would try to parse a gist, is not used.
    return map_github_status(r->status, r->body);
}

}  // namespace quillet::services
