#include "services/state/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using namespace std::chrono_literals;
using Kind = InstanceLock::Claim::Kind;

// What a second start in another process does: 0 when it found the first running and was
// answered, 1 when it found it running without an answer, 2 when it got the lock itself.
int second_start(const std::string& dir) {
    pid_t pid = ::fork();
    if (pid == 0) {
        auto claim = claim_instance(dir);
        if (claim.kind != Kind::Running) ::_exit(2);
        ::_exit(ask_running_instance(dir, 3s) ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(InstanceLock, ASecondProcessHandsOverToTheFirst) {
    testing::TempDir tmp;
    const std::string dir = tmp / "data/com.quillet.app";  // created by the claim
    auto first = claim_instance(dir);
    ASSERT_EQ(first.kind, Kind::Ours) << first.error;
    // Before the first listens, a second start waits and then ends without an answer.
    EXPECT_EQ(second_start(dir), 1);
    std::atomic<int> requests{0};
    first.lock->listen([&] { ++requests; });
    EXPECT_EQ(second_start(dir), 0);
    EXPECT_EQ(second_start(dir), 0);
    EXPECT_EQ(requests.load(), 3);  // the unanswered one was queued and is served too

    // Released with the first: the next start is the running one.
    first.lock.reset();
    auto next = claim_instance(dir);
    EXPECT_EQ(next.kind, Kind::Ours);
}

TEST(InstanceLock, AKilledHolderLeavesNothingInTheWay) {
    testing::TempDir tmp;
    const std::string dir = tmp / "data";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto claim = claim_instance(dir);
        char c = claim.kind == Kind::Ours ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    ASSERT_GT(pid, 0);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(claim_instance(dir).kind, Kind::Running);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Its socket file is still there; the lock alone decides.
    EXPECT_TRUE(testing::exists_no_follow(dir + "/instance.sock"));
    auto claim = claim_instance(dir);
    ASSERT_EQ(claim.kind, Kind::Ours);
    claim.lock->listen([] {});
    EXPECT_EQ(second_start(dir), 0);
}

TEST(InstanceLock, NoDirectoryNoLock) {
    testing::TempDir tmp;
    testing::write_text(tmp / "file", "x");
    auto claim = claim_instance(tmp / "file/sub");
    EXPECT_EQ(claim.kind, Kind::Unavailable);
    EXPECT_FALSE(claim.error.empty());
}

}  // namespace
}  // namespace quillet::services
