/*
 * Appends JSON strings and doubles to a caller's buffer, leaving what is already in it untouched.
 * Both have a short path for common input: plain bytes are copied in runs, and integral doubles
 * are written as integers.
 */
#include "common/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace quillet::json_text {

void append_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the plain bytes before this one: with "ab", a line break and "cd", that is "ab",
        // and the append after the loop writes "cd".
        out.append(s.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                out.append("u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void append_double(std::string& out, double v) {
    // Milliseconds since the epoch take this path; anything else is written by the library.
    if (!std::signbit(v) && v < 1e15 && std::trunc(v) == v) {
        // Below 1e15 the value has at most 15 digits and converts exactly. Minus zero must not get
        // here, since an integer would lose its sign.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
        out.append(buf, r.ptr);
        out.append(".0");
        return;
    }
    // NaN and infinities come here too and are written as null.
    out += nlohmann::json(v).dump();
}

}  // namespace quillet::json_text
