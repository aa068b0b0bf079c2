// The REST client: status mapping, request shapes, strict records, faults, TLS.
#include "services/gist/gist_client.h"
#include "gist_fixture.h"
#include "services/gist/github_records.h"

namespace quillet::testing {
namespace {

using services::GistClient;
using services::GistError;

// The whole 2xx range counts as success, even 299, while 100 and 302 are errors just like 500. The
// messages for 401 and 404 drop the body; those for 422 and 500 quote it, so the user sees what
// GitHub said.
TEST(GitHubStatus, MapsEveryRowOfTheTable) {
    struct Case {
        long status;
        std::string body;
        std::string text;  // "" = success
    };
    // The three 403 rows differ in the body alone. "API rate limit exceeded" means rate limiting,
    // while "Rate Limit" by itself stays a plain Forbidden, and an empty body still leaves the
    // colon and space.
    const Case cases[] = {
        {200, "x", ""},
        {204, "", ""},
        {299, "", ""},
        {401, "Bad credentials", "GitHub token expired \u2014 please sign in again"},
        {403, "API rate limit exceeded", "Rate limited \u2014 retry after 60 seconds"},
        {403, "Rate Limit", "GitHub API error: Forbidden: Rate Limit"},
        {403, "", "GitHub API error: Forbidden: "},
        {404, "{\"message\":\"Not Found\"}", "GitHub API error: Not found"},
        {422, "{\"message\":\"Validation Failed\"}",
         "GitHub API error: HTTP 422: {\"message\":\"Validation Failed\"}"},
        {500, "oops", "GitHub API error: HTTP 500: oops"},
        {302, "", "GitHub API error: HTTP 302: "},
        {100, "", "GitHub API error: HTTP 100: "},
    };
    for (const auto& c : cases) {
        auto r = services::map_github_status(c.status, c.body);
        EXPECT_EQ(r.ok() ? std::string() : r.error().display(), c.text) << c.status;
    }
}

// Strictness concerns the known fields. The good text carries the unknown keys `x` and `extra` and
// still parses, but a repeated, missing or wrongly typed known field is refused.
TEST(GitHubRecords, StrictReading) {
    const std::string good =
        R"({"id":"g","description":null,"public":true,"created_at":"c","updated_at":"u",)"
        R"("files":{"a.md":{"filename":"a.md","size":3,"content":"abc","truncated":false,"raw_url":null,"x":1}},"extra":[1]})";
    auto g = services::parse_gist_full(good);
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_FALSE(g->description);
    EXPECT_EQ(g->files.at("a.md").content, "abc");

    struct Case {
        std::string text;
        std::string error_part;
    };
    // Each row has one fault, so the expected error has a single cause. A size must be a whole
    // number from zero up, which is why -1 and 1.5 get the same message.
    const Case bad[] = {
        {R"({"id":"g","id":"h","public":true,"created_at":"c","updated_at":"u","files":{}})",
         "duplicate field `id`"},
        {R"({"id":"g","public":true,"created_at":"c","updated_at":"u","files":{}} x)",
         "parse error"},
        {R"({"public":true,"created_at":"c","updated_at":"u","files":{}})", "missing field `id`"},
        {R"({"id":"g","public":true,"created_at":"c","updated_at":"u","files":{"a":{"filename":"a","size":-1}}})",
         "expected u64"},
        {R"({"id":"g","public":true,"created_at":"c","updated_at":"u","files":{"a":{"filename":"a","size":1.5}}})",
         "expected u64"},
        {R"("text")", "expected struct GitHubGistFull"},
        {R"({"id":"g","public":"yes","created_at":"c","updated_at":"u","files":{}})",
         "expected a boolean"},
    };
    for (const auto& c : bad) {
        auto r = services::parse_gist_full(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
    auto list = services::parse_gist_list("[1]");
    ASSERT_FALSE(list.ok());
    EXPECT_NE(list.error().find("expected struct GitHubGistSummary"), std::string::npos);
    // 2^64 - 1 is still a size.
    auto big = services::parse_gist_full(
        R"({"id":"g","public":true,"created_at":"c","updated_at":"u","files":{"a":{"filename":"a","size":18446744073709551615}}})");
    // This gist also lacks description, content, truncated and raw_url, so its success shows that
    // those fields may be absent.
    ASSERT_TRUE(big.ok()) << big.error();
    // Compared as an unsigned 64-bit integer; a detour through double would round the value up to
    // 2^64.
    EXPECT_EQ(big->files.at("a").size, 18446744073709551615ull);
}

// Times become milliseconds since 1970 in UTC, so 12:00 at +02:00 equals 10:00Z. Digits past the
// third decimal are cut, not rounded: .9999 gives 999. Times before 1970 are negative. Unreadable
// text and impossible dates such as 30 February give 0.0, the same value as the epoch itself.
TEST(GitHubRecords, Rfc3339Millis) {
    const std::pair<std::string, double> cases[] = {
        {"1970-01-01T00:00:00Z", 0.0},
        {"2024-05-01T10:00:00Z", 1714557600000.0},
        {"2024-05-01T12:00:00+02:00", 1714557600000.0},
        {"2024-05-01T10:00:00.9999Z", 1714557600999.0},
        {"1969-12-31T23:59:59.5Z", -500.0},
        {"2024-02-30T10:00:00Z", 0.0},
        {"2024-05-01 10:00:00", 0.0},
        {"yesterday", 0.0},
        {"", 0.0},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(services::rfc3339_millis(text), ms) << text;
}

TEST(GitHubConfig, OverridesOnlyForLoopback) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.9.9.9:1/", "http://127.9.9.9:1"},
        {"https://localhost:9", "https://localhost:9"},
        {"http://[::1]:80", "http://[::1]:80"},
        {"http://example.com", std::nullopt},
        {"http://128.0.0.1", std::nullopt},
        {"http://127.0.0.1.example.com", std::nullopt},
        {"http://evil.com@127.0.0.1", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"127.0.0.1:80", std::nullopt},
    };
    for (const auto& [value, want] : cases)
        EXPECT_EQ(services::loopback_base_url(value), want) << value;
    ScopedEnv api("QUILLET_GITHUB_API_URL", "https://elsewhere.example");
    ScopedEnv web("QUILLET_GITHUB_WEB_URL", std::nullopt);
    auto ep = services::github_endpoints();
    EXPECT_EQ(ep.api, "https://api.github.com");
    EXPECT_EQ(ep.web, "https://github.com");
    EXPECT_EQ(std::string(services::github_client_id()).size(), 20u);
}

class GistClientTest : public GistTest {
  protected:
    // The fixture has pointed the endpoint variables at the fake server, so the endpoints read
    // here lead to it. The short timeout keeps a hanging answer from holding up the run. An empty
    // token stands for the fake's own valid one.
    GistClient client(std::string token = {}) {
        auto ep = services::github_endpoints();
        ep.timeout = std::chrono::milliseconds(1500);
        return GistClient(ep, token.empty() ? fake.token : token);
    }
};

TEST_F(GistClientTest, RequestShapes) {
    auto id = fake.add_gist("d", {{"a.md", "A"}});
    auto c = client();
    ASSERT_TRUE(c.list_gists_page(1).ok());
    ASSERT_TRUE(c.get_gist(id).ok());
    ASSERT_TRUE(c.create_gist("", true, "n\u00e9w.md", "line\n\"q\"").ok());
    // A missing description and a null file differ in the body: the first leaves the key out, the
    // second writes null, which tells GitHub to delete that file. The files come out sorted by
    // name, a.md before b.md, although they are given the other way round.
    ASSERT_TRUE(c.update_gist(id, std::nullopt, {{"b.md", "B"}, {"a.md", std::nullopt}}).ok());
    ASSERT_TRUE(c.update_gist(id, "desc", {}).ok());
    ASSERT_TRUE(c.delete_gist(id).ok());

    struct Want {
        std::string method, target, body;
    };
    const Want want[] = {
        {"GET", "/gists?per_page=100&page=1", ""},
        {"GET", "/gists/" + id, ""},
        {"POST", "/gists",
         R"({"description":"","files":{"n)"
         "\u00e9"
         R"(w.md":{"content":"line\n\"q\""}},"public":true})"},
        {"PATCH", "/gists/" + id, R"({"files":{"a.md":null,"b.md":{"content":"B"}}})"},
        {"PATCH", "/gists/" + id, R"({"description":"desc","files":{}})"},
        {"DELETE", "/gists/" + id, ""},
    };
    auto log = fake.requests();
    ASSERT_EQ(log.size(), std::size(want));
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].method, want[i].method);
        EXPECT_EQ(log[i].target, want[i].target);
        EXPECT_EQ(log[i].body, want[i].body);
        EXPECT_EQ(log[i].headers["Authorization"], "Bearer " + fake.token);
        EXPECT_EQ(log[i].headers["Accept"], "application/json");
        EXPECT_EQ(log[i].headers["User-Agent"], "Quillet");
        // Counted before the header is read with [], which would add an empty entry for a missing
        // key. Requests without a body must not carry a content type.
        EXPECT_EQ(log[i].headers.count("Content-Type"), want[i].body.empty() ? 0u : 1u);
        if (!want[i].body.empty()) {
            EXPECT_EQ(log[i].headers["Content-Type"], "application/json");
        }
    }
}

TEST_F(GistClientTest, IdsAreOneEscapedSegmentAndTokensCannotInjectHeaders) {
    auto c = client();
    (void)c.get_gist("..");
    (void)c.get_gist("a/b?c=d#e");
    (void)c.delete_gist("x y.z");
    // Unescaped, the slash, question mark and hash would change which resource is addressed, and a
    // segment of two dots could be resolved away. That is why dots become %2E as well.
    auto log = fake.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].target, "/gists/%2E%2E");
    EXPECT_EQ(log[1].target, "/gists/a%2Fb%3Fc%3Dd%23e");
    EXPECT_EQ(log[2].target, "/gists/x%20y%2Ez");

    fake.clear_requests();
    // A line break in the token would end the Authorization header and start another. The call
    // fails before anything is sent, and a tab is turned down in the same way.
    for (const char* token : {"abc\r\nX-Evil: 1", "abc\ndef", "a\tb"}) {
        auto r = client(token).list_gists_page(1);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, GistError::Kind::Network);
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(GistClientTest, EveryScriptedFaultHasItsError) {
    struct Case {
        Fault fault;
        std::string text_prefix;
    };
    const Case cases[] = {
        {Fault::status_code(401, "{}"), "GitHub token expired \u2014 please sign in again"},
        {Fault::status_code(403, "API rate limit exceeded for user"),
         "Rate limited \u2014 retry after 60 seconds"},
        {Fault::status_code(403, "nope"), "GitHub API error: Forbidden: nope"},
        {Fault::status_code(404, "x"), "GitHub API error: Not found"},
        {Fault::status_code(422, "bad"), "GitHub API error: HTTP 422: bad"},
        {Fault::status_code(502, "gateway"), "GitHub API error: HTTP 502: gateway"},
        {Fault::hang(), "Network error: "},
        {Fault::close_mid_body(), "Network error: "},
        {Fault::garbage(), "parse error"},
    };
    // One client serves all the rounds, so a timeout or a cut connection must leave it usable for
    // the next call.
    auto c = client();
    for (const auto& k : cases) {
        for (const char* method : {"GET", "DELETE"}) {
            fake.fail_next(method, "*", k.fault);
            std::string text;
            if (std::string(method) == "GET") {
                auto r = c.list_gists_page(1);
                ASSERT_FALSE(r.ok());
                text = r.error().display();
            } else {
                auto r = c.delete_gist("some");
                if (k.fault.kind == Fault::Kind::Garbage ||
                    k.fault.kind == Fault::Kind::CloseMidBody) {
                    continue;  // a 2xx delete reads no body
                }
                ASSERT_FALSE(r.ok());
                text = r.error().display();
            }
            EXPECT_NE(text.find(k.text_prefix), std::string::npos) << method << ": " << text;
        }
    }
}

TEST_F(GistClientTest, RefusesASelfSignedCertificate) {
    FakeGitHub tls(true);
    auto ep = services::github_endpoints();
    ep.api = tls.base_url();
    auto r = GistClient(ep, tls.token).list_gists_page(1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, GistError::Kind::Network);
    // A refused connection would also be a network error, so the text has to mention the
    // certificate.
    EXPECT_NE(r.error().text.find("certificate"), std::string::npos) << r.error().text;
    // The handshake failed before any request reached the server.
    EXPECT_TRUE(tls.requests().empty());
}

}  // namespace
}  // namespace quillet::testing
