// One running program per application data directory.
//
// claim_instance takes an exclusive lock (flock) on "instance.lock" in the directory,
// creating the directory when needed, and binds the unix socket "instance.sock" beside it;
// the lock is held until the InstanceLock is destroyed or the process ends (the descriptors
// are close-on-exec, so no child keeps it). When another process holds the lock, a later
// start calls ask_running_instance, which asks that process over the socket to bring its
// window forward, and ends. Only the lock decides who runs: a stale socket file is replaced.
//
// InstanceLock::listen runs a thread that answers each request by calling `on_request` on
// that thread; the destructor stops and joins it. Errors are the operating system's text.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quillet::services {

class InstanceLock {
  public:
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Starts answering requests (once; later calls do nothing).
    void listen(std::function<void()> on_request);

    struct Claim;

  private:
    friend Claim claim_instance(const std::string& dir);
    InstanceLock(int lock_fd, int socket_fd, std::string socket_path);
    void serve();

    int m_lock_fd;
    int m_socket_fd;  // -1 when the socket could not be bound
    int m_wake_fd = -1;
    std::string m_socket_path;
    std::function<void()> m_on_request;
    std::thread m_thread;
};

struct InstanceLock::Claim {
    enum class Kind { Ours, Running, Unavailable };
    Kind kind = Kind::Unavailable;
    std::unique_ptr<InstanceLock> lock;  // Ours
    std::string error;                   // Unavailable: why no lock could be taken
};

InstanceLock::Claim claim_instance(const std::string& dir);

// Asks the program holding the lock to bring its window forward; true once it answered.
// Retries the connection until `timeout` (the other program may be starting up).
bool ask_running_instance(const std::string& dir, std::chrono::milliseconds timeout);

}  // namespace quillet::services
