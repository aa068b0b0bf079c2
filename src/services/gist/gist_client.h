// The GitHub REST client of the gist code: the status mapping, the request shapes and the
// records read from the answers. One HTTP request per call; nothing is retried.
//
// Thread-safe: a GistClient holds only its endpoints and token.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "services/gist/gist_error.h"
#include "services/gist/github_config.h"
#include "services/gist/github_records.h"
#include "services/gist/http_client.h"

namespace quillet::services {

// Success for 200..299, else the error of the status table.
GistStatus map_github_status(long status, const std::string& body);

// The token, or AuthRequired. Holds the lock only for the copy.
GistResult<std::string> require_token(const Guarded<std::optional<std::string>>& token);

// "Bearer <token>"; Network when the token holds control characters.
GistResult<std::string> authorization_value(const std::string& token);

// A request to one of the endpoints, with their time limit and cancel test.
HttpRequest github_request(const GitHubEndpoints& ep, std::string method, std::string url);

class GistClient {
  public:
    GistClient(GitHubEndpoints endpoints, std::string token)
        : m_endpoints(std::move(endpoints)), m_token(std::move(token)) {}

    GistResult<std::vector<GitHubGistSummary>> list_gists_page(std::uint32_t page) const;
    GistResult<GitHubGistFull> get_gist(const std::string& id) const;
    GistResult<GitHubGistFull> create_gist(const std::string& description, bool is_public,
                                           const std::string& filename,
                                           const std::string& content) const;
    // `files`: file name to content, or nullopt to delete the file.
    GistResult<GitHubGistFull> update_gist(
        const std::string& id, const std::optional<std::string>& description,
        const std::map<std::string, std::optional<std::string>>& files) const;
    GistStatus delete_gist(const std::string& id) const;

    const GitHubEndpoints& endpoints() const { return m_endpoints; }

  private:
    GistResult<HttpResponse> send(const std::string& method, const std::string& target,
                                  std::string body) const;
    GistResult<GitHubGistFull> send_for_gist(const std::string& method, const std::string& target,
                                             std::string body) const;

    GitHubEndpoints m_endpoints;
    std::string m_token;
};

// The compact JSON bodies, members in ascending order of their names.
std::string create_body(const std::string& description, bool is_public, const std::string& filename,
                        const std::string& content);
std::string update_body(const std::optional<std::string>& description,
                        const std::map<std::string, std::optional<std::string>>& files);

}  // namespace quillet::services
