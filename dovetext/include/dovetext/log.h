// A tiny log hook so the library never depends on a host logger. By default nothing is
// written. The sink is process-wide; set it before converting (not while conversions run).
#pragma once

#include <string_view>

namespace dovetext {

enum class LogLevel { Debug, Warn };

using LogSink = void (*)(LogLevel level, std::string_view message, void* user);

// Installs the sink (nullptr switches logging off).
void set_log_sink(LogSink sink, void* user);

}  // namespace dovetext
