// Quillet: start-up.
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/context.h"
#include "app/dispatcher.h"
#include "app/menu_bar.h"
#include "app/setup.h"
#include "app/state.h"
#include "common/log.h"
#include "common/version.h"
#include "services/fs/safe_io.h"
#include "services/state/app_data_dir.h"
#include "services/state/instance_lock.h"
#include "shell/app_builder.h"
#include "shell/main_thread.h"

namespace {

// Lives on the stack of build_context_on_thread, which joins the thread before it reads the
// fields. The join makes the thread's writes visible, so no lock is needed.
struct ContextJob {
    quillet::shell::AppContext context;
    bool ok = false;
};

// An exception must not leave a thread's entry function, as that would end the process, so a
// failure is reported through ok.
void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = quillet::app::build_context();
        job->ok = true;
    } catch (...) {
        job->ok = false;
    }
    return nullptr;
}

// Builds the application context on a thread with an 8 MiB stack and waits for it.
quillet::shell::AppContext build_context_on_thread() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, build_context_thread, &job);
    // The attributes are used only during creation, so they can be released whether or not it
    // succeeded.
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(
            stderr,
            "failed to spawn the context thread: cannot create a thread with an 8 MiB stack\n");
        std::exit(101);
    }
    // Linux limits a thread name to 15 characters plus the terminator; this one has 13.
    pthread_setname_np(thread, "build-context");
    rc = pthread_join(thread, nullptr);
    if (rc != 0) {
        // pthread calls return the error number instead of setting errno, hence strerror on rc.
        std::fprintf(stderr, "failed to join the context thread: %s\n", std::strerror(rc));
        std::exit(101);
    }
    if (!job.ok) {
        std::fprintf(stderr, "the built-in application context failed during creation\n");
        std::exit(101);
    }
    return std::move(job.context);
}

// Lives in the application's managed state: gone when the application is, so a request that
// arrives later finds no window to bring forward.
struct HandOverTarget {};

// Answers a later start of the program on the same data folder by bringing the window
// forward (on the main thread).
void answer_later_starts(quillet::services::InstanceLock& instance,
                         quillet::shell::AppHandle& app) {
    auto target = std::make_shared<HandOverTarget>();
    app.manage(target);
    // The callback holds only a weak pointer, so listening does not keep the target alive past the
    // application.
    instance.listen([weak = std::weak_ptr<HandOverTarget>(target), &app] {
        quillet::shell::post_to_main([weak, &app] {
            // Checked inside the posted job, not before posting, because the application may go
            // away while the job waits for the main thread.
            if (weak.expired()) return;
            if (auto* window = app.main_window()) window->present();
        });
    });
}

}  // namespace

int main() {
    // Line buffering makes each line appear as it is finished, even when output goes to a pipe or
    // a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);
    quillet::services::ignore_file_size_signal();
    quillet::log::init_from_env();
    QLOG_INFO("quillet", "Quillet v{} starting", quillet::kVersion);

    // One program per data folder: a second start hands over to the first and ends.
    std::shared_ptr<quillet::services::InstanceLock> instance;
    // Without a data folder there is nothing to lock: instance stays empty, and the program runs
    // without listening for later starts.
    if (auto dir = quillet::services::app_data_dir()) {
        using Kind = quillet::services::InstanceLock::Claim::Kind;
        auto claim = quillet::services::claim_instance(*dir);
        if (claim.kind == Kind::Running) {
            // Waits up to ten seconds for the first program. This start ends with status 0 even
            // without an answer, so two programs do not work on one folder.
            if (quillet::services::ask_running_instance(*dir, std::chrono::seconds(10)))
                QLOG_INFO("quillet", "Quillet is already running; its window was brought forward");
            else
                QLOG_WARN("quillet", "Quillet is already running; it did not answer");
            return 0;
        }
        if (claim.kind == Kind::Ours) {
            instance = std::move(claim.lock);
            // Done only while the lock is held, since another running program's save could still
            // be using such files.
            quillet::services::remove_stale_save_files(*dir, std::nullopt);
        } else {
            // A failed claim is not fatal; the program goes on without the lock, and setup skips
            // the listener.
            QLOG_WARN("quillet", "Cannot lock the data folder {}: {}", *dir, claim.error);
        }
    }

    auto state = std::make_shared<quillet::state::AppState>();
    quillet::shell::Builder builder;
    builder.manage(state)
        .setup([instance](quillet::shell::AppHandle& app) {
            auto done = quillet::app::setup_app(app);
            // Later starts are answered only once setup has succeeded. The local instance pointer
            // stays in scope until main returns, so the lock object outlasts the run.
            if (done.ok() && instance) answer_later_starts(*instance, app);
            return done;
        })
        .on_menu_event([](quillet::shell::AppHandle& app, const std::string& id) {
            quillet::app::on_menu_event(app, id);
        })
        .invoke_handler(
            [state](quillet::shell::AppHandle& app, quillet::shell::CommandRequest&& req) {
                return quillet::app::invoke_handler(quillet::app::Ctx{app, *state}, std::move(req));
            });

    auto context = build_context_on_thread();
    auto ran = builder.run(context);
    if (!ran.ok()) {
        std::fprintf(stderr, "error while running the application: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}
