/*
 * Converts a PNG, JPEG or GIF held in memory to a newly encoded PNG. picture_to_png chooses a
 * decoder by the leading bytes; the decoder checks the dimensions against kDecoderMemoryLimit
 * before it sizes the pixel buffer, then fills a Bitmap. encode_png writes that Bitmap out,
 * relying on its format to match the bytes stored per pixel. Library handles and buffers belong to
 * a single call, so calls share no state here.
 */
#include "raster_image.h"

#include <gif_lib.h>
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "png_image.h"

namespace quillet::docx_export {
namespace {

using Fail = Result<std::string, std::string>;

// Builds the error side of Fail. On success the decoders return an empty string and leave their
// result in the Bitmap; only the string from encode_png is PNG data.
Fail failure(std::string message) {
    return make_err(std::move(message));
}

std::string too_large(std::uint64_t w, std::uint64_t h) {
    return "image of " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels exceeds the decoder memory limit";
}

// PNG sides reach at most 2^31 - 1, and even two of those times 4 stay below 2^64, so the product
// can't wrap. With 4 channels 11585 x 11585 fits (536848900 bytes) and 11586 x 11586 does not.
bool fits(std::uint64_t w, std::uint64_t h, std::uint64_t channels) {
    return w * h * channels <= kDecoderMemoryLimit;
}

// Decoded pixels, 8 bits a channel, rows packed.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = PNG_FORMAT_RGBA;  // a png_image format
    // Holds width x height x channels bytes, with the channel count given by format.
    std::vector<unsigned char> pixels;
};

Fail encode_png(const Bitmap& b) {
    png_image image;
    // libpng's simplified API expects a zeroed struct with the version set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = b.width;
    image.height = b.height;
    image.format = b.format;
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed; the second call writes. Row
    // stride 0 tells libpng that rows are packed, so it derives the stride from width and format.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, b.pixels.data(), 0, nullptr))
        return failure(image.message[0] ? image.message : "PNG encoding failed");
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, b.pixels.data(), 0, nullptr))
        return failure(image.message[0] ? image.message : "PNG encoding failed");
    // The second call stores the number of bytes written in size.
    out.resize(size);
    return out;
}

// PNG: the chunk check (sizes, CRCs) first, then libpng inflates every row.
Fail decode_png(std::string_view bytes, Bitmap& out) {
    auto verified = verify_png(bytes);
    if (!verified.ok()) return failure(std::move(verified).error());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // libpng releases its own state when this call or png_image_finish_read fails, so only the
    // early return for size needs png_image_free.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return failure(image.message);
    // Makes libpng convert palette, grey and 16-bit images to 8-bit RGBA. It must be set before
    // PNG_IMAGE_SIZE, which computes from the format.
    image.format = PNG_FORMAT_RGBA;
    // verify_png measured the header's own format, and RGBA can be larger: 20000 x 20000 in 8-bit
    // grey is 400000000 bytes and passes there, but needs 1600000000 here.
    if (!fits(image.width, image.height, 4)) {
        png_image_free(&image);
        return failure(too_large(image.width, image.height));
    }
    out.width = image.width;
    out.height = image.height;
    out.format = PNG_FORMAT_RGBA;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        return failure(image.message);
    return std::string();
}

// libjpeg reports errors by longjmp; everything with a destructor lives in the caller.
struct JpegError {
    // Must stay the first member: jpeg_fail casts the jpeg_error_mgr pointer back to JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit doesn't return. The message is formatted first, while cinfo is
// still intact, and the jump then lands in decode_jpeg_core.
void jpeg_fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// A warning means damaged data that libjpeg would paper over with grey: refused as well.
void jpeg_message(j_common_ptr cinfo, int level) {
    // Levels from 0 up are trace messages and are dropped.
    if (level < 0) jpeg_fail(cinfo);
}

// Sets out.pixels to RGB rows; false with err.message set on failure.
bool decode_jpeg_core(std::string_view bytes, Bitmap& out, JpegError& err) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_message;
    // Set before the first libjpeg call that can fail. Errors from the calls below come back here,
    // where the decompressor is released.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(kDecoderMemoryLimit);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so both are read as
    // four channels and converted below. Other images are requested as RGB.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const std::uint32_t channels = cmyk ? 4 : 3;
    // Checked once the header is known and before jpeg_start_decompress allocates its working
    // buffers.
    if (!fits(cinfo.image_width, cinfo.image_height, channels)) {
        std::snprintf(err.message, sizeof err.message, "%s",
                      too_large(cinfo.image_width, cinfo.image_height).c_str());
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t{cinfo.output_width} * cinfo.output_components;
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.pixels.resize(stride * out.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew for
        // each call.
        JSAMPROW row = out.pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (cmyk) {
        // CMYK to RGB in place; Adobe's files store the inks inverted.
        const std::size_t n = std::size_t{out.width} * out.height;
        // Pixel i is read at i * 4 and written at i * 3, so writing never overtakes the pixels
        // still to be read. The four inks are copied first because the two ranges overlap at the
        // start.
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* s = &out.pixels[i * 4];
            unsigned c = s[0], m = s[1], y = s[2], k = s[3];
            // From here on 255 means no ink. Plain CMYK 0, 255, 255, 0 becomes 255, 0, 0, 255 and
            // gives red: 255 * 255 / 255 = 255, then 0 and 0.
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            out.pixels[i * 3] = static_cast<unsigned char>(c * k / 255);
            out.pixels[i * 3 + 1] = static_cast<unsigned char>(m * k / 255);
            out.pixels[i * 3 + 2] = static_cast<unsigned char>(y * k / 255);
        }
        // Cuts the buffer to three bytes per pixel, as PNG_FORMAT_RGB expects.
        out.pixels.resize(n * 3);
    }
    out.format = PNG_FORMAT_RGB;
    return true;
}

Fail decode_jpeg(std::string_view bytes, Bitmap& out) {
    JpegError err{};
    if (!decode_jpeg_core(bytes, out, err)) return failure(err.message);
    return std::string();
}

// Read position over the input; at never exceeds bytes.size().
struct GifSource {
    std::string_view bytes;
    std::size_t at = 0;
};

// Copies what is left when less than length remains, and giflib sees the short count as the end of
// the data. A negative length reads nothing.
int gif_read(GifFileType* gif, GifByteType* out, int length) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                          src->bytes.size() - src->at);
    std::memcpy(out, src->bytes.data() + src->at, n);
    src->at += n;
    return static_cast<int>(n);
}

// Closes the handle on every return path of decode_gif. unique_ptr skips it for null, so a failed
// DGifOpen closes nothing.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::string gif_error(int code) {
    // Returns null for codes giflib doesn't know.
    const char* text = GifErrorString(code);
    return text ? text : "GIF decoding failed";
}

// The first frame on the logical screen; pixels it does not cover stay transparent.
Fail decode_gif(std::string_view bytes, Bitmap& out) {
    GifSource src{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, gif_read, &error));
    if (!gif) return failure(gif_error(error));
    const std::uint32_t width = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
    const std::uint32_t height = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
    if (width == 0 || height == 0) return failure("GIF screen has no pixels");
    if (!fits(width, height, 4)) return failure(too_large(width, height));
    // Set by a graphics control extension ahead of the image; the last one read wins.
    // NO_TRANSPARENT_COLOR is -1, which no pixel index equals.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return failure(gif_error(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return failure("GIF has no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return failure(gif_error(gif->Error));
            // block[0] is the length of the data that starts at block + 1; a control block needs 4
            // bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read up to the null that ends them before the next
            // record can be read.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return failure(gif_error(gif->Error));
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return failure(gif_error(gif->Error));
        const GifImageDesc& desc = gif->Image;
        // The frame's own colour table takes precedence over the screen's.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return failure("GIF has no colour table");
        if (desc.Width <= 0 || desc.Height <= 0) return failure("GIF image has no pixels");
        // One row of the frame, which may be wider than the screen.
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        out.width = width;
        out.height = height;
        out.format = PNG_FORMAT_RGBA;
        out.pixels.assign(std::size_t{width} * height * 4, 0);
        // Interlaced images send every 8th row from 0, every 8th from 4, every 4th from 2,
        // then every 2nd from 1.
        const int starts[] = {0, 4, 2, 1};
        const int steps[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        // For an interlaced frame of height 10 the passes deliver rows 0, 8, then 4, then 2, 6,
        // then 1, 3, 5, 7, 9. A frame that isn't interlaced takes one pass with step 1.
        for (int pass = 0; pass < passes; ++pass) {
            const int step = desc.Interlace ? steps[pass] : 1;
            for (int y = desc.Interlace ? starts[pass] : 0; y < desc.Height; y += step) {
                // Rows arrive in file order, so a row is read even if it lies off the screen;
                // clipping comes afterwards.
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                    return failure(gif_error(gif->Error));
                const long row = long{desc.Top} + y;
                if (row < 0 || row >= static_cast<long>(height)) continue;
                for (int x = 0; x < desc.Width; ++x) {
                    const long col = long{desc.Left} + x;
                    const int index = line[static_cast<std::size_t>(x)];
                    // Columns off the screen, the transparent index and indexes beyond the colour
                    // table leave the pixel as it was filled, with alpha 0.
                    if (col < 0 || col >= static_cast<long>(width) || index == transparent ||
                        index >= map->ColorCount)
                        continue;
                    // Four bytes per pixel: on a screen 10 wide, row 2 and column 3 start at (2 *
                    // 10 + 3) * 4 = 92.
                    unsigned char* px =
                        &out.pixels[(static_cast<std::size_t>(row) * width + col) * 4];
                    px[0] = map->Colors[index].Red;
                    px[1] = map->Colors[index].Green;
                    px[2] = map->Colors[index].Blue;
                    px[3] = 255;
                }
            }
        }
        return std::string();
    }
}

// Input shorter than the prefix gives a shorter substr and simply doesn't match.
bool starts_with(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

Result<std::string, std::string> picture_to_png(std::string_view bytes) {
    Bitmap bitmap;
    // Stays the result when no signature matches, which includes empty input.
    Fail decoded = failure("the image format could not be determined");
    if (starts_with(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8)))
        decoded = decode_png(bytes, bitmap);
    else if (starts_with(bytes, "\xff\xd8\xff"))
        decoded = decode_jpeg(bytes, bitmap);
    else if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a"))
        decoded = decode_gif(bytes, bitmap);
    if (!decoded.ok()) return decoded;
    return encode_png(bitmap);
}

}  // namespace quillet::docx_export
