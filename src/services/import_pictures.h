// The pictures of an imported document: found beside a Markdown source, and written beside
// the imported Markdown file with its image links pointing at them.
//
// local_pictures reads the pictures that image links of a Markdown text name by a relative
// path to a file beside or below the source's folder (also through symbolic links: the real
// file must lie there), with a picture extension, until `max_total_bytes` are read.
//
// write_imported_markdown fills a new Markdown file: the pictures go into a new folder in the
// same folder, named after the file ("Report.md" -> "Report/", "Report-1/" ... when taken),
// created exclusively; each picture is a new file under a sanitised name (never replacing
// anything), and the image links that named it are rewritten to "Report/<name>". Pictures
// that cannot be written keep their links; an unused folder is removed. Thread-safe;
// blocking I/O on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::services {

struct ImportPicture {
    std::string link;  // the image link's target as the Markdown writes it
    std::string bytes;
};

std::vector<ImportPicture> local_pictures(const std::string& source_path, std::string_view markdown,
                                          std::uint64_t max_total_bytes);

// Answers 0, or the errno value of writing the Markdown to fd.
int write_imported_markdown(int fd, const std::string& md_path, std::string_view markdown,
                            const std::vector<ImportPicture>& pictures);

// A picture file name made safe: ASCII letters, digits, ".", "_", "-" and non-ASCII text
// kept, blanks as "-", anything else as "_", no leading dots, at most 100 bytes.
std::string sanitize_picture_name(std::string_view name);

}  // namespace quillet::services
