/*
 * Filters records by target and level and writes them to stderr or to a callback. init parses the
 * filter text into a Config on the side and swaps it in under g_config_mutex, while enabled and
 * write read it under shared locks. Callers ask enabled first and then write, which applies the
 * text pattern but does not check the level again. Library records arrive through from_libraries
 * and take the same two steps.
 */
#include "common/log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "leaf/log.h"

namespace quillet::log {
namespace {

struct Directive {
    std::string target;  // empty: every target
    Level level;
};

struct Config {
    // Until init runs, records up to Info pass for every target.
    std::vector<Directive> directives{{"", Level::Info}};
    std::string pattern;
    bool colour = false;
    Sink sink = nullptr;
    void* sink_user = nullptr;
};

std::shared_mutex g_config_mutex;
Config g_config;
// Held while a line is printed; separate from the config lock so that slow output does not hold up
// filter checks.
std::mutex g_write_mutex;

// Ignores ASCII case and leaves `out` alone when the word is unknown.
bool parse_level(std::string_view text, Level& out) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    static const std::pair<const char*, Level> kLevels[] = {
        {"off", Level::Off},   {"error", Level::Error}, {"warn", Level::Warn},
        {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace},
    };
    for (auto& [name, level] : kLevels) {
        if (lower == name) {
            out = level;
            return true;
        }
    }
    return false;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// A target matches a directive target when it equals it or continues it at a "::" boundary.
bool target_matches(std::string_view target, std::string_view prefix) {
    if (prefix.empty()) return true;
    if (target.size() < prefix.size() || target.substr(0, prefix.size()) != prefix) return false;
    // "leafscan" covers "leafscan::walk" but not "leafscanner".
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

const char* level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN ";
        case Level::Info:
            return "INFO ";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
        case Level::Off:
            break;
    }
    return "";
}

const char* level_colour(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[35m";
        case Level::Off:
            break;
    }
    return "";
}

// Records of the libraries, through the leaf hook, under the same filter.
void from_libraries(leaf::log::Level level, std::string_view target, std::string_view message,
                    void*) {
    const auto same = static_cast<Level>(level);  // the same numbering
    // The hook was given one level for all targets, so the per-target check happens here.
    if (enabled(same, target)) write(same, target, message);
}

}  // namespace

int init(std::string_view filter, std::string_view style) {
    Config next;
    next.directives.clear();
    int invalid = 0;
    std::string_view rest = filter;
    // The pattern is cut off first, at the first slash, so it may itself hold commas and slashes.
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        next.pattern = std::string(rest.substr(slash + 1));
        rest = rest.substr(0, slash);
    }
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view item = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (item.empty()) continue;
        Level level;
        auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            // Level words win over target names: "debug" sets the level for every target, while
            // "leafscan" alone opens that target up to Trace.
            if (parse_level(item, level)) {
                next.directives.push_back({"", level});
            } else if (valid_target(item)) {
                next.directives.push_back({std::string(item), Level::Trace});
            } else {
                std::fprintf(stderr, "warning: invalid logging spec '%.*s', ignoring it\n",
                             static_cast<int>(item.size()), item.data());
                ++invalid;
            }
            continue;
        }
        std::string_view target = trim(item.substr(0, eq));
        std::string_view lvl = trim(item.substr(eq + 1));
        if (!valid_target(target) || !parse_level(lvl, level)) {
            std::fprintf(stderr, "warning: invalid logging spec '%.*s', ignoring it\n",
                         static_cast<int>(item.size()), item.data());
            ++invalid;
            continue;
        }
        next.directives.push_back({std::string(target), level});
    }
    // An empty filter, or one with no valid directive, leaves errors only.
    if (next.directives.empty()) next.directives.push_back({"", Level::Error});
    if (style == "always")
        next.colour = true;
    else if (style == "never")
        next.colour = false;
    else
        next.colour = isatty(STDERR_FILENO) == 1;

    // Finds the most verbose level of any directive; for "info,leafscan=debug" it is Debug. A
    // lower level given to the hook would cut off records that some directive allows.
    Level most = Level::Off;
    for (const auto& d : next.directives)
        if (static_cast<int>(d.level) > static_cast<int>(most)) most = d.level;
    {
        std::unique_lock lock(g_config_mutex);
        // `next` starts without a sink, so the installed one is carried over; otherwise a second
        // init would drop it.
        next.sink = g_config.sink;
        next.sink_user = g_config.sink_user;
        g_config = std::move(next);
    }
    leaf::log::set_sink(from_libraries, nullptr, static_cast<leaf::log::Level>(most));
    return invalid;
}

// A filter variable that is set but empty does not get the default: it means errors only.
void init_from_env() {
    const char* filter = std::getenv("QUILLET_LOG");
    const char* style = std::getenv("QUILLET_LOG_STYLE");
    init(filter ? filter : "info", style ? style : "auto");
}

bool enabled(Level level, std::string_view target) {
    std::shared_lock lock(g_config_mutex);
    // The most specific (longest) matching directive decides.
    const Directive* best = nullptr;
    // With ">=", the later of two equally long directives wins, so "info,warn" means warn. In
    // "info,leafscan=warn", the target "leafscan::walk" gets warn because 8 characters beat none.
    for (const auto& d : g_config.directives) {
        if (target_matches(target, d.target) && (!best || d.target.size() >= best->target.size()))
            best = &d;
    }
    // Larger numbers are more verbose, so Warn (2) passes an Info (3) limit and Debug (4) does
    // not. No match means disabled.
    return best && level != Level::Off && static_cast<int>(level) <= static_cast<int>(best->level);
}

// A write already under way may still call the previous sink after this returns, so its user data
// must live on.
void set_sink(Sink sink, void* user) {
    std::unique_lock lock(g_config_mutex);
    g_config.sink = sink;
    g_config.sink_user = user;
}

void write(Level level, std::string_view target, std::string_view message) {
    // Copied out so that the lock is free before the sink runs; a sink may then call set_sink
    // without deadlock.
    Sink sink;
    void* user;
    bool colour;
    {
        std::shared_lock lock(g_config_mutex);
        if (!g_config.pattern.empty() && message.find(g_config.pattern) == std::string_view::npos)
            return;
        sink = g_config.sink;
        user = g_config.sink_user;
        colour = g_config.colour;
    }
    if (sink) {
        sink(level, target, message, user);
        return;
    }
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    // The reentrant form, since threads may format stamps at the same time; UTC matches the "Z" in
    // the line.
    gmtime_r(&secs, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    std::lock_guard lock(g_write_mutex);
    // Target and message are views that need not end in a zero byte, so their lengths are passed.
    std::fprintf(stderr, "[%s.%03dZ %s%s%s %.*s] %.*s\n", stamp, static_cast<int>(millis),
                 colour ? level_colour(level) : "", level_name(level), colour ? "\x1b[0m" : "",
                 static_cast<int>(target.size()), target.data(), static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
}

}  // namespace quillet::log
