// Fixture for the gist tests: the fake GitHub on 127.0.0.1, the endpoints pointed at it,
// a fresh XDG_DATA_HOME, a fake token store and a clock that never sleeps.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/state.h"
#include "common/log.h"
#include "fake_github.h"
#include "services/gist/gist_context.h"
#include "services/gist/github_auth.h"
#include "services/state/token_store.h"
#include "services/ws_fixture.h"
#include "support/fake_app_handle.h"

namespace quillet::testing {

// Advances by the slept time instead of sleeping; records every sleep.
class FakeClock : public services::AuthClock {
  public:
    std::chrono::steady_clock::time_point now() override {
        std::lock_guard lock(m);
        return t;
    }
    // Ignores the callback, so a sleep here cannot be cut short. The recorded time is the one
    // asked for, while the clock also moves by extra_per_sleep: with 5 seconds asked and 3 extra,
    // 5 is recorded and the time advances by 8.
    void sleep(std::chrono::seconds d, const std::function<bool()>&) override {
        std::lock_guard lock(m);
        sleeps.push_back(d.count());
        t += d + extra_per_sleep;
    }
    std::vector<long long> slept() {
        std::lock_guard lock(m);
        return sleeps;
    }
    std::mutex m;
    std::chrono::steady_clock::time_point t{std::chrono::hours(1000)};
    std::chrono::seconds extra_per_sleep{0};
    std::vector<long long> sleeps;
};

// Lives apart from the store objects so that a test can inspect the secret or set up a failure
// while the commands open stores of their own. A failure stays in force until the test resets it;
// using it does not clear it.
struct FakeStoreState {
    std::mutex m;
    std::optional<std::string> secret;
    std::optional<services::StoreError> fail_open, fail_store, fail_read, fail_remove;
};

class FakeTokenStore : public services::TokenStore {
  public:
    explicit FakeTokenStore(std::shared_ptr<FakeStoreState> s) : m_s(std::move(s)) {}
    Status<services::StoreError> store(const std::string& secret) override {
        std::lock_guard lock(m_s->m);
        // Checked before the assignment, so a failed store leaves the previous secret in place.
        if (m_s->fail_store) return make_err(*m_s->fail_store);
        m_s->secret = secret;
        return ok_unit;
    }
    Result<std::string, services::StoreError> read() override {
        std::lock_guard lock(m_s->m);
        if (m_s->fail_read) return make_err(*m_s->fail_read);
        if (!m_s->secret) return make_err(services::StoreError{true, "no entry"});
        return *m_s->secret;
    }
    Status<services::StoreError> remove() override {
        std::lock_guard lock(m_s->m);
        if (m_s->fail_remove) return make_err(*m_s->fail_remove);
        // Removing a secret that is not there is an error, the same one that read() gives.
        if (!m_s->secret) return make_err(services::StoreError{true, "no entry"});
        m_s->secret.reset();
        return ok_unit;
    }

  private:
    std::shared_ptr<FakeStoreState> m_s;
};

class GistTest : public ::testing::Test {
  protected:
    GistTest() {
        // A local copy for the lambda to capture by value: the opener then shares ownership of the
        // store state and does not depend on the fixture object.
        auto store = this->store;
        app.manage(std::make_shared<services::AuthServices>(services::AuthServices{
            clock,
            [store]() -> Result<std::unique_ptr<services::TokenStore>, services::StoreError> {
                {
                    std::lock_guard lock(store->m);
                    if (store->fail_open) return make_err(*store->fail_open);
                }
                return std::unique_ptr<services::TokenStore>(
                    std::make_unique<FakeTokenStore>(store));
            }}));
        // Tests reach through this pointer without a null check, so an empty cache must be in
        // place before the first call.
        state.gist_cache.set(std::make_shared<services::GistCache>());
    }

    // A misspelt command name fails right here instead of passing for an ordinary error answer.
    CallResult call(const std::string& name,
                    const nlohmann::json& args = nlohmann::json::object()) {
        auto r = testing::call(app, state, name, args);
        EXPECT_TRUE(r.found) << name;
        return r;
    }
    // Sets the token in memory only: nothing is written to the token store, no event is sent and
    // the username stays unset.
    void sign_in_directly() { state.github_token.set(fake.token); }
    std::string cache_file() { return tmp / "data/com.quillet.app/gists-cache.json"; }
    // For tests that call the services directly, without the command layer. Its emit callback
    // captures the fixture, so the context must not outlive the test.
    services::GistContext context() {
        return services::GistContext{
            state.github_token,
            state.github_username,
            state.gist_cache,
            cache_file(),
            {},
            services::github_endpoints(),
            [this](std::string_view n, const nlohmann::json& p) { (void)app.emit(n, p); }};
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> out;
        for (const auto& e : app.events()) out.push_back(e.name);
        return out;
    }
    // Returns a copy taken under the cache's access function. An id that is not cached throws from
    // at() and fails the test.
    services::CachedGist cached(const std::string& id) {
        return state.gist_cache.with([&](auto& c) { return c->gists.at(id); });
    }
    std::size_t cached_count() {
        return state.gist_cache.with([](auto& c) { return c->gists.size(); });
    }

    // Members are built from top to bottom, and the order matters: the server must exist before
    // api and web read its address, and the temporary directory before data_home uses it.
    // Destruction runs the other way.
    FakeGitHub fake;
    FakeAppHandle app;
    TempDir tmp;
    ScopedEnv data_home{"XDG_DATA_HOME", tmp / "data"};
    ScopedEnv api{"QUILLET_GITHUB_API_URL", fake.base_url()};
    ScopedEnv web{"QUILLET_GITHUB_WEB_URL", fake.base_url()};
    FakeClock clock;
    std::shared_ptr<FakeStoreState> store = std::make_shared<FakeStoreState>();
    state::AppState state;
};

// Collects every log record as "target: message".
struct LogCapture {
    // Captures down to trace level. The sink keeps this object's address, so the capture must stay
    // where it was built, and a second one alive at the same time would replace it.
    LogCapture() {
        log::init("trace", "never");
        log::set_sink(
            [](log::Level, std::string_view target, std::string_view message, void* self) {
                // The sink is a plain function that cannot capture, so the object comes back
                // through the self pointer.
                auto* me = static_cast<LogCapture*>(self);
                std::lock_guard lock(me->m);
                me->lines.push_back(std::string(target) + ": " + std::string(message));
            },
            this);
    }
    ~LogCapture() {
        log::set_sink(nullptr, nullptr);
        log::init("info", "never");
    }
    std::vector<std::string> all() {
        std::lock_guard lock(m);
        return lines;
    }
    std::mutex m;
    std::vector<std::string> lines;
};

// A command started without waiting for it; its answer is read when it comes.
class Pending {
  public:
    // The answer is shared with the responder, so a command that finishes after this object is
    // gone still has somewhere to write. An unknown command name is reported as a test failure.
    Pending(FakeAppHandle& app, state::AppState& state, const std::string& name,
            const nlohmann::json& args = nlohmann::json::object())
        : m_answer(std::make_shared<Answer>()) {
        shell::CommandRequest req;
        req.name = name;
        req.args = args;
        req.responder = std::make_unique<Responder>(m_answer);
        EXPECT_TRUE(app::invoke_handler(app::Ctx{app, state}, std::move(req))) << name;
    }
    // Waits for the answer; false when none came in time.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(m_answer->m);
        // The condition is also tested before sleeping, so an answer that came earlier is not
        // missed.
        return m_answer->cv.wait_for(lock, timeout, [&] { return m_answer->done; });
    }
    bool answered() {
        std::lock_guard lock(m_answer->m);
        return m_answer->done;
    }
    // Before the answer has come this returns a default result, so wait for it first.
    CallResult result() {
        std::lock_guard lock(m_answer->m);
        return m_answer->r;
    }

  private:
    struct Answer {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        CallResult r;
    };
    class Responder : public shell::Responder {
      public:
        explicit Responder(std::shared_ptr<Answer> a) : m_a(std::move(a)) {}
        void resolve(const nlohmann::json& value) override { set(true, value, {}); }
        void reject(const std::string& message) override { set(false, nullptr, message); }

      private:
        void set(bool ok, const nlohmann::json& value, const std::string& error) {
            std::lock_guard lock(m_a->m);
            m_a->r.found = true;
            m_a->r.ok = ok;
            m_a->r.value = value;
            m_a->r.error = error;
            m_a->done = true;
            m_a->cv.notify_all();
        }
        std::shared_ptr<Answer> m_a;
    };
    std::shared_ptr<Answer> m_answer;
};

}  // namespace quillet::testing
