/*
 * Decides through a file lock which process runs and lets later starts signal it over a unix
 * socket. claim_instance takes the lock first and binds the socket only then; listen starts the
 * thread whose serve loop reads a request, runs the callback and answers. A later start that was
 * told Running uses ask_running_instance, the client side of the same exchange. Both sides share
 * read_line and send_all, and the eventfd in m_wake_fd ends the loop when the lock object is
 * destroyed.
 */
#include "services/state/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "services/error.h"
#include "services/fs/path_util.h"

namespace quillet::services {
namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr std::string_view kRequest = "show\n";
constexpr std::string_view kAnswer = "ok\n";
constexpr int kPeerTimeoutMs = 1000;

bool make_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for the closing NUL, which the memset above supplies. With the 108
    // bytes Linux gives sun_path, 107 is the longest path that fits.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Reads until `want` bytes or a line end arrived, the peer closed, or the time ran out.
std::string read_line(int fd, std::size_t want, int timeout_ms) {
    std::string got;
    char buf[16];
    // A read can bring more than `want` bytes, up to 16 at a time. Callers compare the whole
    // result, so "show\n" with bytes after it in the same read is no request. The timeout bounds
    // each wait for data.
    while (got.size() < want && got.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

bool send_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL makes a peer that has hung up an error return instead of a SIGPIPE, which
        // would by default end the process.
        ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Call only while holding the lock: the unlink would otherwise take away the socket of a running
// program.
int bind_socket(const std::string& path) {
    sockaddr_un addr;
    if (!make_address(path, addr)) return -1;
    // Non-blocking, so that accept4 in serve returns at once if the connection poll reported has
    // vanished in the meantime.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    ::unlink(path.c_str());  // left by a program that ended without removing it
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

InstanceLock::InstanceLock(int lock_fd, int socket_fd, std::string socket_path)
    : m_lock_fd(lock_fd), m_socket_fd(socket_fd), m_socket_path(std::move(socket_path)) {}

// The order matters. The thread is joined before the descriptors it polls are closed, and the
// socket file is removed while the lock is still held, so it cannot be one a new owner has just
// bound. Must not run on the listening thread, that is from within on_request, since a thread
// cannot join itself.
InstanceLock::~InstanceLock() {
    if (m_thread.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wake_fd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wake_fd >= 0) ::close(m_wake_fd);
    if (m_socket_fd >= 0) {
        ::unlink(m_socket_path.c_str());
        ::close(m_socket_fd);
    }
    ::close(m_lock_fd);  // releases the lock
}

void InstanceLock::listen(std::function<void()> on_request) {
    if (m_thread.joinable() || m_socket_fd < 0) return;
    m_wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake_fd < 0) return;
    m_on_request = std::move(on_request);
    try {
        m_thread = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        // Without the thread a later start simply gets no answer.
    }
}

void InstanceLock::serve() {
    for (;;) {
        pollfd fds[2] = {{m_socket_fd, POLLIN, 0}, {m_wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so a stop is obeyed even while connections are waiting.
        if (fds[1].revents) return;
        int peer = ::accept4(m_socket_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        if (read_line(peer, kRequest.size(), kPeerTimeoutMs) == kRequest) {
            // The callback runs before the answer goes out, so an "ok" tells the asker that
            // on_request has returned.
            if (m_on_request) m_on_request();
            send_all(peer, kAnswer);
        }
        ::close(peer);
    }
}

InstanceLock::Claim claim_instance(const std::string& dir) {
    InstanceLock::Claim claim;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        claim.error = os_error_text(ec.value());
        return claim;
    }
    const std::string lock_path = paths::join(dir, kLockName);
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        claim.error = os_error_text(errno);
        return claim;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved because close may overwrite errno.
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            claim.kind = InstanceLock::Claim::Kind::Running;
        } else {
            claim.error = os_error_text(err);
        }
        return claim;
    }
    const std::string socket_path = paths::join(dir, kSocketName);
    claim.kind = InstanceLock::Claim::Kind::Ours;
    // A failed bind does not undo the claim: the lock object then holds -1 for the socket and
    // listen does nothing.
    claim.lock.reset(new InstanceLock(fd, bind_socket(socket_path), socket_path));
    return claim;
}

bool ask_running_instance(const std::string& dir, std::chrono::milliseconds timeout) {
    sockaddr_un addr;
    if (!make_address(paths::join(dir, kSocketName), addr)) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Each attempt gets a new socket, as the state of one whose connect failed is not
        // specified by POSIX.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // The deadline covers connecting only; once connected, each wait for the answer may
            // take the full timeout again.
            bool answered = send_all(fd, kRequest) &&
                            read_line(fd, kAnswer.size(),
                                      static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                                          timeout.count(), 0))) == kAnswer;
            ::close(fd);
            return answered;
        }
        ::close(fd);
        // Not bound yet (the other program has just taken the lock): try again shortly.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace quillet::services
