/*
 * Assembles ZIP archives byte by byte in memory. For each entry build_zip appends a local header
 * and body to the output while collecting the matching directory record in a second string, then
 * writes that directory and the end record after the last body. docx_package and document_xml sit
 * on top, turning part names and body XML into a package the converter can open.
 */
#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace dovetext::testing {
namespace {

// Writes the low `width` bytes, lowest first as ZIP requires: 0x0800 with width 2 becomes 00 08.
// Higher bytes are dropped silently, so values must fit their field.
void put(std::string& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string raw_deflate(const std::string& data) {
    // Zeroing leaves the allocator fields null, which zlib needs to be set before initialisation
    // and takes as a request for its defaults.
    z_stream z{};
    // Negative window bits select a raw stream; with 15 zlib would add its own header and
    // checksum, which ZIP entries must not contain.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Sized for the worst case so that a single call with Z_FINISH can complete; any result but
    // Z_STREAM_END is therefore an error.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::string build_zip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string central;
    for (const auto& e : entries) {
        const std::string body = e.deflate ? raw_deflate(e.data) : e.data;
        // The checksum and the size below cover the uncompressed data, not `body`. A declared
        // value changes only the header fields: 5 bytes declared as 100 still store the same body
        // and its true compressed length.
        const std::uint32_t crc = e.declared_crc.value_or(static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
        const std::uint32_t size =
            e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        const std::uint16_t method = e.deflate ? 8 : 0;
        // Taken before the local header is appended, because the directory record must point at
        // the header's first byte.
        const std::size_t offset = out.size();
        // Only the signature's lowest byte differs, and the directory record stays intact, so the
        // entry is still listed and the fault shows only when its local header is read.
        put(out, e.break_local_header ? 0x04034b51 : 0x04034b50, 4);
        put(out, 20, 2);      // version needed
        put(out, 0x0800, 2);  // UTF-8 names
        put(out, method, 2);
        put(out, 0, 4);  // time, date
        put(out, crc, 4);
        put(out, body.size(), 4);
        put(out, size, 4);
        put(out, e.name.size(), 2);
        put(out, 0, 2);
        out += e.name;
        out += body;

        // Method, checksum and sizes must repeat the local header's values, so that a declared lie
        // is the same in both places.
        put(central, 0x02014b50, 4);
        put(central, 20, 2);  // made by
        put(central, 20, 2);
        put(central, 0x0800, 2);
        put(central, method, 2);
        put(central, 0, 4);
        put(central, crc, 4);
        put(central, body.size(), 4);
        put(central, size, 4);
        put(central, e.name.size(), 2);
        put(central, 0, 2);  // extra
        put(central, 0, 2);  // comment
        put(central, 0, 2);  // disk
        put(central, 0, 2);  // internal attributes
        put(central, 0, 4);  // external attributes
        put(central, offset, 4);
        central += e.name;
    }
    // Must be read before the directory is appended, or the end record would point past it.
    const std::size_t dir_offset = out.size();
    out += central;
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-disk file.
    put(out, entries.size(), 2);
    put(out, entries.size(), 2);
    put(out, central.size(), 4);
    put(out, dir_offset, 4);
    put(out, 0, 2);
    return out;
}

std::string docx_package(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::vector<ZipEntry> entries;
    // Relies on the ZipEntry defaults: deflated, with true size and checksum. Nothing is added to
    // the given parts, so a test can leave out a required one.
    for (const auto& [name, data] : parts) entries.emplace_back(name, data);
    return build_zip(entries);
}

std::string document_xml(const std::string& body) {
    // The body is inserted without escaping or checking, which lets tests pass broken markup on
    // purpose.
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
           R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
           R"(xmlns:v="urn:schemas-microsoft-com:vml" )"
           R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
           R"(<w:body>)" +
           body + R"(</w:body></w:document>)";
}

}  // namespace dovetext::testing
