// The DOCX converter frame: package limits, the four parts, the body walk and the final
// picture placeholder step.
#include "dovetext/docx.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converter/body_walker.h"
#include "converter/docx_frame.h"
#include "converter/log_internal.h"
#include "converter/pictures.h"
#include "converter/relationships.h"
#include "converter/styles.h"
#include "converter/zip_package.h"

namespace dovetext {

namespace docx {

namespace {

// Reads "__img_N__" at `at`; answers N and the length, or nullopt.
std::optional<std::pair<std::uint64_t, std::size_t>> placeholder_at(std::string_view text,
                                                                    std::size_t at) {
    constexpr std::string_view kOpen = "__img_";
    // substr throws when `at` lies beyond the end, so callers pass a position inside the text or
    // at its end.
    if (text.substr(at, kOpen.size()) != kOpen) return std::nullopt;
    std::size_t p = at + kOpen.size();
    std::uint64_t n = 0;
    std::size_t digits = 0;
    // A lone "0" is accepted, while "00" and "07" are refused, so each number has a single
    // spelling.
    if (p + 1 < text.size() && text[p] == '0' && text[p + 1] >= '0' && text[p + 1] <= '9')
        return std::nullopt;  // the walker writes no leading zeros
    // Nineteen digits stay below 10^19, which fits 64 bits, so n cannot overflow. A twentieth
    // digit stays unread and then fails the test for the closing "__".
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 19) {
        n = n * 10 + static_cast<std::uint64_t>(text[p] - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || text.substr(p, 2) != "__") return std::nullopt;
    // The length covers the whole token: "__img_12__" at 0 gives 12 and 10.
    return std::make_pair(n, p + 2 - at);
}

}  // namespace

// One pass over each text. Placeholder numbers are the image records' indices (the walker
// numbers them from 0), so every record is found by number instead of by a search per image.
void resolve_image_placeholders(std::string& markdown, std::string& plain,
                                const std::vector<ImageRecord>& images) {
    if (images.empty()) return;
    std::unordered_map<std::uint64_t, std::size_t> by_number;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // A record takes part only if its placeholder is one complete token with nothing after it.
        // If two records carry the same number, emplace keeps the first.
        auto n = placeholder_at(images[i].placeholder, 0);
        if (n && n->second == images[i].placeholder.size()) by_number.emplace(n->first, i);
    }
    // Indexed by record. It limits the Markdown pass to one replacement per record; the plain text
    // pass does not consult it.
    std::vector<bool> done(images.size(), false);

    std::string md_out;
    md_out.reserve(markdown.size());
    std::size_t copied = 0;
    // `copied` marks the end of the source already written out. A candidate rejected by one of the
    // `continue` lines leaves it alone, so that text is carried over unchanged by the next append.
    for (std::size_t at = markdown.find("![__img_"); at != std::string::npos;
         at = markdown.find("![__img_", at + 1)) {
        auto n = placeholder_at(markdown, at + 2);
        if (!n) continue;
        auto it = by_number.find(n->first);
        if (it == by_number.end() || done[it->second]) continue;
        const ImageRecord& image = images[it->second];
        // The link must also name the record's own file. With alt text "Cat" and name "a.png",
        // "![__img_0__](a.png)" becomes "![Cat](a.png)", while the same token before another
        // target stays as it is.
        const std::string tail = "](" + image.name + ")";
        const std::size_t end = at + 2 + n->second;
        if (markdown.compare(end, tail.size(), tail) != 0) continue;
        done[it->second] = true;
        md_out.append(markdown, copied, at - copied);
        md_out.append("![").append(image.alt_text).append(tail);
        copied = end + tail.size();
        // The loop header adds one, so the search resumes exactly at `copied`. It runs over the
        // source and not over md_out, so alt text that looks like a placeholder is not expanded
        // again.
        at = copied - 1;
    }
    md_out.append(markdown, copied, std::string::npos);
    markdown = std::move(md_out);

    std::string plain_out;
    plain_out.reserve(plain.size());
    copied = 0;
    // Here the bare token is enough and no link syntax is needed, so every occurrence with a known
    // number is replaced, repeated ones included.
    for (std::size_t at = plain.find("__img_"); at != std::string::npos;
         at = plain.find("__img_", at + 1)) {
        auto n = placeholder_at(plain, at);
        if (!n) continue;
        auto it = by_number.find(n->first);
        if (it == by_number.end()) continue;
        plain_out.append(plain, copied, at - copied);
        plain_out.append(images[it->second].alt_text);
        copied = at + n->second;
        at = copied - 1;
    }
    plain_out.append(plain, copied, std::string::npos);
    plain = std::move(plain_out);
}

}  // namespace docx

Result<ConversionResult> DocxConverter::convert(std::string_view bytes,
                                                const ConvertOptions& options) const {
    auto opened = docx::ZipPackage::open(bytes);
    if (!opened.ok()) return opened.error();
    // Refers into `opened`, which therefore has to live until the last part and picture have been
    // read.
    const docx::ZipPackage& package = *opened.value();
    // Runs before any part is read, so a package over the budget is turned away before its
    // contents are unpacked here.
    if (auto over = docx::check_zip_budget(package, options.max_uncompressed_zip_bytes))
        return *over;
    const std::uint64_t cap = options.max_uncompressed_zip_bytes;

    // Three outcomes are kept apart: a failed read ends the conversion, an absent part leaves the
    // map empty, and a present part is parsed. The relationships and numbering parts below follow
    // the same pattern.
    auto styles_text = package.read_text("word/styles.xml", cap);
    if (!styles_text.ok()) return styles_text.error();
    docx::StyleMap styles;
    if (styles_text.value()) styles = docx::parse_styles(*styles_text.value());
    // Frees the XML text before the next part is loaded, so the texts of several parts are not
    // held in memory together.
    styles_text.value().reset();

    auto rels_text = package.read_text("word/_rels/document.xml.rels", cap);
    if (!rels_text.ok()) return rels_text.error();
    docx::Relationships rels;
    if (rels_text.value()) rels = docx::parse_relationships(*rels_text.value());
    rels_text.value().reset();

    auto numbering_text = package.read_text("word/numbering.xml", cap);
    if (!numbering_text.ok()) return numbering_text.error();
    docx::NumberingMap numbering;
    if (numbering_text.value()) numbering = docx::parse_numbering(*numbering_text.value());
    numbering_text.value().reset();

    // Read after the other three parts because the walk needs their tables. This is the one part
    // whose absence is an error.
    auto document_text = package.read_text("word/document.xml", cap);
    if (!document_text.ok()) return document_text.error();
    if (!document_text.value())
        return ConvertError::malformed_document("missing word/document.xml");

    // Starts at 0 for every conversion, because the placeholder numbers have to match the
    // positions in body.images.
    std::uint64_t picture_counter = 0;
    docx::BodyResult body = docx::convert_document_body(
        *document_text.value(), styles, rels, numbering, picture_counter, options.cancelled);
    document_text.value().reset();
    // Checked before the body is used, since a cancelled walk leaves the other fields empty and
    // would otherwise pass for an empty document.
    if (body.cancelled) return ConvertError::cancelled();
    if (!body.warnings.empty())
        detail::log(log::Level::Debug,
                    std::to_string(body.warnings.size()) + " elements skipped during conversion");

    // Edits both texts in place, so it has to come before they are moved into the result.
    docx::resolve_image_placeholders(body.markdown, body.plain_text, body.images);

    ConversionResult result;
    // The image pass reads the pictures the links name; the describer is not used here.
    if (options.extract_images) {
        // The picture pass appends to body.warnings, which is why the warnings are moved into the
        // result only after it.
        auto pictures = docx::read_pictures(package, body.images, options.max_total_image_bytes,
                                            body.warnings, options.cancelled);
        // No value means cancelled, and the finished text is then dropped too. Pictures that could
        // not be read show up as warnings instead.
        if (!pictures) return ConvertError::cancelled();
        result.images = std::move(*pictures);
    }
    result.markdown = std::move(body.markdown);
    result.plain_text = std::move(body.plain_text);
    result.warnings = std::move(body.warnings);
    result.title = std::move(body.title);
    return result;
}

}  // namespace dovetext
