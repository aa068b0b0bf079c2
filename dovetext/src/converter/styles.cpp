/*
 * Builds two lookup tables from XML parts and answers questions about them: which heading level a
 * paragraph style has, and whether a list level is ordered or bulleted. Both parsers run once over
 * the reader's events and carry the current element in local variables. They stop at malformed XML
 * and keep what was gathered until then. The two lookups take the finished tables, and a missing
 * entry means a plain paragraph or no list format.
 */
#include "converter/styles.h"

#include <algorithm>
#include <vector>

#include "converter/ooxml_utils.h"
#include "converter/xml_reader.h"
#include "leaf/utf8.h"

namespace dovetext::docx {

StyleMap parse_styles(std::string_view xml) {
    StyleMap styles;
    std::optional<std::string> id;
    std::uint8_t level = 0;
    bool found = false;
    xml::Reader reader(xml);
    for (;;) {
        xml::Event e = reader.next();
        if (e == xml::Event::Eof || e == xml::Event::Bad) break;
        if (e == xml::Event::Start || e == xml::Event::Empty) {
            auto local = reader.local_name();
            if (local == "style") {
                // Clears what the previous style left behind, so a style without an id or heading
                // cannot inherit its level.
                id.reset();
                level = 0;
                found = false;
                if (auto v = reader.attribute("styleId")) {
                    id = leaf::utf8::lossy(*v);
                    // An id such as "Heading2" sets the level at once; a heading name found later
                    // inside the style replaces it.
                    if (auto n = ooxml::heading_number(*id)) {
                        level = *n;
                        found = true;
                    }
                }
            } else if (local == "name" && id) {
                if (auto v = reader.attribute("val")) {
                    std::string lower = ooxml::ascii_lower(*v);
                    // More lenient than heading_number: spaces are trimmed around the name and
                    // before the number, so " Heading 1 " gives 1.
                    std::string_view name = ooxml::trim(lower);
                    if (name.size() > 7 && name.substr(0, 7) == "heading") {
                        auto n = ooxml::parse_u8(ooxml::trim(name.substr(7)));
                        if (n && *n >= 1 && *n <= 9) {
                            level = *n;
                            found = true;
                        }
                    }
                }
            }
        } else if (e == xml::Event::End && reader.local_name() == "style") {
            // Stored at the closing tag, when both id and name have been seen. Styles that are no
            // headings get no entry.
            if (found && id) styles[*id] = level;
        }
    }
    return styles;
}

markdown::ParagraphKind heading_level_from_style(std::string_view value, const StyleMap& styles) {
    // The value itself is tried before the table, so "Heading2" works even without a styles part.
    // Levels 7 to 9 are lowered to 6, the deepest heading Markdown has.
    if (auto n = ooxml::heading_number(value))
        return markdown::ParagraphKind::heading(std::min<std::uint8_t>(*n, 6));
    auto it = styles.find(std::string(value));
    if (it != styles.end())
        return markdown::ParagraphKind::heading(std::min<std::uint8_t>(it->second, 6));
    return markdown::ParagraphKind::plain();
}

bool is_ordered_format(std::string_view format) {
    // The comparison is case-sensitive, and a format not listed here counts as a bullet.
    return format == "decimal" || format == "decimalZero" || format == "lowerLetter" ||
           format == "upperLetter" || format == "lowerRoman" || format == "upperRoman";
}

NumberingMap parse_numbering(std::string_view xml) {
    // Numbering is indirect: a num points to an abstractNum, which holds the levels. Both sides
    // are collected separately and joined after the loop, so their order in the part does not
    // matter.
    std::map<std::string, std::string> instance_abstract;
    std::map<std::string, std::vector<std::pair<std::uint8_t, bool>>> abstract_levels;
    std::optional<std::string> abstract_id;
    bool in_abstract = false;
    std::uint8_t level = 0;
    bool level_valid = false;
    bool in_level = false;
    std::optional<std::string> num_id;
    bool in_num = false;

    xml::Reader reader(xml);
    for (;;) {
        xml::Event e = reader.next();
        if (e == xml::Event::Eof || e == xml::Event::Bad) break;
        const bool start = e == xml::Event::Start;
        if (start || e == xml::Event::Empty) {
            auto local = reader.local_name();
            if (local == "abstractNum") {
                auto v = reader.attribute("abstractNumId");
                abstract_id = v ? std::optional<std::string>(leaf::utf8::lossy(*v)) : std::nullopt;
                // An empty element has no content, so it must not open a scope; otherwise the
                // levels that follow would be credited to it.
                in_abstract = start;
                if (!start) abstract_id.reset();
            } else if (local == "lvl" && start && in_abstract) {
                auto v = reader.attribute("ilvl");
                auto n = v ? ooxml::parse_u8(*v) : std::nullopt;
                // The 0 is just a filler when ilvl is missing or unreadable; level_valid then
                // keeps the numFmt below from being recorded under level 0.
                level = n.value_or(0);
                level_valid = n.has_value();
                in_level = true;
            } else if (local == "numFmt" && in_level && abstract_id && level_valid) {
                // in_level is set only inside an abstractNum, so a numFmt within a num has no
                // effect. A missing val is recorded as a bullet.
                auto v = reader.attribute("val");
                abstract_levels[*abstract_id].emplace_back(level, v && is_ordered_format(*v));
            } else if (local == "num") {
                auto v = reader.attribute("numId");
                num_id = v ? std::optional<std::string>(leaf::utf8::lossy(*v)) : std::nullopt;
                in_num = start;
                if (!start) num_id.reset();
            } else if (local == "abstractNumId" && in_num && num_id) {
                // Links the num to its abstractNum; a repeated numId takes the later link.
                if (auto v = reader.attribute("val"))
                    instance_abstract[*num_id] = leaf::utf8::lossy(*v);
            }
        } else if (e == xml::Event::End) {
            auto local = reader.local_name();
            if (local == "abstractNum") {
                abstract_id.reset();
                in_abstract = false;
            } else if (local == "lvl") {
                level_valid = false;
                in_level = false;
            } else if (local == "num") {
                num_id.reset();
                in_num = false;
            }
        }
    }

    NumberingMap out;
    // If num "3" points to abstract "0", whose level 0 is decimal, the entry {"3", 0} becomes
    // true. A num whose abstract has no recorded levels is left out, and for a level listed twice
    // the last format wins.
    for (const auto& [num, abstract] : instance_abstract) {
        auto it = abstract_levels.find(abstract);
        if (it == abstract_levels.end()) continue;
        for (const auto& [lvl, ordered] : it->second) out[{num, lvl}] = ordered;
    }
    return out;
}

std::optional<ListFormat> lookup_list_format(const NumberingMap& numbering, std::string_view num_id,
                                             std::uint8_t level) {
    auto it = numbering.find({std::string(num_id), level});
    // No entry is kept apart from a bullet, so the caller can tell an unknown list from an
    // unordered one.
    if (it == numbering.end()) return std::nullopt;
    return it->second ? ListFormat::Ordered : ListFormat::Bullet;
}

}  // namespace dovetext::docx
