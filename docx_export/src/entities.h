// Character references as the Markdown parser reports them ("&amp;", "&#123;", "&#x7B;").
// Named references are looked up in the HTML5 table (generated at build time); numeric ones
// are decoded, with 0, surrogates and values above U+10FFFF giving U+FFFD. An unknown name
// stays literal text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::docx_export {

// Appends the decoded text of one reference to `out`.
void append_entity(std::string& out, std::string_view reference);

}  // namespace quillet::docx_export
