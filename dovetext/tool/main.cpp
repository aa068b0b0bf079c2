// dovetext FILE.docx: writes the Markdown to standard output and the warnings to standard
// error. Exit status 0 on success, 1 on a conversion error, 2 on a usage or read error, 3
// when damaged XML cut the document short (the Markdown read before the damage is written).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dovetext/convert.h"

namespace {

bool read_file(const char* path, std::uint64_t limit, std::string& out, std::string& error) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return false;
    }
    // Read one byte past the limit at most so the converter reports the size itself.
    std::uint64_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), limit + 1);
    out.resize(static_cast<std::size_t>(want));
    std::size_t have = 0;
    while (have < out.size()) {
        ssize_t got = ::read(fd, out.data() + have, out.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    out.resize(have);
    ::close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dovetext FILE.docx\n");
        return 2;
    }
    dovetext::ConvertOptions options;
    std::string bytes;
    std::string error;
    if (!read_file(argv[1], options.max_input_bytes, bytes, error)) {
        std::fprintf(stderr, "dovetext: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    auto result = dovetext::convert_bytes(bytes, "docx", options);
    if (!result.ok()) {
        std::fprintf(stderr, "dovetext: %s\n", result.error().display().c_str());
        return 1;
    }
    bool cut_short = false;
    for (const auto& w : result.value().warnings) {
        std::fprintf(stderr, "warning: %s: %s\n", std::string(dovetext::to_string(w.code)).c_str(),
                     w.message.c_str());
        cut_short = cut_short || w.code == dovetext::WarningCode::MalformedXml;
    }
    const std::string& md = result.value().markdown;
    std::fwrite(md.data(), 1, md.size(), stdout);
    if (std::fflush(stdout) != 0) return 2;
    return cut_short ? 3 : 0;
}
