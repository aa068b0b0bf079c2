// The pictures of an imported document: found beside a Markdown source, named for the
// folder they are written into (services/import/import_writer), and linked from the imported text.
//
// local_pictures reads the pictures that image links of a Markdown text name by a relative
// path to a file beside or below the source's folder (also through symbolic links: the real
// file must lie there), with a picture extension, until `max_total_bytes` are read.
//
// The other functions are pure. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet::services {

struct ImportPicture {
    std::string link;  // the image link's target as the Markdown writes it
    std::string bytes;
};

std::vector<ImportPicture> local_pictures(const std::string& source_path, std::string_view markdown,
                                          std::uint64_t max_total_bytes);

// The text with every image link whose target is a key of `targets` pointing at its value.
std::string relink_pictures(std::string_view markdown,
                            const std::unordered_map<std::string, std::string>& targets);

// The sanitised file name a picture linked as `link` is stored under, or nullopt when the
// link does not name a picture file.
std::optional<std::string> picture_file_name(std::string_view link);

// "name" for n = 0, else "stem-n.ext" ("stem-n" without an extension).
std::string numbered_name(const std::string& name, int n);

// A picture file name made safe: ASCII letters, digits, ".", "_", "-" and non-ASCII text
// kept, blanks as "-", anything else as "_", no leading dots, at most 100 bytes.
std::string sanitize_picture_name(std::string_view name);

}  // namespace quillet::services
