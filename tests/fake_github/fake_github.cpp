#include "fake_github.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace quillet::testing {
namespace {

using json = nlohmann::json;

bool path_matches(const std::string& pattern, const std::string& path) {
    // Apart from the lone "*", a pattern must equal the whole path; there is no prefix matching,
    // so "/gists" does not match "/gists/a1".
    return pattern == "*" || pattern == path;
}

// A self-signed certificate for 127.0.0.1, made afresh for each server.
std::pair<X509*, EVP_PKEY*> self_signed() {
    // The key and the certificate are returned as raw pointers, and the caller has to free both.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The certificate is valid from one hour ago to one hour ahead, so a server kept longer than
    // that presents an expired one.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients that connect to an IP address look for it in the subject alternative name.
    // X509_add_ext stores a copy, so the extension is freed here.
    if (X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields set above.
    X509_sign(cert, key, EVP_sha256());
    return {cert, key};
}

}  // namespace

// Returns false on timeout. The count covers all arrivals since the gate was made and does not
// fall when requests leave, so n is a running total.
bool Gate::wait_arrived(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_arrived >= n; });
}

// No method here closes the gate again, so requests that arrive after the release go straight
// through.
void Gate::release() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
}

// The arrival is counted before the wait, which lets wait_arrived see a request that is still
// held. The wait ends after 30 seconds even without a release, so a forgotten gate delays a test
// instead of blocking it for good.
void Gate::pass() {
    std::unique_lock lock(m_mutex);
    ++m_arrived;
    m_cv.notify_all();
    m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_open; });
}

// Routes are installed before the server starts to listen, and the port is bound before the thread
// starts, so base_url() is valid once construction ends. The final loop waits until the server is
// really running.
FakeGitHub::FakeGitHub(bool tls) : m_tls(tls) {
    if (tls) {
        auto [cert, key] = self_signed();
        m_server = std::make_unique<httplib::SSLServer>(cert, key);
        // The server's SSL context holds its own references to both objects, so the local ones are
        // released.
        X509_free(cert);
        EVP_PKEY_free(key);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // A request held at a gate or in a Hang fault occupies a pool thread for the whole wait;
    // sixteen threads leave room for others to be served meanwhile.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    install_routes();
    // The system picks a free port, so several servers can run side by side.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeGitHub::~FakeGitHub() {
    stop();
}

// Can be called before the destructor calls it again: by then the thread is no longer joinable and
// the rest has nothing left to do. Held requests have to be let go first, or the join would wait
// for their timeouts.
void FakeGitHub::stop() {
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex that the Hang fault waits with, so its wake-up cannot be
        // missed.
        m_stopping = true;
        // Each release takes the gate's own mutex while the server's is held. This cannot
        // deadlock, since no Gate method takes the server's mutex.
        for (auto& [key, g] : m_gates) g->release();
        for (auto& g : m_list_gates) g->release();
    }
    m_stop_cv.notify_all();
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string FakeGitHub::base_url() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string FakeGitHub::time_text(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r fills the local tm instead of a shared static one, which matters because handlers
    // run on several threads. Zero seconds gives 1970-01-01T00:00:00Z.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The caller must hold the mutex, because the counter is a plain number. An id is the letter a and
// 19 zero-padded digits, 20 characters in all.
std::string FakeGitHub::next_id() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "a%019d", m_next_id++);
    return buf;
}

std::string FakeGitHub::add_gist(const std::string& description,
                                 const std::map<std::string, std::string>& files, bool is_public) {
    std::lock_guard lock(m_mutex);
    FakeGist g;
    g.id = next_id();
    g.description = description;
    g.is_public = is_public;
    for (const auto& [name, content] : files) g.files[name] = FakeFile{content};
    // The clock is a counter advanced by one for each change, not the system time, so two changes
    // in quick succession still get different updated_at seconds.
    g.created = g.updated = ++m_clock;
    m_order.push_back(g.id);
    // The id is copied first because the gist is moved into the map on the next line.
    std::string id = g.id;
    m_gists[id] = std::move(g);
    return id;
}

// Numbers run from 1 to count and the last one is the newest, so after add_gists(3) the list
// answer starts with "gist #3".
void FakeGitHub::add_gists(int count) {
    for (int i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        add_gist("gist #" + n, {{"note-" + n + ".md", "# Note " + n + "\n"}});
    }
}

// Adds the file or replaces its content, and advances the gist's time as an edit would. An unknown
// id makes at() throw.
void FakeGitHub::set_file(const std::string& id, const std::string& name,
                          const std::string& content) {
    std::lock_guard lock(m_mutex);
    auto& g = m_gists.at(id);
    g.files[name] = FakeFile{content};
    g.updated = ++m_clock;
}

// The text replaces updated_at in answers exactly as given, without moving the clock; nullopt goes
// back to the clock's time.
void FakeGitHub::set_updated_text(const std::string& id, std::optional<std::string> text) {
    std::lock_guard lock(m_mutex);
    m_gists.at(id).updated_text = std::move(text);
}

void FakeGitHub::remove_gist(const std::string& id) {
    std::lock_guard lock(m_mutex);
    m_gists.erase(id);
    // The id must leave the order list as well, or the list route would look up a missing gist and
    // throw.
    std::erase(m_order, id);
}

// Returns a copy, so the caller can inspect the gist without the lock while requests go on
// changing the original.
std::optional<FakeGist> FakeGitHub::gist(const std::string& id) {
    std::lock_guard lock(m_mutex);
    auto it = m_gists.find(id);
    if (it == m_gists.end()) return std::nullopt;
    return it->second;
}

std::size_t FakeGitHub::gist_count() {
    std::lock_guard lock(m_mutex);
    return m_gists.size();
}

std::string FakeGitHub::updated_at(const std::string& id) {
    std::lock_guard lock(m_mutex);
    const auto& g = m_gists.at(id);
    return g.updated_text ? *g.updated_text : time_text(g.updated);
}

// The first skip matching requests pass normally and the next times ones get the fault: skip 1 and
// times 2 let the first through and fail the second and third. The fault is used before times is
// checked, so a value of zero still fails one request.
void FakeGitHub::fail_next(const std::string& method, const std::string& path, Fault fault,
                           int times, int skip) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back({method, path, std::move(fault), times, skip});
}

// Replaces any bodies still queued. Each body answers one token poll, in order; when they run out,
// the approved flag decides again.
void FakeGitHub::script_polls(std::vector<std::string> bodies) {
    std::lock_guard lock(m_mutex);
    m_polls = std::move(bodies);
}

int FakeGitHub::poll_count() {
    std::lock_guard lock(m_mutex);
    return m_poll_count;
}

std::shared_ptr<Gate> FakeGitHub::gate(const std::string& method, const std::string& path) {
    std::lock_guard lock(m_mutex);
    auto g = std::make_shared<Gate>();
    // The gate stays registered after its release, and a request has to pass every gate that
    // matches it.
    m_gates.push_back({{method, path}, g});
    return g;
}

std::shared_ptr<Gate> FakeGitHub::gate_list_answer() {
    std::lock_guard lock(m_mutex);
    auto g = std::make_shared<Gate>();
    m_list_gates.push_back(g);
    return g;
}

std::vector<LoggedRequest> FakeGitHub::requests() {
    std::lock_guard lock(m_mutex);
    return m_log;
}

void FakeGitHub::clear_requests() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

int FakeGitHub::count(const std::string& method, const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    int n = 0;
    // The recorded path has no query string, and only its start is compared, so the prefix
    // "/gists" also counts requests for a single gist.
    for (const auto& r : m_log)
        if (r.method == method && r.path.rfind(prefix, 0) == 0) ++n;
    return n;
}

// Reads the gist without locking, so callers hold the mutex. List answers leave out the contents
// and the truncated flag, which only the full form carries.
json FakeGitHub::gist_json(const FakeGist& g, bool full) {
    json files = json::object();
    for (const auto& [name, f] : g.files) {
        json file = {{"filename", name},
                     {"type", "text/markdown"},
                     {"language", "Markdown"},
                     {"raw_url", base_url() + "/raw/" + g.id + "/" + name},
                     {"size", f.content.size()}};
        if (full) {
            // With a limit of 10, a file of 12 bytes is marked truncated and sent as its first 10
            // bytes, while size still says 12. A file of exactly 10 bytes is sent whole.
            bool cut = f.content.size() > truncate_over;
            file["truncated"] = cut;
            file["content"] = cut ? f.content.substr(0, truncate_over) : f.content;
        }
        files[name] = std::move(file);
    }
    json out = {{"url", base_url() + "/gists/" + g.id},
                {"id", g.id},
                {"description", g.description ? json(*g.description) : json(nullptr)},
                {"public", g.is_public},
                {"created_at", time_text(g.created)},
                {"updated_at", g.updated_text ? *g.updated_text : time_text(g.updated)},
                {"files", std::move(files)},
                {"owner", {{"login", login}}}};
    return out;
}

void FakeGitHub::install_routes() {
    auto& s = *m_server;

    // Every request: log it, hold it at a gate, apply a scripted fault.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The fault and the gates are copied into locals under the lock, so the waiting and
        // answering below can run without it.
        std::optional<Fault> fault;
        std::vector<std::shared_ptr<Gate>> gates;
        {
            std::lock_guard lock(m_mutex);
            // The target includes the query string and the path does not.
            LoggedRequest log{req.method, req.target, req.path, {}, req.body};
            for (const auto& [k, v] : req.headers) log.headers[k] = v;
            m_log.push_back(std::move(log));
            for (auto& [key, g] : m_gates)
                if (key.first == req.method && path_matches(key.second, req.path))
                    gates.push_back(g);
            // Only the first matching fault has a say. While it is still skipping, the search
            // stops there and later entries for the same path are not tried.
            for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
                if (it->method == req.method && path_matches(it->path, req.path)) {
                    if (it->skip > 0) {
                        --it->skip;
                        break;
                    }
                    fault = it->fault;
                    if (--it->times <= 0) m_faults.erase(it);
                    break;
                }
            }
        }
        // The fault was chosen on arrival but is delivered only once the gates open, so a test can
        // hold a request and then have it fail.
        for (auto& g : gates) g->pass();
        // Unhandled passes the request on to its route; Handled, at the end, sends the response
        // filled in here instead.
        if (!fault) return httplib::Server::HandlerResponse::Unhandled;
        switch (fault->kind) {
            case Fault::Kind::Status:
                res.status = fault->status;
                res.set_content(fault->body, "application/json");
                break;
            case Fault::Kind::Hang: {
                std::unique_lock lock(m_mutex);
                // The wait gives up the mutex, so other requests go on. It ends after 60 seconds
                // or as soon as stop() sets the flag.
                m_stop_cv.wait_for(lock, std::chrono::seconds(60), [&] { return m_stopping; });
                res.status = 503;
                break;
            }
            case Fault::Kind::CloseMidBody:
                res.status = 200;
                // The response promises 1000 bytes but delivers 11, so the client sees a success
                // status and then a body that breaks off.
                res.set_content_provider(
                    1000, "application/json",
                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        if (offset == 0) sink.write("{\"id\": \"cut", 11);
                        return offset == 0;  // false afterwards: the connection is dropped
                    });
                break;
            case Fault::Kind::Garbage:
                // The status reports success, so a client notices this fault only when it tries to
                // parse the body.
                res.status = 200;
                res.set_content("<html>not json</html>", "text/html");
                break;
        }
        return httplib::Server::HandlerResponse::Handled;
    });

    // The pre-routing handler runs before the body is read: handlers add it to the log.
    auto note_body = [this](const httplib::Request& req) {
        std::lock_guard lock(m_mutex);
        // The search runs from the newest entry back and takes the first one with the same method
        // and target that has no body yet.
        for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
            if (it->method == req.method && it->target == req.target && it->body.empty()) {
                it->body = req.body;
                break;
            }
    };
    auto authorised = [this, note_body](const httplib::Request& req, httplib::Response& res) {
        // The body is noted before the lock is taken, because note_body locks the same mutex and
        // it is not recursive. For the same reason a route calls this check before it locks. On
        // false the 401 answer is already filled in and the route just returns.
        if (!req.body.empty()) note_body(req);
        std::lock_guard lock(m_mutex);
        if (req.get_header_value("Authorization") == "Bearer " + token) return true;
        res.status = 401;
        res.set_content(R"({"message":"Bad credentials"})", "application/json");
        return false;
    };
    auto send_json = [](httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json; charset=utf-8");
    };

    s.Post("/login/device/code",
           [this, send_json, note_body](const httplib::Request& req, httplib::Response& res) {
               note_body(req);
               std::lock_guard lock(m_mutex);
               send_json(res, 200,
                         {{"device_code", "dc-3584d83530557fdd1f46af8289938c8ef79f9dc5"},
                          {"user_code", user_code},
                          {"verification_uri", base_url() + "/login/device"},
                          {"expires_in", expires_in},
                          {"interval", interval}});
           });
    s.Post("/login/oauth/access_token", [this, send_json, note_body](const httplib::Request& req,
                                                                     httplib::Response& res) {
        note_body(req);
        std::lock_guard lock(m_mutex);
        ++m_poll_count;
        // Scripted bodies are sent as they are, one per poll, and take precedence over approved.
        if (!m_polls.empty()) {
            std::string body = m_polls.front();
            m_polls.erase(m_polls.begin());
            res.status = 200;
            res.set_content(body, "application/json");
            return;
        }
        // A pending login is also answered with status 200, so a client has to read the error
        // field to know that it must go on polling.
        if (approved)
            send_json(res, 200,
                      {{"access_token", token}, {"token_type", "bearer"}, {"scope", "gist"}});
        else
            send_json(res, 200, {{"error", "authorization_pending"}});
    });
    s.Get("/user",
          [this, authorised, send_json](const httplib::Request& req, httplib::Response& res) {
              if (!authorised(req, res)) return;
              send_json(res, 200, {{"login", login}, {"id", 1}});
          });
    s.Get("/gists", [this, authorised, send_json](const httplib::Request& req,
                                                  httplib::Response& res) {
        if (!authorised(req, res)) return;
        std::size_t per_page = 30, page = 1;
        if (req.has_param("per_page")) per_page = std::stoul(req.get_param_value("per_page"));
        if (req.has_param("page")) page = std::stoul(req.get_param_value("page"));
        json out = json::array();
        std::vector<std::shared_ptr<Gate>> gates;
        {
            std::lock_guard lock(m_mutex);
            // Newest first, as GitHub lists them.
            std::vector<std::string> ids(m_order.rbegin(), m_order.rend());
            // Pages count from 1: page 2 with 30 per page covers indices 30 to 59. A page past the
            // end gives an empty array.
            for (std::size_t i = (page - 1) * per_page; i < ids.size() && i < page * per_page; ++i)
                out.push_back(gist_json(m_gists.at(ids[i]), false));
            gates = m_list_gates;
        }
        // The answer is already built when the gate holds it, so a change made meanwhile is not in
        // it. This lets a test deliver an outdated list.
        for (auto& g : gates) g->pass();
        send_json(res, 200, out);
    });
    s.Get(R"(/gists/([^/]+))",
          [this, authorised, send_json](const httplib::Request& req, httplib::Response& res) {
              if (!authorised(req, res)) return;
              std::lock_guard lock(m_mutex);
              auto it = m_gists.find(req.matches[1]);
              if (it == m_gists.end()) return send_json(res, 404, {{"message", "Not Found"}});
              send_json(res, 200, gist_json(it->second, true));
          });
    s.Post("/gists",
           [this, authorised, send_json](const httplib::Request& req, httplib::Response& res) {
               if (!authorised(req, res)) return;
               // With exceptions turned off, malformed JSON yields a discarded value, which is not
               // an object and so ends in the 422 answer below.
               json body = json::parse(req.body, nullptr, false);
               if (!body.is_object() || !body.contains("files") || !body["files"].is_object() ||
                   body["files"].empty())
                   return send_json(res, 422, {{"message", "Validation Failed"}});
               std::lock_guard lock(m_mutex);
               FakeGist g;
               // The gist is built in a local object and stored only after every file has passed,
               // so one missing or empty content rejects the whole request and leaves the data and
               // the id counter unchanged.
               for (auto& [name, f] : body["files"].items()) {
                   if (!f.is_object() || !f.contains("content") || !f["content"].is_string() ||
                       f["content"].get<std::string>().empty())
                       return send_json(res, 422,
                                        {{"message", "Validation Failed"},
                                         {"errors", {{{"code", "missing_field"}}}}});
                   g.files[name] = FakeFile{f["content"].get<std::string>()};
               }
               g.id = next_id();
               if (body.contains("description") && body["description"].is_string())
                   g.description = body["description"].get<std::string>();
               g.is_public = body.value("public", false);
               g.created = g.updated = ++m_clock;
               m_order.push_back(g.id);
               // The gist is copied into the map, not moved, because the answer is still built
               // from g.
               m_gists[g.id] = g;
               send_json(res, 201, gist_json(g, true));
           });
    s.Patch(R"(/gists/([^/]+))",
            [this, authorised, send_json](const httplib::Request& req, httplib::Response& res) {
                if (!authorised(req, res)) return;
                json body = json::parse(req.body, nullptr, false);
                std::lock_guard lock(m_mutex);
                auto it = m_gists.find(req.matches[1]);
                // The id is checked before the body, so an unknown gist gives 404 even when the
                // JSON is malformed.
                if (it == m_gists.end()) return send_json(res, 404, {{"message", "Not Found"}});
                if (!body.is_object())
                    return send_json(res, 422, {{"message", "Problems parsing JSON"}});
                FakeGist& g = it->second;
                if (body.contains("description") && body["description"].is_string())
                    g.description = body["description"].get<std::string>();
                if (body.contains("files") && body["files"].is_object()) {
                    for (auto& [name, f] : body["files"].items()) {
                        // A null value deletes the file and an object with string content adds or
                        // replaces it; for any other value the file stays as it was. Files that
                        // are not named in the request are kept.
                        if (f.is_null())
                            g.files.erase(name);
                        else if (f.is_object() && f.contains("content") && f["content"].is_string())
                            g.files[name] = FakeFile{f["content"].get<std::string>()};
                    }
                }
                // The time advances even when the request changed nothing.
                g.updated = ++m_clock;
                send_json(res, 200, gist_json(g, true));
            });
    s.Delete(R"(/gists/([^/]+))",
             [this, authorised, send_json](const httplib::Request& req, httplib::Response& res) {
                 if (!authorised(req, res)) return;
                 std::lock_guard lock(m_mutex);
                 std::string id = req.matches[1];
                 // erase returns the number of entries removed, so zero means the id was unknown.
                 if (!m_gists.erase(id)) return send_json(res, 404, {{"message", "Not Found"}});
                 std::erase(m_order, id);
                 res.status = 204;
             });
}

// Adds routes that let a test in another process steer the server over HTTP. They ask for no
// token, but they go through the same pre-routing step, so they are logged and a "*" gate or fault
// can catch them.
void FakeGitHub::enable_control_endpoints() {
    auto& s = *m_server;
    s.Post("/_fake/approve", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        approved = true;
        res.set_content("{}", "application/json");
    });
    // {"id", "filename", "content"}: an edit made on GitHub outside the program.
    s.Post("/_fake/file", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            res.status = 400;
            return;
        }
        // set_file takes the mutex itself, so this handler must not hold it. A field absent from
        // the body counts as empty.
        set_file(body.value("id", ""), body.value("filename", ""), body.value("content", ""));
        res.set_content("{}", "application/json");
    });
    // {"suffix"}: every gist's description changed on GitHub (a whole new list).
    s.Post("/_fake/rename-all", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(m_mutex);
        const std::string suffix = body.value("suffix", "");
        for (auto& [id, g] : m_gists) {
            // A gist without a description is treated as having an empty one, so it ends up with
            // just the suffix.
            g.description = g.description.value_or("") + suffix;
            g.updated = ++m_clock;
        }
        res.set_content("{}", "application/json");
    });
    s.Get("/_fake/gists", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        json out = json::array();
        // Gists come out oldest first, the reverse of the public list, and with their full
        // contents whatever the truncation limit is.
        for (const auto& id : m_order) {
            json files = json::object();
            for (const auto& [n, f] : m_gists.at(id).files) files[n] = f.content;
            out.push_back({{"id", id}, {"files", files}});
        }
        res.set_content(out.dump(), "application/json");
    });
}

}  // namespace quillet::testing
