/*
 * Reads relationship elements into a table from id to target and type, which the body walk
 * receives to resolve ids. Keys and values are stored with references decoded and as valid UTF-8.
 */
#include "converter/relationships.h"

#include "converter/ooxml_utils.h"
#include "converter/xml_reader.h"
#include "leaf/utf8.h"

namespace dovetext::docx {
namespace {

// Attribute values here have their references decoded; one that does not decode is kept.
std::string decoded_value(std::string_view raw) {
    std::string out;
    // If decoding fails, the partial output is dropped and the raw text is used whole.
    if (!xml::decode_text(raw, out)) return leaf::utf8::lossy(raw);
    return leaf::utf8::lossy(out);
}

}  // namespace

Relationships parse_relationships(std::string_view xml) {
    Relationships rels;
    xml::Reader reader(xml);
    for (;;) {
        xml::Event e = reader.next();
        if (e == xml::Event::Eof || e == xml::Event::Bad) break;
        if ((e != xml::Event::Start && e != xml::Event::Empty) ||
            reader.local_name() != "Relationship")
            continue;
        auto id = reader.attribute("Id");
        auto target = reader.attribute("Target");
        // An entry needs both attributes; a missing type is stored as an empty string.
        if (!id || !target) continue;
        auto type = reader.attribute("Type");
        rels[decoded_value(*id)] =
            Relationship{decoded_value(*target), type ? decoded_value(*type) : std::string()};
    }
    return rels;
}

const Relationship* lookup_relationship(const Relationships& rels, std::string_view id) {
    // The pointer refers into `rels` and is valid as long as that entry exists.
    auto it = rels.find(std::string(id));
    return it == rels.end() ? nullptr : &it->second;
}

}  // namespace dovetext::docx
