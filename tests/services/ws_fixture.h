// Helpers for the workspace tests: real temporary folders, file helpers, a child process
// without root's privileges (permission tests), and a scoped environment variable.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_files.h"

namespace quillet::testing {

inline void write_text(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool exists_no_follow(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline void make_dirs(const std::string& path) {
    std::filesystem::create_directories(path);
}

inline bool running_as_root() {
    return ::geteuid() == 0;
}

// Runs fn in a child process; when the test runs as root, the child first becomes the
// unprivileged user 65534 so that permission bits apply. Answers fn's result (0-255), or
// -1 when the child died.
inline int run_unprivileged(const std::function<int()>& fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(250);
        }
        ::_exit(fn() & 0xff);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes a path and its ancestors up to `top` searchable by the unprivileged user.
inline void open_up(const std::string& top) {
    ::chmod(top.c_str(), 0777);
    for (auto& e : std::filesystem::recursive_directory_iterator(top)) {
        if (e.is_symlink()) continue;
        ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
    }
}

// Runs fn in a child with user and mount namespaces of its own and a tmpfs of `size`
// ("256k") at `mount_at`; fn's second step runs without any capability (so permission bits bind
// even for root). Answers fn's result, or 200 when namespaces are refused here.
inline int run_on_small_tmpfs(const std::string& mount_at, const std::function<int()>& prepare,
                              const std::function<int()>& fn, const std::string& size = "256k") {
    pid_t pid = ::fork();
    if (pid == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(200);
        write_text("/proc/self/setgroups", "deny");
        write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(201);
        if (::mount("tmpfs", mount_at.c_str(), "tmpfs", 0,
                    ("size=" + size + ",mode=0755").c_str()) != 0)
            ::_exit(202);
        if (int rc = prepare()) ::_exit(rc);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2] = {};
        if (::syscall(SYS_capset, &header, none) != 0) ::_exit(203);
        ::_exit(fn() & 0xff);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = ::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace quillet::testing
