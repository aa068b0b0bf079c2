// Formatting helpers behind the library's log hook: LS_LOG_DEBUG(target, "text {}", x).
// Arguments are formatted only when the level is enabled.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "leafscan/log.h"

namespace leafscan::log::detail {

inline constexpr std::string_view kPdfParser = "leafscan::parser::pdf_parser";
inline constexpr std::string_view kLayout = "leafscan::parser::layout";
inline constexpr std::string_view kTableDetector = "leafscan::parser::table_detector";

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

template <class... Args>
void record(Level level, std::string_view target, std::string_view fmt, Args&&... args) {
    if (!enabled(level)) return;
    std::ostringstream out;
    format_into(out, fmt, std::forward<Args>(args)...);
    write(level, target, out.str());
}

}  // namespace leafscan::log::detail

#define LS_LOG_WARN(target, ...) \
    ::leafscan::log::detail::record(::leafscan::log::Level::Warn, target, __VA_ARGS__)
#define LS_LOG_DEBUG(target, ...) \
    ::leafscan::log::detail::record(::leafscan::log::Level::Debug, target, __VA_ARGS__)
