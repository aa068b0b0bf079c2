// services::Error: the failure of a workspace service. Commands turn it into AppError
// (same variants, same texts); services stay free of the app layer.
//
// Plain value type; thread-compatible.
#pragma once

#include <string>

#include "common/result.h"

namespace quillet::services {

struct Error {
    enum class Kind {
        Io,  // os_error set, or text for an I/O fault without errno
        NoFolderOpen,
        PathNotAbsolute,
        OutsideWorkspace,
        NotMarkdown,
        FileTooLarge,  // text holds the whole message
        ImageTooLarge,
        Message,  // text holds the whole message
    };

    Kind kind = Kind::Io;
    int os_error = 0;
    std::string text;

    static Error io(int err) { return Error{Kind::Io, err, {}}; }
    static Error io_text(std::string t) { return Error{Kind::Io, 0, std::move(t)}; }
    static Error message(std::string t) { return Error{Kind::Message, 0, std::move(t)}; }
    static Error of(Kind k) { return Error{k, 0, {}}; }

    bool operator==(const Error&) const = default;
};

template <class T>
using SvcResult = Result<T, Error>;
using SvcStatus = Status<Error>;

inline Err<Error> svc_fail(Error e) {
    return Err<Error>{std::move(e)};
}
inline Err<Error> svc_fail_errno(int err) {
    return Err<Error>{Error::io(err)};
}

// "<strerror text> (os error N)": the operating system's text for errno `err`.
std::string os_error_text(int err);

// Texts shared by several services.
inline constexpr const char* kAlreadyExists = "A file or folder with that name already exists";
inline constexpr const char* kNotRegularFile = "Not a regular file";
inline constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

}  // namespace quillet::services
