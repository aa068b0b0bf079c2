#include "png_image.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace quillet::docx_export {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

std::uint32_t read_be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::string too_large(std::uint64_t w, std::uint64_t h) {
    return "image of " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels exceeds the decoder memory limit";
}

// Bytes of one decoded row from the header's colour type and bit depth (0 when invalid).
std::uint64_t row_bytes(std::uint64_t width, unsigned colour_type, unsigned depth) {
    unsigned channels = 0;
    switch (colour_type) {
        case 0:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 3:
            channels = 1;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            return 0;
    }
    return (width * channels * depth + 7) / 8;
}

// Plain state shared with libpng's callbacks; nothing here needs a destructor, so a
// longjmp out of libpng skips no C++ cleanup.
struct HeaderState {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
    char message[256];
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<HeaderState*>(png_get_io_ptr(png));
    if (length > s->size - s->at) png_error(png, "PNG data is truncated");
    std::memcpy(out, s->data + s->at, length);
    s->at += length;
}

void on_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<HeaderState*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message ? message : "PNG decoding failed");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng reads the signature, the header and the chunks before the image data (CRC errors
// fatal); false with s.message set on failure.
bool read_header(HeaderState& s) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (!png) {
        std::snprintf(s.message, sizeof s.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    volatile bool ok = false;
    if (!info) {
        std::snprintf(s.message, sizeof s.message, "out of memory");
    } else if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &s, read_bytes);
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_read_info(png, info);
        ok = true;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

// Walks every chunk after the signature: in bounds, CRC correct, image data present,
// ending with IEND.
Status<std::string> check_chunks(const unsigned char* data, std::size_t size) {
    std::size_t at = 8;
    bool image_data = false;
    while (true) {
        if (size - at < 12) return make_err(std::string("PNG data is truncated"));
        std::uint32_t length = read_be32(data + at);
        if (length > kMaxChunkLength) return make_err(std::string("PNG chunk length is invalid"));
        if (size - at - 12 < length) return make_err(std::string("PNG data is truncated"));
        const unsigned char* type = data + at + 4;
        uLong crc = crc32(0L, type, static_cast<uInt>(length) + 4);
        if (crc != read_be32(type + 4 + length))
            return make_err(std::string("PNG chunk CRC error"));
        if (std::memcmp(type, "IDAT", 4) == 0) image_data = true;
        at += 12 + std::size_t{length};
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (!image_data) return make_err(std::string("PNG has no image data"));
    return ok_unit;
}

}  // namespace

Status<std::string> verify_png(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type.
    if (bytes.size() < 8 || std::memcmp(data, kSignature, 8) != 0)
        return make_err(std::string("the image format could not be determined"));
    if (bytes.size() < 26 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return make_err(std::string("PNG header is missing"));
    std::uint64_t width = read_be32(data + 16);
    std::uint64_t height = read_be32(data + 20);
    std::uint64_t row = row_bytes(width, data[25], data[24]);
    // At least one byte per pixel when the header's format is not readable.
    if (row == 0) row = width;
    if (row * height > kDecoderMemoryLimit || width * height > kDecoderMemoryLimit)
        return make_err(too_large(width, height));

    HeaderState state{data, bytes.size(), 0, {}};
    if (!read_header(state)) return make_err(std::string(state.message));
    return check_chunks(data, bytes.size());
}

}  // namespace quillet::docx_export
