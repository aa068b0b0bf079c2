// The frame's last step: picture placeholders left by the body walker become image links
// with the picture's alt text (Markdown) or the alt text alone (plain text).
#pragma once

#include <string>
#include <vector>

#include "converter/body_walker.h"

namespace dovetext::docx {

void resolve_image_placeholders(std::string& markdown, std::string& plain,
                                const std::vector<ImageRecord>& images);

}  // namespace dovetext::docx
