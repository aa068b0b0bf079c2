// Writes one record to the sink installed with dovetext::set_log_sink (if any).
#pragma once

#include <string_view>

#include "dovetext/log.h"

namespace dovetext::detail {

void log(LogLevel level, std::string_view message);

}  // namespace dovetext::detail
