// Log sink hook: the library writes diagnostics only through this hook, so that the host
// program decides where they go. Until a sink is set, records are dropped.
//
// Targets: "leafscan::parser::pdf_parser", "leafscan::parser::layout",
// "leafscan::parser::table_detector". Thread-safe; the sink may be called from any thread
// that runs the converter and must not call back into the library.
#pragma once

#include <string_view>

namespace leafscan::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

using Sink = void (*)(Level level, std::string_view target, std::string_view message, void* user);

// Records above max_level are not formatted. nullptr drops every record.
void set_sink(Sink sink, void* user, Level max_level = Level::Debug);

bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

}  // namespace leafscan::log
