// The log hook: libraries write diagnostics only through it, so that the host program
// decides where they go. Until a sink is set, records are dropped.
//
// Thread-safe; the sink may be called from any thread that writes and must not call back
// into the hook.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace leaf::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

using Sink = void (*)(Level level, std::string_view target, std::string_view message, void* user);

// Records above max_level are not formatted. nullptr drops every record.
void set_sink(Sink sink, void* user, Level max_level = Level::Debug);

bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

namespace detail {
inline void format_into(std::ostringstream& out, std::string_view fmt) {
    out << fmt;
}
template <class A, class... Rest>
void format_into(std::ostringstream& out, std::string_view fmt, A&& a, Rest&&... rest) {
    auto pos = fmt.find("{}");
    if (pos == std::string_view::npos) {
        out << fmt;
        return;
    }
    out << fmt.substr(0, pos) << std::forward<A>(a);
    format_into(out, fmt.substr(pos + 2), std::forward<Rest>(rest)...);
}
}  // namespace detail

// A record's text: each "{}" of `fmt` in turn replaced by the next argument (operator<<).
// Holes beyond the arguments stay as written; arguments beyond the holes are dropped.
template <class... Args>
std::string format(std::string_view fmt, Args&&... args) {
    std::ostringstream out;
    detail::format_into(out, fmt, std::forward<Args>(args)...);
    return out.str();
}

}  // namespace leaf::log
