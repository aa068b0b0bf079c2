// Text for XML 1.0 parts: invalid UTF-8 becomes U+FFFD, characters XML does not allow
// (C0 controls other than tab, line feed and carriage return; U+FFFE, U+FFFF) are dropped,
// and the markup characters are escaped. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace quillet::docx_export {

// Escapes &, < and > (character data).
void append_xml_text(std::string& out, std::string_view text);
// Escapes &, <, > and " (attribute values in double quotes).
void append_xml_attr(std::string& out, std::string_view text);

}  // namespace quillet::docx_export
