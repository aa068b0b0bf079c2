// A small absolute-URL reader following the WHATWG URL Standard's basic parser for what the
// program needs: the scheme of any URL, and the full host and port validation of the
// special schemes http and https.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::url {

struct Url {
    std::string scheme;  // lower-cased, without ":"
    std::string host;    // http(s) only: the host as written (percent-decoded)
};

// nullopt when the text is not an absolute URL (no base URL is ever used).
std::optional<Url> parse(std::string_view text);

}  // namespace quillet::url
