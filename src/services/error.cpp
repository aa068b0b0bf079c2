/*
 * Builds error text from the pointer strerror_r returns, since the GNU variant may leave buf
 * unused.
 */
#include "services/error.h"

#include <cstring>

namespace quillet::services {

std::string os_error_text(int err) {
    char buf[256];
    const char* text = strerror_r(err, buf, sizeof buf);  // GNU variant
    return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace quillet::services
