// AppError: the one error of every command. Its display text is what the page's rejected
// call receives. Plain value type; thread-compatible.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "services/gist/gist_error.h"

namespace quillet {

class AppError {
  public:
    enum class Kind {
        Io,
        NoFolderOpen,
        PathNotAbsolute,
        OutsideWorkspace,
        NotMarkdown,
        FileTooLarge,
        ImageTooLarge,
        GitHubApi,
        AuthRequired,
        TokenExpired,
        DeviceFlowTimeout,
        RateLimited,
        Network,
        Keychain,
        Message,
    };

    // Io from an errno value: "<strerror text> (os error N)".
    static AppError io_errno(int err);
    // Io from a std::error_code of the system category (or errno-compatible generic one).
    static AppError io(const std::error_code& ec);
    // Io carrying a text of its own, displayed alone.
    static AppError io_text(std::string text);
    static AppError no_folder_open() { return AppError(Kind::NoFolderOpen); }
    static AppError path_not_absolute() { return AppError(Kind::PathNotAbsolute); }
    static AppError outside_workspace() { return AppError(Kind::OutsideWorkspace); }
    static AppError not_markdown() { return AppError(Kind::NotMarkdown); }
    static AppError file_too_large(std::string message) {
        return AppError(Kind::FileTooLarge, std::move(message));
    }
    static AppError image_too_large() { return AppError(Kind::ImageTooLarge); }
    static AppError github_api(std::string detail) {
        return AppError(Kind::GitHubApi, std::move(detail));
    }
    static AppError auth_required() { return AppError(Kind::AuthRequired); }
    static AppError token_expired() { return AppError(Kind::TokenExpired); }
    static AppError device_flow_timeout() { return AppError(Kind::DeviceFlowTimeout); }
    static AppError rate_limited(std::uint64_t seconds) {
        AppError e(Kind::RateLimited);
        e.m_seconds = seconds;
        return e;
    }
    static AppError network(std::string detail) {
        return AppError(Kind::Network, std::move(detail));
    }
    static AppError keychain(std::string detail) {
        return AppError(Kind::Keychain, std::move(detail));
    }
    static AppError message(std::string text) { return AppError(Kind::Message, std::move(text)); }

    Kind kind() const { return m_kind; }
    // The errno of an Io error made from a system error, else 0.
    int os_error() const { return m_errno; }

    // The user-visible display text.
    std::string display() const;
    // The rejection value: a JSON string holding exactly the display text.
    nlohmann::json to_string() const { return nlohmann::json(display()); }

    bool operator==(const AppError&) const = default;

  private:
    std::string gist_text(services::GistError::Kind kind) const;
    explicit AppError(Kind kind, std::string text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    std::string m_text;
    std::uint64_t m_seconds = 0;
    int m_errno = 0;
};

template <class T>
using AppResult = Result<T, AppError>;

// Shorthand for returning an error from a function that returns AppResult<T>.
inline Err<AppError> fail(AppError e) {
    return Err<AppError>{std::move(e)};
}
inline Err<AppError> fail_errno(int err) {
    return Err<AppError>{AppError::io_errno(err)};
}

}  // namespace quillet
