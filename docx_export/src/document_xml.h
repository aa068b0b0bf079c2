// Serialises the document body as the word/document.xml part: the blocks in order, then
// the section settings (A4 portrait with fixed margins). Pure function.
#pragma once

#include <string>
#include <vector>

#include "document_model.h"

namespace quillet::docx_export {

std::string write_document_xml(const std::vector<Block>& body);

}  // namespace quillet::docx_export
