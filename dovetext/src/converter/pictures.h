// The image pass: the picture parts that the document's image links name, read from the
// package under one byte budget for all pictures together.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "converter/body_walker.h"
#include "converter/zip_package.h"
#include "dovetext/convert.h"

namespace dovetext::docx {

// The package part a relationship target of "word/document.xml" names ("media/a.png" ->
// "word/media/a.png", "/word/media/a.png" -> "word/media/a.png"); empty when the target
// leaves the package root or is an absolute URL.
std::string picture_part_name(std::string_view target);

// One ExtractedImage per distinct picture name, in document order. A picture that is
// missing, unreadable or over what is left of `max_total_bytes` is left out with a warning.
// `cancelled` is asked before each picture: nullopt when it answers true.
std::optional<std::vector<ExtractedImage>> read_pictures(
    const ZipPackage& package, const std::vector<ImageRecord>& images,
    std::uint64_t max_total_bytes, std::vector<ConversionWarning>& warnings,
    const std::function<bool()>& cancelled = {});

}  // namespace dovetext::docx
