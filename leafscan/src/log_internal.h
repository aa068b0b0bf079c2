// Formatting helpers behind the library's log hook: LS_LOG_DEBUG(target, "text {}", x).
// Arguments are formatted only when the level is enabled.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "leafscan/log.h"

namespace leafscan::log::detail {

inline constexpr std::string_view kPdfParser = "leafscan::parser::pdf_parser";
inline constexpr std::string_view kLayout = "leafscan::parser::layout";
inline constexpr std::string_view kTableDetector = "leafscan::parser::table_detector";

template <class... Args>
void record(Level level, std::string_view target, std::string_view fmt, Args&&... args) {
    if (!enabled(level)) return;
    write(level, target, leaf::log::format(fmt, std::forward<Args>(args)...));
}

}  // namespace leafscan::log::detail

#define LS_LOG_WARN(target, ...) \
    ::leafscan::log::detail::record(::leafscan::log::Level::Warn, target, __VA_ARGS__)
#define LS_LOG_DEBUG(target, ...) \
    ::leafscan::log::detail::record(::leafscan::log::Level::Debug, target, __VA_ARGS__)
