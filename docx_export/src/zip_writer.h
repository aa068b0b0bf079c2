// Writes package parts into a ZIP archive held in memory (libzip). Parts keep their order;
// pictures are stored, XML is deflated at the fastest level; entry times are fixed so the same
// document gives the same bytes. Errors are libzip's message. Thread-compatible.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "package_parts.h"

namespace quillet::docx_export {

Result<std::string, std::string> write_zip(const std::vector<PackagePart>& parts);

}  // namespace quillet::docx_export
