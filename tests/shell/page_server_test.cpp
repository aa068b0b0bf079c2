// Serving the page table: fallbacks, round trip through brotli, style nonce and policy.
#include "shell/page_server.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/base64.h"

namespace {

using quillet::shell::page_table;
using quillet::shell::PageTable;

// Binary mode matters because the bytes are compared with decompressed pages and hashed.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a source as a policy spells it: the base64 of the raw 32-byte digest, not of its hex
// text, with the single quotes included.
std::string hash_source(const std::string& bytes) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return "'sha256-" +
           quillet::base64::encode(std::string_view(reinterpret_cast<const char*>(d), sizeof d)) +
           "'";
}

const std::string kBase =
    "default-src 'self'; img-src 'self' asset: data: https:; script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:";

TEST(PageServer, ResolvesPathsThroughTheFallbackChain) {
    const PageTable& t = page_table();
    // A path is tried as it is, then with ".html", then as a folder with index.html, and at last
    // falls back to the entry file. So "/docs" gives "/docs.html" and "/guide" gives
    // "/guide/index.html". Matching is case-sensitive, which sends "/APP.JS" to the fallback.
    struct Case {
        const char* request;
        const char* served;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/app.js", "/app.js"},
        {"/docs", "/docs.html"},
        {"/guide", "/guide/index.html"},
        {"/guide/", "/guide/index.html"},
        {"/missing.js", "/index.html"},
        {"/assets/missing/deeper", "/index.html"},
        {"/APP.JS", "/index.html"},
    };
    for (const auto& c : cases) {
        const auto* f = quillet::shell::resolve_page(t, c.request);
        ASSERT_NE(f, nullptr) << c.request;
        EXPECT_EQ(f->path, c.served) << c.request;
    }
}

TEST(PageServer, EveryFileRoundTripsWithItsContentType) {
    const PageTable& t = page_table();
    // A file added to or removed from the page fixture changes this count and needs a matching
    // change in the types below.
    ASSERT_EQ(t.count, 6u);
    std::map<std::string, std::string> types = {
        {"/index.html", "text/html"},         {"/app.js", "text/javascript"},
        {"/docs.html", "text/html"},          {"/guide/index.html", "text/html"},
        {"/assets/font.woff2", "font/woff2"}, {"/assets/chunk-ABCDEFGH.js", "text/javascript"},
    };
    for (std::size_t i = 0; i < t.count; ++i) {
        const auto& f = t.files[i];
        auto bytes = quillet::shell::decompress_page(f);
        ASSERT_TRUE(bytes.ok()) << f.path;
        std::string on_disk = read_file(std::string(QUILLET_PAGE_FIXTURE) + std::string(f.path));
        EXPECT_EQ(bytes.value(), on_disk) << f.path;
        // A path missing from the map yields an empty type here, so an unexpected file fails the
        // comparison.
        EXPECT_EQ(f.content_type, types[std::string(f.path)]) << f.path;
        // The lookup must return the table's own entry, not an equal copy, hence the comparison of
        // addresses.
        EXPECT_EQ(t.find(f.path), &f);
    }
}

TEST(PageServer, DamagedBytesAreAnErrorNotACrash) {
    const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
    quillet::shell::PageFile f{"/x.js", "text/javascript", junk, sizeof junk, 100};
    EXPECT_FALSE(quillet::shell::decompress_page(f).ok());
}

TEST(PageServer, EntryFileGetsFreshStyleNonceAndPolicyWithScriptHashes) {
    const PageTable& t = page_table();
    std::string csp = quillet::shell::build_csp(kBase, t);

    // Two script files and the one inline script (the commented-out one does not count).
    std::string inline_script = "window.theme = \"dark\";";
    // A set, because the order of the hashes in the table isn't fixed by this test; the expected
    // directive below follows the table's order instead.
    std::set<std::string> expected = {
        hash_source(read_file(std::string(QUILLET_PAGE_FIXTURE) + "/app.js")),
        hash_source(read_file(std::string(QUILLET_PAGE_FIXTURE) + "/assets/chunk-ABCDEFGH.js")),
        hash_source(inline_script),
    };
    EXPECT_EQ(t.script_hash_count, 3u);
    std::string script_src = "script-src 'self'";
    for (std::size_t i = 0; i < t.script_hash_count; ++i) {
        // The table stores the hashes without quotes, and build_csp has to add them.
        std::string h = "'" + std::string(t.script_hashes[i]) + "'";
        EXPECT_TRUE(expected.count(h)) << h;
        script_src += " " + h;
    }
    // The semicolon makes the match cover the whole directive, so an extra source after the last
    // hash would fail.
    EXPECT_NE(csp.find(script_src + ";"), std::string::npos) << csp;

    // This nonce is above the largest signed 64-bit value, so it would come out negative if it
    // were printed as signed. The second call reaches the same entry file by its own name.
    auto a = quillet::shell::serve_page(t, "/", csp, 12345678901234567890ull);
    auto b = quillet::shell::serve_page(t, "/index.html", csp, 42);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.content_type, "text/html");
    EXPECT_NE(a.body.find("<style nonce=\"12345678901234567890\">"), std::string::npos);
    EXPECT_NE(b.body.find("<style nonce=\"42\">"), std::string::npos);
    // No placeholder may be left in the body, since a style element still carrying it would have
    // the wrong nonce.
    EXPECT_EQ(a.body.find(quillet::shell::kStyleNoncePlaceholder), std::string::npos);
    EXPECT_EQ(a.csp, csp);

    // The nonce stays out of the policy: a nonce source would switch off 'unsafe-inline'
    // for the inline styles the page's libraries create.
    EXPECT_EQ(csp.find("nonce-"), std::string::npos);
    EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline'; "), std::string::npos);
    EXPECT_NE(quillet::shell::fresh_nonce(), quillet::shell::fresh_nonce());
}

TEST(PageServer, OtherFilesCarryNoPolicy) {
    // A policy is passed in but must come back empty for a script file, whose body is also served
    // unchanged.
    auto r = quillet::shell::serve_page(page_table(), "/app.js", "default-src 'self'", 1);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.csp.empty());
    EXPECT_EQ(r.body, "export const answer = 42;\n");
}

TEST(PageServer, PolicyWithoutScriptSrcGetsOneFromDefaultSrc) {
    const std::string_view hashes[] = {"sha256-AAAA"};
    // A hand-made table with no files and one hash is enough, because build_csp takes only the
    // hashes from it.
    PageTable t{nullptr, 0, hashes, 1};
    // The new script-src copies the sources of default-src, here 'self' and data:, and adds the
    // hash, since a script-src replaces default-src for scripts rather than extending it.
    // Separators are also normalised to "; ".
    EXPECT_EQ(quillet::shell::build_csp("default-src 'self' data:;img-src *", t),
              "default-src 'self' data:; img-src *; script-src 'self' data: 'sha256-AAAA'");
    // With no default-src to copy from, the new directive starts from 'self'.
    EXPECT_EQ(quillet::shell::build_csp("img-src *", t),
              "img-src *; script-src 'self' 'sha256-AAAA'");
}

TEST(PageServer, EmptyTableAnswers404) {
    // With no files even the fallback to the entry file finds nothing, and this is what leads to
    // the 404.
    PageTable t{nullptr, 0, nullptr, 0};
    EXPECT_EQ(quillet::shell::serve_page(t, "/", "", 1).status, 404);
}

}  // namespace
