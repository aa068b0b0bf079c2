// The log hook: libraries write diagnostics only through it, so that the host program
// decides where they go. Until a sink is set, records are dropped.
//
// Thread-safe; the sink may be called from any thread that writes and must not call back
// into the hook.
#pragma once

#include <string_view>

namespace leaf::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

using Sink = void (*)(Level level, std::string_view target, std::string_view message, void* user);

// Records above max_level are not formatted. nullptr drops every record.
void set_sink(Sink sink, void* user, Level max_level = Level::Debug);

bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

}  // namespace leaf::log
