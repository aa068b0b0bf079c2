// The pictures of a serialised HTML page: every <img> start tag outside comments and raw-text
// elements (script, style, textarea, title) is handed to a callback that decides what becomes
// of it. The text is the page's own serialisation (attribute values quoted, text escaped); the
// scan is one pass without backtracking. Pure; thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::services {

// What becomes of one picture.
struct PictureChange {
    enum class Kind {
        Keep,     // the tag stays as written
        SetSrc,   // the tag stays with `src` replaced by `value` (written escaped)
        AltText,  // the tag gives way to its alt text
    };
    Kind kind = Kind::Keep;
    std::string value;
};

// `src` is the src attribute's value with character references decoded; a tag without src
// is kept without a call.
using PictureRewrite = std::function<PictureChange(const std::string& src)>;

std::string rewrite_pictures(std::string_view html, const PictureRewrite& rewrite);

}  // namespace quillet::services
