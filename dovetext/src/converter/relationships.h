// The relationship table of the main document part ("word/_rels/document.xml.rels").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dovetext::docx {

struct Relationship {
    std::string target;
    std::string type;  // empty when absent
};

using Relationships = std::unordered_map<std::string, Relationship>;

// Never fails; a malformed stretch ends the reading and keeps the entries read so far.
// A later entry with the same id replaces the earlier one.
Relationships parse_relationships(std::string_view xml);

const Relationship* lookup_relationship(const Relationships& rels, std::string_view id);

}  // namespace dovetext::docx
