/*
 * Reads an absolute URL in narrowing steps: parse cleans the text, takes the scheme, and for http
 * and https cuts out the authority for valid_special_authority. That splits off user info and
 * port, then sends a bracketed host to valid_ipv6 and a host whose last label is numeric to
 * valid_ipv4. Other schemes return early with an empty host, so nothing after their colon is
 * checked. The helpers keep no state; the views they pass around must not outlive the string they
 * point into.
 */
#include "common/url.h"

#include <cstdint>
#include <vector>

#include "leaf/utf8.h"

namespace quillet::url {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A percent sign without two hex digits after it is copied as it stands: "%41" gives "A", while
// "%4" and "%zz" stay unchanged. Decoding is one pass, so "%2541" gives "%41".
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Runs on the decoded host, so an escape such as "%2F" cannot bring in a slash, and a percent sign
// left over from decoding makes the host fail. Bytes from 0x80 up pass, which lets UTF-8 names
// through.
bool forbidden_domain_char(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '#':
        case '%':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// One IPv4 part: decimal, 0x-hex or 0-octal. nullopt when not a number.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : part) {
        // hex_value serves all three radixes; the range test then rejects a digit too large for
        // the radix, as the 8 in "08".
        int d = hex_value(c);
        if (d < 0 || d >= radix) return std::nullopt;
        v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull * 256) v = 0xFFFFFFFFull * 256;  // saturate; still out of range
    }
    return v;
}

// Returns at least one piece, so callers may use back() without a check: "1.2." gives "1", "2" and
// an empty piece, and an empty string gives one empty piece.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '.') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The host "ends in a number": it must then be a valid IPv4 address.
bool ends_in_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_digit(c);
        if (digits) return true;
    }
    return ipv4_number(last).has_value();
}

bool valid_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return false;
    std::vector<std::uint64_t> nums;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return false;
        nums.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < nums.size(); ++i)
        if (nums[i] > 255) return false;
    // The last part fills all the bytes the earlier parts leave. With four parts the limit is 1 <<
    // 8, with two it is 1 << 24, so "1.256" is valid although 256 exceeds one byte.
    std::uint64_t limit = 1ull << (8 * (5 - nums.size()));
    return nums.back() < limit;
}

bool valid_ipv6(std::string_view s) {
    if (s.empty()) return false;
    int groups = 0;
    bool compressed = false;
    std::size_t i = 0;
    if (s.substr(0, 2) == "::") {
        compressed = true;
        i = 2;
    } else if (s[0] == ':') {
        return false;
    }
    while (i < s.size()) {
        if (s[i] == ':') {
            // Meets the first colon of a "::" left by the group code below, or a stray extra
            // colon. A second compression is refused, since the length of each would be ambiguous.
            if (compressed || i + 1 >= s.size() || s[i + 1] != ':') return false;
            compressed = true;
            i += 2;
            continue;
        }
        std::size_t start = i;
        while (i < s.size() && hex_value(s[i]) >= 0 && i - start < 4) ++i;
        if (i < s.size() && s[i] == '.') {  // embedded IPv4 in the last two groups
            std::string_view v4 = s.substr(start);
            auto parts = split_dots(v4);
            if (parts.size() != 4) return false;
            for (auto p : parts) {
                if (p.empty() || p.size() > 3) return false;
                for (char c : p)
                    if (!is_digit(c)) return false;
                if (p.size() > 1 && p[0] == '0') return false;
                if (std::stoi(std::string(p)) > 255) return false;
            }
            groups += 2;
            i = s.size();
            break;
        }
        if (i == start) return false;
        ++groups;
        if (i < s.size()) {
            if (s[i] != ':') return false;
            if (i + 1 < s.size() && s[i + 1] == ':') continue;
            ++i;
            if (i == s.size()) return false;
        }
    }
    return compressed ? groups < 8 : groups == 8;
}

bool valid_special_authority(std::string_view authority, std::string& host_out) {
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port = rest.substr(1);
        }
        if (!valid_ipv6(host.substr(1, close - 1))) return false;
        host_out = std::string(host.substr(0, close + 1));
    } else {
        if (auto colon = host.find(':'); colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
        }
        if (host.empty()) return false;
        std::string decoded = percent_decode(host);
        if (!leaf::utf8::is_valid(decoded)) return false;
        std::string folded;
        for (char c : decoded) {
            if (forbidden_domain_char(static_cast<unsigned char>(c))) return false;
            folded += lower(c);
        }
        if (ends_in_number(folded) && !valid_ipv4(folded)) return false;
        host_out = decoded;
    }
    // An empty port, as in "host:", is accepted. Testing the range at each digit stops a long run
    // of digits before value can overflow.
    if (port.size() > 0) {
        std::uint64_t value = 0;
        for (char c : port) {
            if (!is_digit(c)) return false;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > 65535) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Url> parse(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string input;
    input.reserve(text.size());
    // Tabs and line breaks are dropped wherever they stand, even inside the scheme, so a URL
    // wrapped over lines still parses.
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    if (input.empty() || !is_alpha(input[0])) return std::nullopt;
    std::size_t i = 1;
    while (i < input.size() && (is_alpha(input[i]) || is_digit(input[i]) || input[i] == '+' ||
                                input[i] == '-' || input[i] == '.'))
        ++i;
    if (i >= input.size() || input[i] != ':') return std::nullopt;

    Url out;
    for (std::size_t k = 0; k < i; ++k) out.scheme += lower(input[k]);
    if (out.scheme != "http" && out.scheme != "https") return out;

    std::string_view rest = std::string_view(input).substr(i + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    std::size_t end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, end);
    if (!valid_special_authority(authority, out.host)) return std::nullopt;
    return out;
}

}  // namespace quillet::url
