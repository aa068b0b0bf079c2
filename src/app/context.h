// The built-in application context: identity, the main window and the page's policy.
#pragma once

#include <string>

#include "common/version.h"
#include "shell/app_builder.h"

namespace quillet::app {

inline constexpr const char* kProductName = "Quillet";
inline constexpr const char* kIdentifier = "com.quillet.app";

// The content-security policy before the shell adds the script hashes.
std::string content_security_policy();

shell::AppContext build_context();

}  // namespace quillet::app
