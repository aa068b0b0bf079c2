// Process-wide leveled logger writing one line per record to standard error.
//
// Thread-safe. Records below the configured level for their target are not formatted:
//   QLOG_INFO("quillet", "Loaded {} cached gists", n);   // std::format-like "{}" holes
// Configuration comes from the environment once at start-up (init_from_env): the filter
// variable holds comma-separated directives, each "level", "target=level" or "target",
// optionally followed by "/pattern" (records whose text lacks the pattern are dropped).
// The libraries' records (leaf log hook: "dovetext", "leafscan::...") pass the same filter.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "leaf/log.h"

namespace quillet::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Configures the logger from a filter text and a style text ("always", "never", other =
// colour when stderr is a terminal). Invalid directives are reported once on stderr and
// skipped. Returns the number of invalid directives.
int init(std::string_view filter, std::string_view style);

// Reads QUILLET_LOG (default "info") and QUILLET_LOG_STYLE.
void init_from_env();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

// Redirects records to a callback instead of stderr (tests); nullptr restores stderr.
using Sink = void (*)(Level, std::string_view target, std::string_view message, void* user);
void set_sink(Sink sink, void* user);

using leaf::log::format;

template <class... Args>
void record(Level level, std::string_view target, std::string_view fmt, Args&&... args) {
    if (!log::enabled(level, target)) return;
    log::write(level, target, format(fmt, std::forward<Args>(args)...));
}

}  // namespace quillet::log

#define QLOG_ERROR(target, ...) \
    ::quillet::log::record(::quillet::log::Level::Error, target, __VA_ARGS__)
#define QLOG_WARN(target, ...) \
    ::quillet::log::record(::quillet::log::Level::Warn, target, __VA_ARGS__)
#define QLOG_INFO(target, ...) \
    ::quillet::log::record(::quillet::log::Level::Info, target, __VA_ARGS__)
#define QLOG_DEBUG(target, ...) \
    ::quillet::log::record(::quillet::log::Level::Debug, target, __VA_ARGS__)
#define QLOG_TRACE(target, ...) \
    ::quillet::log::record(::quillet::log::Level::Trace, target, __VA_ARGS__)
