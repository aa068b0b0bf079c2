// md2docx IN.md OUT.docx [PICTURE.png WIDTH HEIGHT]...
// Converts one Markdown file with the export writer; picture n (from 0) is the n-th
// PICTURE and is named in the Markdown by "export-image-n".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/base64.h"
#include "docx_export/docx_export.h"

namespace {

// `out` is assigned only after the file has opened, so on failure the caller's string keeps its
// old contents. Binary mode keeps PNG bytes and line endings as they are on disk.
bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The short case is tested first because an `argc` of 0 would pass the remainder test: -3 % 3
    // is 0. With no pictures `argc` is 3, with one it is 6; 5 leaves a remainder of 2 and prints
    // the usage.
    if (argc < 3 || (argc - 3) % 3 != 0) {
        std::cerr << "usage: md2docx IN.md OUT.docx [PICTURE.png WIDTH HEIGHT]...\n";
        return 2;
    }
    std::string markdown;
    if (!read_file(argv[1], markdown)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<quillet::docx_export::ExportImage> images;
    for (int i = 3; i + 2 < argc; i += 3) {
        std::string bytes;
        if (!read_file(argv[i], bytes)) {
            std::cerr << "cannot read " << argv[i] << "\n";
            return 1;
        }
        // The order of the pushes gives the picture its number: the triple at `i` = 3 becomes
        // picture 0, the one at 6 picture 1.
        images.push_back({quillet::base64::encode(bytes),
                          static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10)),
                          static_cast<std::uint32_t>(std::strtoul(argv[i + 2], nullptr, 10))});
    }
    auto docx = quillet::docx_export::markdown_to_docx(markdown, images);
    if (!docx.ok()) {
        std::cerr << docx.error().display() << "\n";
        return 1;
    }
    // The output is opened, and so emptied, after the conversion has succeeded; a failed
    // conversion leaves an existing file untouched.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(docx.value().data(), static_cast<std::streamsize>(docx.value().size()));
    // Neither the open nor the write is checked by itself. A failed open leaves the stream in a
    // failed state, and flushing brings out errors from buffered bytes, so this one test covers
    // both.
    if (!out.flush()) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
