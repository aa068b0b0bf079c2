/*
 * Builds the errors that come from the operating system and turns each kind into its display text.
 * System errors get their text when they are created, while fixed messages are chosen in
 * display(). The gist kinds are handed to the gist services' own error type, along with the stored
 * detail and seconds.
 */
#include "app/app_error.h"

#include <cstring>

#include "services/gist/gist_error.h"

namespace quillet {

AppError AppError::io_errno(int err) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    AppError e(Kind::Io, std::string(text) + " (os error " + std::to_string(err) + ")");
    // Kept beside the text so that os_error() can return the number. For ENOENT the text ends in
    // "(os error 2)" and this holds 2.
    e.m_errno = err;
    return e;
}

AppError AppError::io(const std::error_code& ec) {
    // On POSIX both categories carry errno values. Codes of another category number their errors
    // differently, so only their message is kept and os_error() stays 0.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return io_errno(ec.value());
    return io_text(ec.message());
}

AppError AppError::io_text(std::string text) {
    return AppError(Kind::Io, std::move(text));
}

// The gist kinds share their texts with the gist services.
std::string AppError::gist_text(services::GistError::Kind kind) const {
    // The braces fill the members in order, so m_seconds reaches the rate limit text.
    return services::GistError{kind, m_text, m_seconds}.display();
}

std::string AppError::display() const {
    switch (m_kind) {
        case Kind::Io:
            return m_text;
        case Kind::NoFolderOpen:
            return "No folder is currently open";
        case Kind::PathNotAbsolute:
            return "Path must be absolute";
        case Kind::OutsideWorkspace:
            return "Path is outside the current workspace";
        case Kind::NotMarkdown:
            return "Only markdown files can be read";
        case Kind::FileTooLarge:
            return m_text;
        case Kind::ImageTooLarge:
            return "Image data is too large (max ~10MB)";
        case Kind::GitHubApi:
            return gist_text(services::GistError::Kind::GitHubApi);
        case Kind::AuthRequired:
            return gist_text(services::GistError::Kind::AuthRequired);
        case Kind::TokenExpired:
            return gist_text(services::GistError::Kind::TokenExpired);
        case Kind::DeviceFlowTimeout:
            return gist_text(services::GistError::Kind::DeviceFlowTimeout);
        case Kind::RateLimited:
            return gist_text(services::GistError::Kind::RateLimited);
        case Kind::Network:
            return gist_text(services::GistError::Kind::Network);
        case Kind::Keychain:
            return gist_text(services::GistError::Kind::Keychain);
        case Kind::Message:
            return m_text;
    }
    // Reached only if m_kind holds no listed value. Without a default case, the compiler can warn
    // when a new kind is not handled.
    return m_text;
}

}  // namespace quillet
