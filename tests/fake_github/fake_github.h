// A fake GitHub on 127.0.0.1 for the gist tests: the device-flow endpoints, /user and the
// gist REST endpoints, with a request log, scripted faults and gates that hold a request
// until the test lets it go. Runs in-process (this class) or as the `fake_github` binary.
//
// Thread-safe: handlers run on the server's threads; every method may be called from the
// test thread while requests are in flight.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace quillet::testing {

struct LoggedRequest {
    std::string method;
    std::string target;  // raw request target: path and query as sent
    std::string path;    // decoded path
    std::map<std::string, std::string> headers;
    std::string body;
};

struct Fault {
    enum class Kind { Status, Hang, CloseMidBody, Garbage };
    Kind kind = Kind::Status;
    int status = 500;
    std::string body;

    static Fault status_code(int code, std::string body = {}) {
        return {Kind::Status, code, std::move(body)};
    }
    static Fault hang() { return {Kind::Hang, 0, {}}; }
    static Fault close_mid_body() { return {Kind::CloseMidBody, 200, {}}; }
    static Fault garbage() { return {Kind::Garbage, 200, {}}; }
};

// Holds matching requests until released.
class Gate {
  public:
    // Blocks until `n` requests have arrived at the gate (or the timeout passes).
    bool wait_arrived(int n = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void release();

  private:
    friend class FakeGitHub;
    void pass();  // called by the handler
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_arrived = 0;
    bool m_open = false;
};

struct FakeFile {
    std::string content;
};

struct FakeGist {
    std::string id;
    std::optional<std::string> description;
    bool is_public = false;
    std::map<std::string, FakeFile> files;
    std::int64_t created = 0;
    std::int64_t updated = 0;                 // seconds since the Unix epoch
    std::optional<std::string> updated_text;  // overrides the formatted updated time
};

class FakeGitHub {
  public:
    // tls: serve HTTPS with a freshly made self-signed certificate.
    explicit FakeGitHub(bool tls = false);
    ~FakeGitHub();
    FakeGitHub(const FakeGitHub&) = delete;
    FakeGitHub& operator=(const FakeGitHub&) = delete;

    std::string base_url() const;
    int port() const { return m_port; }

    // The account.
    std::string token = "fake-token-5c1e7b9a02";
    std::string login = "octo-fake";

    // Data. Each change moves the gist's time forward by one second.
    std::string add_gist(const std::string& description,
                         const std::map<std::string, std::string>& files, bool is_public = false);
    void add_gists(int count);  // "gist #n" with one file "note-n.md"
    void set_file(const std::string& id, const std::string& name, const std::string& content);
    void set_updated_text(const std::string& id, std::optional<std::string> text);
    void remove_gist(const std::string& id);
    std::optional<FakeGist> gist(const std::string& id);
    std::size_t gist_count();
    static std::string time_text(std::int64_t seconds);
    std::string updated_at(const std::string& id);
    // Files longer than this are sent cut, with "truncated": true.
    std::size_t truncate_over = 1 << 20;

    // Faults for the next `times` requests with this method whose path is `path` ("*": any).
    // The first `skip` matching requests are answered normally.
    void fail_next(const std::string& method, const std::string& path, Fault fault, int times = 1,
                   int skip = 0);

    // Device flow: the device-code answer and the poll answers, taken in order; with none
    // left the poll answers the token when approved, else "authorization_pending".
    std::uint64_t interval = 0;
    std::uint64_t expires_in = 900;
    std::string user_code = "WDJB-MJHT";
    bool approved = true;
    void script_polls(std::vector<std::string> bodies);
    int poll_count();

    // Holds requests with this method and path until the gate is released.
    std::shared_ptr<Gate> gate(const std::string& method, const std::string& path);
    // Holds the gist list's answer after it has been made (a listing older than what follows).
    std::shared_ptr<Gate> gate_list_answer();

    std::vector<LoggedRequest> requests();
    void clear_requests();
    // Requests with this method whose path starts with `prefix`.
    int count(const std::string& method, const std::string& prefix);

    // Test-control endpoints under /_fake/ (for the binary): approve, outside edits, state.
    void enable_control_endpoints();

    // Serves until stop() (used by the binary).
    void stop();

  private:
    struct ScriptedFault {
        std::string method, path;
        Fault fault;
        int times;
        int skip;
    };
    void install_routes();
    nlohmann::json gist_json(const FakeGist& g, bool full);
    std::string next_id();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_tls = false;

    std::mutex m_mutex;
    std::condition_variable m_stop_cv;
    bool m_stopping = false;
    std::vector<std::string> m_order;  // gist ids, oldest first
    std::map<std::string, FakeGist> m_gists;
    std::int64_t m_clock = 1714557600;  // 2024-05-01T10:00:00Z
    int m_next_id = 1;
    std::vector<ScriptedFault> m_faults;
    std::vector<std::string> m_polls;
    int m_poll_count = 0;
    std::vector<std::pair<std::pair<std::string, std::string>, std::shared_ptr<Gate>>> m_gates;
    std::vector<LoggedRequest> m_log;
    std::vector<std::shared_ptr<Gate>> m_list_gates;
};

}  // namespace quillet::testing
