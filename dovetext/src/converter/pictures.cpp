/*
 * Turns the image records of the body walk into picture bytes. Each relationship target is first
 * resolved to a part name inside the package, then that part is read against a byte budget shared
 * by all pictures. A picture that fails costs a warning and the loop goes on; cancellation
 * discards the whole list.
 */
#include "converter/pictures.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace dovetext::docx {

std::string picture_part_name(std::string_view target) {
    if (target.find("://") != std::string_view::npos) return {};
    std::vector<std::string_view> parts;
    std::string_view rest = target;
    // A leading '/' counts from the package root; other targets start in "word", the folder of the
    // document part.
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    else
        parts.push_back("word");
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        // Drops the last folder, so "../media/a.png" becomes "media/a.png". With nothing left to
        // drop, as in "../../a.png", the target leaves the package and the result is empty.
        if (part == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (auto p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::optional<std::vector<ExtractedImage>> read_pictures(const ZipPackage& package,
                                                         const std::vector<ImageRecord>& images,
                                                         std::uint64_t max_total_bytes,
                                                         std::vector<ConversionWarning>& warnings,
                                                         const std::function<bool()>& cancelled) {
    std::vector<ExtractedImage> out;
    std::unordered_set<std::string> seen;
    std::uint64_t used = 0;
    auto warn = [&](WarningCode code, std::string message, const ImageRecord& image) {
        // The list already holds the walk's warnings, so the cap covers both passes together and
        // further ones are dropped.
        if (warnings.size() < kMaxWarnings)
            warnings.push_back(ConversionWarning{code, std::move(message), image.target});
    };
    for (const ImageRecord& image : images) {
        // Duplicates are judged by file name, not by target: of "media/a.png" and "other/a.png"
        // the first is taken. The name counts as seen even if its read fails later.
        if (image.name.empty() || !seen.insert(image.name).second) continue;
        if (cancelled && cancelled()) return std::nullopt;
        const std::string part = picture_part_name(image.target);
        if (part.empty()) {
            warn(WarningCode::SkippedElement, "picture outside the package: " + image.target,
                 image);
            continue;
        }
        // The subtraction is unsigned and relies on read_bytes not returning more than the limit
        // it was given.
        auto read = package.read_bytes(part, max_total_bytes - used);
        if (!read.ok()) {
            // The limit case is recognised by the wording of the error detail, so the two texts
            // must change together.
            const bool over = read.error().detail().find("over the limit") != std::string::npos;
            warn(over ? WarningCode::ResourceLimitReached : WarningCode::SkippedElement,
                 "picture not read: " + read.error().detail(), image);
            continue;
        }
        if (!read.value()) {
            warn(WarningCode::SkippedElement, "picture part missing: " + part, image);
            continue;
        }
        used += read.value()->size();
        out.push_back(ExtractedImage{image.name, std::move(*read.value())});
    }
    return out;
}

}  // namespace dovetext::docx
