/*
 * Assembles the parts of a .docx package as name and content pairs, ready for zipping.
 * package_parts is the entry point: the helpers above it return the XML text of one part each,
 * mostly fixed markup, while the document relationships are built from the pictures and links of
 * the export. The parts refer to each other by name and by id, so a part name has to agree in the
 * part list, the content types and the relationships.
 */
#include "package_parts.h"

#include <string_view>

#include "xml_text.h"

namespace quillet::docx_export {
namespace {

constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Namespace of the .rels files themselves. kRelNs is a different one, bound to the r: prefix that
// parts use to point at a relationship id.
constexpr const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Gives a content type for each part. The Default entries work by file extension and cover the
// .rels files and the PNG pictures, so adding a picture needs no change here. XML parts with a
// specific type need an Override, since the default for .xml is only plain application/xml.
std::string content_types() {
    std::string s = kXmlDecl;
    s += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    struct Override {
        const char* part;
        const char* type;
    };
    // Part names here start with a slash, while package_parts lists the same names without one. A
    // new XML part needs an entry in both places, and a relationship that leads to it.
    static constexpr Override kOverrides[] = {
        {"/word/document.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"/word/settings.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
        {"/word/fontTable.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
        {"/word/comments.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"},
        {"/word/numbering.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"},
        {"/word/commentsExtended.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.commentsExtended+xml"},
        {"/word/footnotes.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml",
         "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
        {"/docProps/custom.xml",
         "application/vnd.openxmlformats-officedocument.custom-properties+xml"},
    };
    for (const auto& o : kOverrides) {
        s += "<Override PartName=\"";
        s += o.part;
        s += "\" ContentType=\"";
        s += o.type;
        s += "\"/>";
    }
    s += "</Types>";
    return s;
}

std::string root_rels() {
    std::string s = kXmlDecl;
    s += "<Relationships xmlns=\"";
    s += kPkgRelNs;
    s += "\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"word/document.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
         "core-properties\" Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "extended-properties\" Target=\"docProps/app.xml\"/>"
         "<Relationship Id=\"rId4\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "custom-properties\" Target=\"docProps/custom.xml\"/>"
         "</Relationships>";
    return s;
}

// A link target as a URI reference: bytes that may not appear in one (blanks, controls,
// non-ASCII, quotes and the like) are percent-encoded; everything else stays as written.
std::string uri_reference(std::string_view target) {
    // '%' counts as plain, so a target that is already encoded is not encoded twice: "a b%20c"
    // becomes "a%20b%20c". '&' also stays, and is left to the XML escaping in the caller.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(target.size());
    for (char ch : target) {
        // As unsigned, bytes from 0x80 up fail the range test and give valid table indexes below;
        // each byte of a UTF-8 sequence is encoded by itself, so C3 A9 becomes "%C3%A9".
        auto c = static_cast<unsigned char>(ch);
        bool plain = c > 0x20 && c < 0x7F &&
                     std::string_view("\"<>\\^`{|}").find(ch) == std::string_view::npos;
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Maps the relationship ids used in the document body to their targets. Three groups share one id
// space and must not collide: the fixed rId1 to rId7, the pictures under their own ids, and the
// links under ids made from their position. Picture pointers must not be null.
std::string document_rels(const std::vector<std::shared_ptr<const Picture>>& pictures,
                          const std::vector<std::string>& links) {
    std::string s = kXmlDecl;
    s += "<Relationships xmlns=\"";
    s += kPkgRelNs;
    s += "\">";
    struct Rel {
        const char* id;
        const char* type;
        const char* target;
    };
    // Targets are relative to the word folder, because this part describes word/document.xml.
    static constexpr Rel kRels[] = {
        {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
         "styles.xml"},
        {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings",
         "settings.xml"},
        {"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable",
         "fontTable.xml"},
        {"rId4", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments",
         "comments.xml"},
        {"rId5", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering",
         "numbering.xml"},
        {"rId6", "http://schemas.microsoft.com/office/2011/relationships/commentsExtended",
         "commentsExtended.xml"},
        {"rId7", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes",
         "footnotes.xml"},
    };
    for (const auto& r : kRels) {
        s += "<Relationship Id=\"";
        s += r.id;
        s += "\" Type=\"";
        s += r.type;
        s += "\" Target=\"";
        s += r.target;
        s += "\"/>";
    }
    for (const auto& p : pictures) {
        s += "<Relationship Id=\"";
        append_xml_attr(s, p->id);
        s +=
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/";
        // The file name is built from the picture id, and package_parts stores the picture under
        // the same name; change both together.
        append_xml_attr(s, p->id);
        s += ".png\"/>";
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        s += "<Relationship Id=\"";
        // Links are numbered from 1, as in Run::link, so links[0] gets the id for 1. Reordering
        // the list would send runs to the wrong target.
        s += link_relationship_id(static_cast<std::uint32_t>(i + 1));
        s += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "hyperlink\" Target=\"";
        // Percent-encoding comes first and XML escaping second. The other way round, the entities
        // made by the escaping would be treated as part of the address.
        append_xml_attr(s, uri_reference(links[i]));
        // External tells the reader that the target is an address outside the package and not a
        // part name.
        s += "\" TargetMode=\"External\"/>";
    }
    s += "</Relationships>";
    return s;
}

std::string app_props() {
    std::string s = kXmlDecl;
    s += "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
         " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<Application>Quillet</Application></Properties>";
    return s;
}

// An element without children is enough here, as each core property is optional; title, author and
// dates are simply not recorded.
std::string core_props() {
    std::string s = kXmlDecl;
    s += "<cp:coreProperties"
         " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
         " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
         " xmlns:dcterms=\"http://purl.org/dc/terms/\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
    return s;
}

std::string custom_props() {
    std::string s = kXmlDecl;
    s += "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\""
         " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"/>";
    return s;
}

// Wraps body in a root element with the w: and r: prefixes declared, so body can use both. Body
// goes in as it is, without escaping, and must already be well-formed XML; an empty string gives
// an element with no content.
std::string w_root(const char* element, const char* body) {
    std::string s = kXmlDecl;
    s += "<w:";
    s += element;
    s += " xmlns:w=\"";
    s += kW;
    s += "\" xmlns:r=\"";
    s += kRelNs;
    s += "\">";
    s += body;
    s += "</w:";
    s += element;
    s += ">";
    return s;
}

// Headings need defined styles to be read as headings (outline levels 0-5).
std::string styles() {
    // Sizes are in half-points, so 22 is 11 pt. Spacing is in twentieths of a point, so 160 is 8
    // pt, and an automatic line value counts 240ths of a line, so 259 is about 1.08 lines.
    std::string body =
        "<w:docDefaults><w:rPrDefault><w:rPr>"
        "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" "
        "w:cs=\"Calibri\"/>"
        "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\"/>"
        "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
        "<w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/>"
        "</w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
        "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
        "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
        "<w:unhideWhenUsed/></w:style>"
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\">"
        "<w:name w:val=\"Normal Table\"/><w:uiPriority w:val=\"99\"/><w:semiHidden/>"
        "<w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
        "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
        "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
        "</w:tblCellMar></w:tblPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Hyperlink\">"
        "<w:name w:val=\"Hyperlink\"/><w:basedOn w:val=\"DefaultParagraphFont\"/>"
        "<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/>"
        "<w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr></w:style>";
    // Half-points for levels 1 to 6: 16, 14, 13, 12, 11 and 11 pt.
    static constexpr int kSizes[6] = {32, 28, 26, 24, 22, 22};
    for (int level = 1; level <= 6; ++level) {
        std::string n = std::to_string(level);
        // The id comes out as "Heading1" to "Heading6"; paragraphs select a style by this id, not
        // by the display name. The child elements follow the order set by the schema, so keep it
        // when adding one.
        body += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\">";
        body += "<w:name w:val=\"heading " + n + "\"/>";
        body +=
            "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/>";
        if (level > 1) body += "<w:unhideWhenUsed/>";
        body += "<w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>";
        body += level == 1 ? "<w:spacing w:before=\"360\" w:after=\"120\"/>"
                           : "<w:spacing w:before=\"240\" w:after=\"80\"/>";
        // Outline levels count from 0, so heading 1 is written as level 0.
        body += "<w:outlineLvl w:val=\"" + std::to_string(level - 1) +
                "\"/></w:pPr><w:rPr><w:b/><w:bCs/>";
        // Level 6 has the same size as level 5, and the italics tell them apart.
        if (level == 6) body += "<w:i/><w:iCs/>";
        std::string sz = std::to_string(kSizes[level - 1]);
        body += "<w:sz w:val=\"" + sz + "\"/><w:szCs w:val=\"" + sz + "\"/></w:rPr></w:style>";
    }
    return w_root("styles", body.c_str());
}

// The footnotes listed here, -1 and 0, are the separators defined in footnotes(), and the ids must
// match. Compatibility mode 15 makes Word lay the file out by its current rules and not those of
// an older release.
std::string settings() {
    return w_root("settings",
                  "<w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"840\"/>"
                  "<w:characterSpacingControl w:val=\"doNotCompress\"/>"
                  "<w:footnotePr><w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/></w:footnotePr>"
                  "<w:compat><w:compatSetting w:name=\"compatibilityMode\""
                  " w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>");
}

// Only describes the fonts, so that a reader lacking one can choose a similar substitute; no font
// data is embedded.
std::string font_table() {
    return w_root(
        "fonts",
        "<w:font w:name=\"Calibri\"><w:charset w:val=\"00\"/><w:family w:val=\"swiss\"/>"
        "<w:pitch w:val=\"variable\"/></w:font>"
        "<w:font w:name=\"Consolas\"><w:charset w:val=\"00\"/><w:family w:val=\"modern\"/>"
        "<w:pitch w:val=\"fixed\"/></w:font>");
}

// Holds no notes from the text, only the line drawn above footnotes and the one used when a note
// continues on the next page.
std::string footnotes() {
    return w_root("footnotes",
                  "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr>"
                  "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
                  "<w:r><w:separator/></w:r></w:p></w:footnote>"
                  "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:pPr>"
                  "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
                  "<w:r><w:continuationSeparator/></w:r></w:p></w:footnote>");
}

// Does not go through w_root because its root element is in the w15 namespace. mc:Ignorable lets a
// reader that does not know w15 skip it, and works only while both prefixes are declared on this
// element.
std::string comments_extended() {
    std::string s = kXmlDecl;
    s += "<w15:commentsEx"
         " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
         " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\""
         " mc:Ignorable=\"w15\"/>";
    return s;
}

}  // namespace

// Takes over the document XML and lists the parts. Pictures must be the same list the body was
// built with, or its picture ids will have no relationship or file.
std::vector<PackagePart> package_parts(std::string document_xml,
                                       const std::vector<std::shared_ptr<const Picture>>& pictures,
                                       const std::vector<std::string>& links) {
    std::vector<PackagePart> parts;
    // 14 is the number of XML parts added below; it only saves reallocation, so a wrong number
    // would do no harm to the result.
    parts.reserve(14 + pictures.size());
    // A text part carries its content in the string and a null picture; the picture parts below do
    // the opposite.
    auto xml = [&](std::string name, std::string text) {
        parts.push_back(PackagePart{std::move(name), std::move(text), nullptr});
    };
    xml("[Content_Types].xml", content_types());
    xml("_rels/.rels", root_rels());
    xml("docProps/app.xml", app_props());
    xml("docProps/core.xml", core_props());
    xml("docProps/custom.xml", custom_props());
    xml("word/_rels/document.xml.rels", document_rels(pictures, links));
    xml("word/document.xml", std::move(document_xml));
    xml("word/styles.xml", styles());
    xml("word/settings.xml", settings());
    xml("word/fontTable.xml", font_table());
    // Comments and numbering are bare root elements, but they must exist because the content types
    // and relationships name them.
    xml("word/comments.xml", w_root("comments", ""));
    xml("word/numbering.xml", w_root("numbering", ""));
    xml("word/commentsExtended.xml", comments_extended());
    xml("word/footnotes.xml", footnotes());
    // The part shares ownership of the picture, so the image bytes are not copied and stay alive
    // as long as the part list does.
    for (const auto& p : pictures)
        parts.push_back(PackagePart{"word/media/" + p->id + ".png", {}, p});
    return parts;
}

}  // namespace quillet::docx_export
