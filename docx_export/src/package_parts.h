// The fixed parts of the package and the parts that list the pictures. Pure functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document_model.h"

namespace quillet::docx_export {

struct PackagePart {
    std::string name;                        // e.g. "word/document.xml"
    std::string text;                        // the XML of an XML part
    std::shared_ptr<const Picture> picture;  // set for a media part (stored, not deflated)

    const std::string& bytes() const { return picture ? picture->png : text; }
};

// Every part of the package, "[Content_Types].xml" first, the pictures last.
// `links` are the hyperlink targets, named in the document by link_relationship_id(1..n).
std::vector<PackagePart> package_parts(std::string document_xml,
                                       const std::vector<std::shared_ptr<const Picture>>& pictures,
                                       const std::vector<std::string>& links = {});

}  // namespace quillet::docx_export
