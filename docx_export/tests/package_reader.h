// Test helpers: read a DOCX package back (libzip), parse its XML strictly (well-formedness,
// escapes, XML characters), and describe word/document.xml compactly:
//   P:Heading1 ind=720 jc=center "text"{b,i,f=Consolas,sz=20,c=999999} <br> <pic rIdImage1
//   952500x476250> T H["h1"{b}|"h2"{b}] R["a"|"b"]
// Packages are also saved to $QUILLET_DOCX_OUT (when set) for the LibreOffice/pandoc check.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx_export/docx_export.h"

namespace quillet::docx_export::testing {

// An element that owns its subtree by value. The lookup methods return pointers into that tree, so
// they hold only while the root lives and is not changed or moved. Names are compared as written,
// prefix included; namespaces are not resolved.
struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<XmlNode> children;
    std::string text;  // character data directly inside this element

    // Null when the attribute is absent, which differs from a present but empty value.
    const std::string* attr(std::string_view key) const {
        for (const auto& [k, v] : attrs)
            if (k == key) return &v;
        return nullptr;
    }
    // Looks at direct children only. Use it where the same name may also occur deeper, and find
    // where the depth does not matter.
    const XmlNode* child(std::string_view n) const {
        for (const auto& c : children)
            if (c.name == n) return &c;
        return nullptr;
    }
    // First descendant with this name (depth first).
    const XmlNode* find(std::string_view n) const {
        for (const auto& c : children) {
            if (c.name == n) return &c;
            // A child's whole subtree is searched before its next sibling, so the match is the
            // first in document order.
            if (const XmlNode* d = c.find(n)) return d;
        }
        return nullptr;
    }
    // Appends in document order without clearing the vector. It also descends into matches, so a
    // table nested in a table would be listed after the outer one.
    void find_all(std::string_view n, std::vector<const XmlNode*>& out) const {
        for (const auto& c : children) {
            if (c.name == n) out.push_back(&c);
            c.find_all(n, out);
        }
    }
};

// Strict enough for our parts: elements, attributes, character data, the five predefined
// entities and character references, comments and the XML declaration. On any fault the
// error text is set.
class XmlParser {
  public:
    // Keeps a view, so the text must outlive the parser. The position is not rewound, so use one
    // parser per parse.
    explicit XmlParser(std::string_view text) : m_s(text) {}

    // Keeps the open elements on a stack and attaches an element to its parent once it is
    // complete. For <a><b/>x</a>, a is pushed, b goes straight into its children, x is added to
    // its text, and the end tag pops a and makes it the root.
    std::optional<XmlNode> parse(std::string& error) {
        // Done over the whole input first, so the scan below can look for ASCII delimiters byte by
        // byte without splitting a character.
        if (!check_chars(error)) return std::nullopt;
        std::vector<XmlNode> stack;
        std::optional<XmlNode> root;
        while (m_i < m_s.size()) {
            if (m_s[m_i] != '<') {
                std::size_t end = m_s.find('<', m_i);
                if (end == std::string_view::npos) end = m_s.size();
                std::string decoded;
                // Decoding comes after the run has been cut at the next <, so an escaped &lt; is
                // never taken for markup.
                if (!decode(m_s.substr(m_i, end - m_i), decoded, error)) return std::nullopt;
                if (stack.empty()) {
                    // Whitespace is allowed around the root, for instance the line break after the
                    // declaration.
                    if (decoded.find_first_not_of(" \t\r\n") != std::string::npos)
                        return fail(error, "text outside the root element");
                } else {
                    // Appends, because child elements may split the text: x<b/>y gives "xy" on the
                    // parent, and the place of the child within the text is not kept.
                    stack.back().text += decoded;
                }
                m_i = end;
                continue;
            }
            // The order of these tests matters: "<!--" also begins with "<!", and a start tag is
            // what remains when no longer prefix fits.
            if (starts("<?")) {
                std::size_t end = m_s.find("?>", m_i);
                if (end == std::string_view::npos) return fail(error, "unterminated declaration");
                m_i = end + 2;
            } else if (starts("<!--")) {
                std::size_t end = m_s.find("-->", m_i);
                if (end == std::string_view::npos) return fail(error, "unterminated comment");
                m_i = end + 3;
            } else if (starts("<!")) {
                return fail(error, "DTD or CDATA not expected");
            } else if (starts("</")) {
                m_i += 2;
                std::string name = read_name();
                skip_ws();
                if (!starts(">")) return fail(error, "bad end tag");
                ++m_i;
                // An end tag must close the innermost open element, so <a><b></a> fails at </a>.
                if (stack.empty() || stack.back().name != name)
                    return fail(error, "mismatched end tag </" + name + ">");
                // Moved out first, since pop_back destroys the stack entry and the parent is then
                // at the top.
                XmlNode done = std::move(stack.back());
                stack.pop_back();
                if (stack.empty()) {
                    // A second root is noticed when it closes; until then it is on the stack like
                    // the first.
                    if (root) return fail(error, "two root elements");
                    root = std::move(done);
                } else {
                    stack.back().children.push_back(std::move(done));
                }
            } else {
                ++m_i;
                XmlNode node;
                node.name = read_name();
                if (node.name.empty()) return fail(error, "empty element name");
                bool self_closing = false;
                // Ends at > or />. At the end of the input read_name returns an empty key, so a
                // cut-off tag fails as a bad attribute instead of looping on.
                while (true) {
                    skip_ws();
                    if (starts("/>")) {
                        m_i += 2;
                        self_closing = true;
                        break;
                    }
                    if (starts(">")) {
                        ++m_i;
                        break;
                    }
                    std::string key = read_name();
                    skip_ws();
                    if (key.empty() || !starts("="))
                        return fail(error, "bad attribute in <" + node.name + ">");
                    ++m_i;
                    skip_ws();
                    if (m_i >= m_s.size() || (m_s[m_i] != '"' && m_s[m_i] != '\''))
                        return fail(error, "unquoted attribute");
                    // The value runs to the same kind of quote that opened it, so the other kind
                    // may appear inside.
                    char q = m_s[m_i++];
                    std::size_t end = m_s.find(q, m_i);
                    if (end == std::string_view::npos) return fail(error, "unterminated attribute");
                    std::string_view raw = m_s.substr(m_i, end - m_i);
                    // Tested on the raw value: a literal < is an error, while &lt; is fine and
                    // decodes below.
                    if (raw.find('<') != std::string_view::npos)
                        return fail(error, "< in attribute");
                    std::string value;
                    if (!decode(raw, value, error)) return std::nullopt;
                    if (node.attr(key)) return fail(error, "duplicate attribute " + key);
                    node.attrs.emplace_back(key, value);
                    m_i = end + 1;
                }
                // A self-closing element has no content, so it skips the stack and is attached at
                // once.
                if (self_closing) {
                    if (stack.empty()) {
                        if (root) return fail(error, "two root elements");
                        root = std::move(node);
                    } else {
                        stack.back().children.push_back(std::move(node));
                    }
                } else {
                    stack.push_back(std::move(node));
                }
            }
        }
        // Checked before the root, so a document cut off in the middle names the innermost open
        // element.
        if (!stack.empty()) return fail(error, "unclosed element <" + stack.back().name + ">");
        if (!root) return fail(error, "no root element");
        return root;
    }

  private:
    // Returns the empty result so that callers can write "return fail(...)". The offset is the
    // byte where the scan stands, which may be just past the start of the faulty construct.
    std::optional<XmlNode> fail(std::string& error, std::string text) {
        error = std::move(text) + " at offset " + std::to_string(m_i);
        return std::nullopt;
    }
    // substr clamps the length, so near the end this compares a shorter piece and gives false. It
    // would throw for a position past the end, so m_i must not exceed the size.
    bool starts(std::string_view p) const { return m_s.substr(m_i, p.size()) == p; }
    void skip_ws() {
        while (m_i < m_s.size() &&
               (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\t' || m_s[m_i] == '\r'))
            ++m_i;
    }
    // Reads up to a delimiter without checking that the characters suit an XML name. The result is
    // empty when the scan already stands on a delimiter, and the callers use that to detect
    // errors.
    std::string read_name() {
        std::size_t start = m_i;
        while (m_i < m_s.size()) {
            char c = m_s[m_i];
            if (c == ' ' || c == '>' || c == '/' || c == '=' || c == '\n' || c == '\t' || c == '\r')
                break;
            ++m_i;
        }
        return std::string(m_s.substr(start, m_i - start));
    }
    // Appends to out and returns false with error set; out may then hold the part decoded so far.
    // These messages carry no offset.
    bool decode(std::string_view raw, std::string& out, std::string& error) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            std::size_t semi = raw.find(';', i);
            if (semi == std::string_view::npos) {
                error = "bare &";
                return false;
            }
            // For "a&lt;b", i is 1 and semi is 4, so the name starts at 2 and has 4 - 1 - 1 = 2
            // characters, "lt".
            std::string_view ent = raw.substr(i + 1, semi - i - 1);
            if (ent == "amp")
                out += '&';
            else if (ent == "lt")
                out += '<';
            else if (ent == "gt")
                out += '>';
            else if (ent == "quot")
                out += '"';
            else if (ent == "apos")
                out += '\'';
            else if (!ent.empty() && ent[0] == '#') {
                // Hexadecimal after a lower-case x, as XML requires, otherwise decimal: &#x41; and
                // &#65; both give 65.
                unsigned long cp = ent.size() > 1 && ent[1] == 'x'
                                       ? std::stoul(std::string(ent.substr(2)), nullptr, 16)
                                       : std::stoul(std::string(ent.substr(1)));
                // References beyond ASCII all become "?", so tests cannot tell those characters
                // apart. Characters written directly in UTF-8 are kept byte for byte.
                if (cp < 0x80)
                    out += static_cast<char>(cp);
                else
                    out += "?";
            } else {
                error = "unknown entity &" + std::string(ent) + ";";
                return false;
            }
            // Leaves i on the semicolon; the loop's increment moves past it.
            i = semi;
        }
        return true;
    }
    // Well-formed UTF-8 holding only XML 1.0 characters.
    bool check_chars(std::string& error) {
        for (std::size_t i = 0; i < m_s.size();) {
            auto c = static_cast<unsigned char>(m_s[i]);
            // Sequence length from the lead byte. Bytes 0x80 to 0xC1 give 0, since they are
            // continuation bytes or could only start an overlong form.
            std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            // The second test catches a sequence cut off by the end of the text.
            if (n == 0 || i + n > m_s.size()) {
                error = "invalid UTF-8 at " + std::to_string(i);
                return false;
            }
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three
            // or four bytes. For E2 94 80 the value goes from 2 to 148 to 9472, which is U+2500.
            std::uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) {
                auto b = static_cast<unsigned char>(m_s[i + k]);
                if ((b & 0xC0) != 0x80) {
                    error = "invalid UTF-8 at " + std::to_string(i);
                    return false;
                }
                cp = (cp << 6) | (b & 0x3F);
            }
            // The gaps in these ranges leave out the surrogates, U+FFFE, U+FFFF and values above
            // U+10FFFF.
            bool ok = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                      (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
            if (!ok) {
                error = "character U+" + std::to_string(cp) + " not allowed in XML at " +
                        std::to_string(i);
                return false;
            }
            i += n;
        }
        return true;
    }

    std::string_view m_s;
    // Scan position in bytes, shared by the parser's helpers; parse expects it on the next unread
    // byte at the top of its loop.
    std::size_t m_i = 0;
};

// Returns the entries by name. Faults are reported as test failures and the function still
// returns, so callers may get an empty map or incomplete data.
inline std::map<std::string, std::string> read_package(const std::string& bytes) {
    std::map<std::string, std::string> parts;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive with contradictory
    // headers fails to open.
    zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        ADD_FAILURE() << "not a ZIP archive: " << zip_error_strerror(&error);
        // The archive takes over the source only when the open succeeds.
        if (src) zip_source_free(src);
        zip_error_fini(&error);
        return parts;
    }
    zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        std::string data(st.size, '\0');
        // A missing or short read is recorded as a failure, and the loop goes on to the other
        // entries.
        if (!f || zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
            ADD_FAILURE() << "cannot read " << st.name;
        if (f) zip_fclose(f);
        parts[st.name] = data;
        // The map sorts its keys, so the archive order is kept under this extra key, one name per
        // line. Code that walks the map will meet it among the real parts.
        parts["#order"] += std::string(st.name) + "\n";
    }
    // Releases the archive and its source without trying to write anything.
    zip_discard(archive);
    zip_error_fini(&error);
    return parts;
}

// On malformed input records a failure and returns an empty node, so lookups on the result give
// null rather than an invalid tree.
inline XmlNode parse_xml(const std::string& text) {
    std::string error;
    auto root = XmlParser(text).parse(error);
    if (!root) {
        ADD_FAILURE() << "malformed XML: " << error;
        return XmlNode{};
    }
    return *root;
}

// Describes one run. Text and tabs are gathered apart from breaks and pictures and placed first,
// so their relative order within a single run is not shown. Properties come last in a fixed order:
// b, i, f, sz, c.
inline std::string describe_run(const XmlNode& r) {
    std::string out;
    std::string text;
    // Tells a run with an empty text element, shown as "", from one with no text at all, such as a
    // lone break.
    bool has_text = false;
    for (const XmlNode& c : r.children) {
        if (c.name == "w:t") {
            text += c.text;
            has_text = true;
        } else if (c.name == "w:tab") {
            text += '\t';
            has_text = true;
        } else if (c.name == "w:br") {
            const std::string* type = c.attr("w:type");
            // Any other or absent break type shows as <br?>, so it cannot match an expected plain
            // line break.
            out += type && *type == "textWrapping" ? "<br>" : "<br?>";
        } else if (c.name == "w:drawing") {
            const XmlNode* extent = c.find("wp:extent");
            const XmlNode* blip = c.find("a:blip");
            // Missing parts of the picture show as "?"; otherwise the extent is printed as width x
            // height in EMU, as in <pic rIdImage1 952500x476250>.
            out += "<pic " + (blip && blip->attr("r:embed") ? *blip->attr("r:embed") : "?") + " " +
                   (extent ? *extent->attr("cx") + "x" + *extent->attr("cy") : "?") + ">";
        }
    }
    if (has_text) out = "\"" + text + "\"" + out;
    std::vector<std::string> props;
    if (const XmlNode* rpr = r.child("w:rPr")) {
        // Bold and italic count by the presence of the element; its w:val is not read.
        if (rpr->child("w:b")) props.push_back("b");
        if (rpr->child("w:i")) props.push_back("i");
        if (const XmlNode* f = rpr->child("w:rFonts")) props.push_back("f=" + *f->attr("w:ascii"));
        if (const XmlNode* sz = rpr->child("w:sz")) props.push_back("sz=" + *sz->attr("w:val"));
        if (const XmlNode* col = rpr->child("w:color")) props.push_back("c=" + *col->attr("w:val"));
    }
    if (!props.empty()) {
        out += "{";
        for (std::size_t i = 0; i < props.size(); ++i) out += (i ? "," : "") + props[i];
        out += "}";
    }
    return out;
}

// Style, indent and alignment come first, then the runs, giving for example P ind=720 "a" for an
// indented paragraph. The attributes read here must exist, as they are dereferenced without a
// test.
inline std::string describe_paragraph(const XmlNode& p) {
    std::string out = "P";
    if (const XmlNode* ppr = p.child("w:pPr")) {
        if (const XmlNode* s = ppr->child("w:pStyle")) out += ":" + *s->attr("w:val");
        if (const XmlNode* ind = ppr->child("w:ind")) out += " ind=" + *ind->attr("w:left");
        if (const XmlNode* jc = ppr->child("w:jc")) out += " jc=" + *jc->attr("w:val");
    }
    // Children other than runs and hyperlinks are passed over and leave no trace in the
    // description.
    for (const XmlNode& c : p.children) {
        if (c.name == "w:r") {
            out += " " + describe_run(c);
        } else if (c.name == "w:hyperlink") {
            const std::string* id = c.attr("r:id");
            out += " <a " + (id ? *id : std::string("?")) + ">";
            // Runs inside a link are described as elsewhere, between an opening mark with the
            // relationship id and a closing one.
            for (const XmlNode& r : c.children)
                if (r.name == "w:r") out += " " + describe_run(r);
            out += " </a>";
        }
    }
    return out;
}

// Writes rows as H[...] or R[...], with cells separated by | and the paragraphs of one cell by a
// slash.
inline std::string describe_table(const XmlNode& t) {
    std::string out = "T";
    for (const XmlNode& tr : t.children) {
        if (tr.name != "w:tr") continue;
        const XmlNode* trpr = tr.child("w:trPr");
        out += trpr && trpr->child("w:tblHeader") ? " H[" : " R[";
        bool first_cell = true;
        for (const XmlNode& tc : tr.children) {
            // Cell separators are counted by cells, so row properties ahead of the first cell add
            // none.
            if (tc.name != "w:tc") continue;
            if (!first_cell) out += "|";
            first_cell = false;
            bool first_p = true;
            for (const XmlNode& p : tc.children) {
                if (p.name != "w:p") continue;
                // Drops the "P" and then the space after it: P jc=left "h1"{b} becomes jc=left
                // "h1"{b}. An empty paragraph leaves nothing, which is how R["1"|] shows an empty
                // second cell.
                std::string d = describe_paragraph(p).substr(1);
                if (!d.empty() && d[0] == ' ') d.erase(0, 1);
                out += (first_p ? "" : "/") + d;
                first_p = false;
            }
        }
        out += "]";
    }
    return out;
}

// Gives one string per block of the body, in order. Without a body it records a failure and
// returns an empty list.
inline std::vector<std::string> describe_body(const std::string& document_xml) {
    std::vector<std::string> out;
    XmlNode doc = parse_xml(document_xml);
    const XmlNode* body = doc.child("w:body");
    if (!body) {
        ADD_FAILURE() << "no w:body";
        return out;
    }
    for (const XmlNode& c : body->children) {
        if (c.name == "w:p")
            out.push_back(describe_paragraph(c));
        else if (c.name == "w:tbl")
            out.push_back(describe_table(c));
        else if (c.name != "w:sectPr")
            out.push_back("?" + c.name);
    }
    return out;
}

// Saves a package for the validity check when $QUILLET_DOCX_OUT is set.
inline void save_for_validation(const std::string& bytes) {
    const char* dir = std::getenv("QUILLET_DOCX_OUT");
    if (!dir || !*dir) return;
    // Shared by all calls in the process, so several conversions in one test get different file
    // names.
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // There is no current test outside a running one, hence the fallback name.
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "package";
    // Parameterized test names contain slashes, which would point into directories that may not
    // exist.
    for (char& c : name)
        if (c == '/') c = '_';
    std::string path = std::string(dir) + "/" + name + "-" + std::to_string(counter++) + ".docx";
    std::ofstream(path, std::ios::binary) << bytes;
}

// Converts and returns the package's parts; the conversion must succeed.
inline std::map<std::string, std::string> convert(std::string_view markdown,
                                                  const std::vector<ExportImage>& images = {}) {
    // Errors are recorded with ADD_FAILURE because the ASSERT macros need a function returning
    // void.
    auto r = markdown_to_docx(markdown, images);
    if (!r.ok()) {
        ADD_FAILURE() << "conversion failed: " << r.error().display();
        return {};
    }
    // Saved before reading back, so a package that the reader rejects is still there to look at.
    save_for_validation(r.value());
    return read_package(r.value());
}

inline std::vector<std::string> body_of(std::string_view markdown,
                                        const std::vector<ExportImage>& images = {}) {
    // If the conversion failed, the map is empty and indexing gives an empty string; the parser
    // then reports a missing root and the result is an empty list.
    auto parts = convert(markdown, images);
    return describe_body(parts["word/document.xml"]);
}

}  // namespace quillet::docx_export::testing
