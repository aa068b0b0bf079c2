// UniqueFd: owns one file descriptor and closes it when dropped. Move-only; not thread-safe.
#pragma once

#include <unistd.h>

#include <utility>

namespace quillet::services {

class UniqueFd {
  public:
    // Any negative number counts as empty here, so the -1 from a failed open() can be passed in
    // directly and is never closed.
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Closes the held descriptor before it takes over `fd`, so `fd` must not be the one already
    // held: it would be closed and then kept.
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Leaves -1 behind, so the destructor does nothing and the caller must close the descriptor.
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

}  // namespace quillet::services
