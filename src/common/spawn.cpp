/*
 * Starts child programs with posix_spawnp, either left to run on their own or watched while their
 * standard output is collected. Both ways build an argv, prepare a SpawnSetup and put the child in
 * a new process group. spawn_detached hands the pid to a waiting thread, while run_capture reads a
 * pipe until it ends or the time limit passes and then collects the child itself. Failures come
 * back as errno values.
 */
#include "common/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace quillet::proc {
namespace {

// The pointers borrow from `args`, which must stay alive and unchanged until the spawn call
// returns.
std::vector<char*> to_argv(const std::vector<std::string>& args) {
    std::vector<char*> out;
    out.reserve(args.size() + 1);
    for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        // Children get the default action for the signals this process ignores.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// Without a wait the finished child would remain a zombie; the thread is detached so that the
// caller does not block.
void reap_in_background(pid_t pid) {
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

Status<int> spawn_detached(const std::vector<std::string>& argv, Streams streams) {
    if (argv.empty()) return make_err(EINVAL);
    SpawnSetup s;
    if (streams == Streams::Null) {
        posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // This call replaces the flags set in SpawnSetup, so SETSIGDEF is repeated here.
    posix_spawnattr_setflags(
        &s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&s.attr, 0);
    // The signal mask is inherited, so an empty one keeps signals blocked in this thread from
    // being blocked in the child.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&s.attr, &none);
    auto args = to_argv(argv);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    // posix_spawnp returns the error number instead of reporting through errno.
    if (rc != 0) return make_err(rc);
    reap_in_background(pid);
    return ok_unit;
}

Result<Captured, int> run_capture(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds limit) {
    if (argv.empty()) return make_err(EINVAL);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return make_err(errno);
    SpawnSetup s;
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&s.actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
    // A process group of its own, so that a child that overstays goes with its children.
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&s.attr, 0);
    auto args = to_argv(argv);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    // The parent must drop its write end, or the read below would never see the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return make_err(rc);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Captured out;
    bool timed_out = false;
    char buf[8192];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Waits at most a minute per round so that a long limit fits poll's int; the loop then
        // works out the time left again.
        int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            out.out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    // A negative pid means the whole group. The kill comes before waitpid, which could otherwise
    // block on a child that overstays.
    if (timed_out) kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) return make_err(ETIMEDOUT);
    // A child ended by a signal has no exit code and reports -1.
    out.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

}  // namespace quillet::proc
