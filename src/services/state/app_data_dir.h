// The application data directory: $XDG_DATA_HOME (only when set, not empty and absolute)
// or $HOME/.local/share (HOME, else the password database), joined with the application
// identifier. Worked out anew on every call; never creates anything. Thread-safe.
#pragma once

#include <string>

#include "common/result.h"

namespace quillet::services {

inline constexpr const char* kAppIdentifier = "com.quillet.app";

// The directory, or a text saying that no home directory could be found.
Result<std::string, std::string> app_data_dir();

}  // namespace quillet::services
