// Test pictures: real PNGs of a given size (libpng) and a PNG whose header declares a size
// without any pixel data behind it.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "docx_export/export_image.h"

namespace quillet::docx_export::testing {

// A `noise` other than 0 seeds pixels that do not compress.
inline std::string make_png(std::uint32_t w, std::uint32_t h, std::uint32_t noise = 0) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    std::uint32_t x = noise;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        pixels[i] = static_cast<unsigned char>(noise ? x : i * 31);
    }
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Signature and an IHDR chunk (8-bit RGBA) declaring w x h, then IEND.
inline std::string png_header_only(std::uint32_t w, std::uint32_t h) {
    std::string ihdr = "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    out += be32(13) + ihdr + be32(crc32(ihdr));
    out += be32(0) + "IEND" + be32(crc32("IEND"));
    return out;
}

inline ExportImage image_of(const std::string& bytes, std::uint32_t w, std::uint32_t h) {
    return ExportImage{base64::encode(bytes), w, h};
}

}  // namespace quillet::docx_export::testing
