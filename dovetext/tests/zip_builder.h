// Builds small ZIP archives in memory for tests, with the means to lie: a declared size
// or CRC other than the data's, a local header that is not one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovetext::testing {

struct ZipEntry {
    ZipEntry(std::string name, std::string data, bool deflate = true,
             std::optional<std::uint32_t> declared_size = std::nullopt,
             std::optional<std::uint32_t> declared_crc = std::nullopt)
        : name(std::move(name)),
          data(std::move(data)),
          deflate(deflate),
          declared_size(declared_size),
          declared_crc(declared_crc) {}

    std::string name;
    std::string data;
    bool deflate = true;
    std::optional<std::uint32_t> declared_size;  // central and local header value
    std::optional<std::uint32_t> declared_crc;
    bool break_local_header = false;  // write a wrong local header signature
};

std::string build_zip(const std::vector<ZipEntry>& entries);

// A package with the given parts (deflated), e.g. {{"word/document.xml", xml}}.
std::string docx_package(const std::vector<std::pair<std::string, std::string>>& parts);

// A minimal document part around body XML (the w, r, wp, a, v and mc prefixes declared).
std::string document_xml(const std::string& body);

}  // namespace dovetext::testing
