#include "app/app_error.h"

#include <cstring>

namespace quillet {

AppError AppError::io_errno(int err) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    AppError e(Kind::Io, std::string(text) + " (os error " + std::to_string(err) + ")");
    e.m_errno = err;
    return e;
}

AppError AppError::io(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return io_errno(ec.value());
    return io_text(ec.message());
}

AppError AppError::io_text(std::string text) {
    return AppError(Kind::Io, std::move(text));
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
            return "GitHub API error: " + m_text;
        case Kind::AuthRequired:
            return "GitHub authentication required";
        case Kind::TokenExpired:
            return "GitHub token expired \u2014 please sign in again";
        case Kind::DeviceFlowTimeout:
            return "Device flow timed out \u2014 authorization was not completed";
        case Kind::RateLimited:
            return "Rate limited \u2014 retry after " + std::to_string(m_seconds) + " seconds";
        case Kind::Network:
            return "Network error: " + m_text;
        case Kind::Keychain:
            return "Keychain error: " + m_text;
        case Kind::Message:
            return m_text;
    }
    return m_text;
}

}  // namespace quillet
