// Writes one record to the leaf log hook under the library's target.
#pragma once

#include <string_view>

#include "dovetext/log.h"

namespace dovetext::detail {

inline void log(log::Level level, std::string_view message) {
    leaf::log::write(level, "dovetext", message);
}

}  // namespace dovetext::detail
