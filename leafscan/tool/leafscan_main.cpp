// leafscan: converts one PDF file to Markdown on standard output, with the options of the
// PDF import.
//
//   leafscan [-v] FILE.pdf
//     -v  debug log on standard error
// Exit status: 0 on success, 1 when the file cannot be read or converted, 2 on bad usage.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "leafscan/convert.h"
#include "leafscan/log.h"

namespace {

void log_to_stderr(leafscan::log::Level, std::string_view target, std::string_view message, void*) {
    std::cerr << target << ": " << message << '\n';
}

int usage() {
    std::cerr << "usage: leafscan [-v] FILE.pdf\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            leafscan::log::set_sink(log_to_stderr, nullptr, leafscan::log::Level::Debug);
        } else if (!path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "leafscan: cannot read " << path << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    // Read into a string reserved at the file's size, not grown through a stream buffer.
    std::string bytes;
    in.seekg(0, std::ios::end);
    if (const std::streamoff size = in.tellg(); size > 0) {
        bytes.reserve(static_cast<std::size_t>(size));
    }
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        std::cerr << "leafscan: cannot read " << path << '\n';
        return 1;
    }
    auto markdown = leafscan::pdf_to_markdown(bytes, leafscan::import_pdf_options(),
                                              leafscan::import_render_options());
    if (!markdown) {
        std::cerr << "PDF parsing failed: " << markdown.error().display() << '\n';
        return 1;
    }
    std::cout << *markdown;
    if (!markdown->empty()) std::cout << '\n';
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
}
