/*
 * Builds the archive in a growable libzip memory source, then reads that source back into a
 * string. The parts are registered first, while compression and writing happen in zip_close, so
 * the part bytes must stay alive until then. The memory source is kept with an extra reference
 * because closing the archive drops the archive's own one. Failures free what is held so far and
 * return the libzip text.
 */
#include "zip_writer.h"

#include <zip.h>

#include <cstdio>
#include <ctime>

namespace quillet::docx_export {
namespace {

std::string error_text(zip_error_t* error) {
    return zip_error_strerror(error);
}

std::string archive_error(zip_t* archive) {
    return zip_strerror(archive);
}

// 1980-01-01 00:00 local time: the earliest time a ZIP entry records.
std::time_t fixed_time() {
    std::tm tm{};
    // Years count from 1900, so 80 is 1980.
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    // Lets mktime work out daylight saving for the local zone.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

Result<std::string, std::string> write_zip(const std::vector<PackagePart>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        std::string text = error_text(&error);
        zip_error_fini(&error);
        return make_err(text);
    }
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        std::string text = error_text(&error);
        zip_error_fini(&error);
        // A failed open leaves the source with the caller, so it is freed here.
        zip_source_free(buffer);
        return make_err(text);
    }
    zip_error_fini(&error);
    zip_source_keep(buffer);  // read the archive back after zip_close

    // For failures while the archive is open: discarding it drops its reference to the buffer, and
    // the second call drops the one kept above. The message is passed as a string, so it outlives
    // the archive it came from.
    auto fail = [&](std::string text) {
        zip_discard(archive);
        zip_source_free(buffer);
        return make_err(std::move(text));
    };

    static const std::time_t mtime = fixed_time();
    for (const PackagePart& part : parts) {
        const std::string& bytes = part.bytes();
        // The final 0 tells libzip not to free the bytes; they stay the part's.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (!source) return fail(archive_error(archive));
        zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful add hands the source to the archive; after a failed one it is still
            // ours.
            zip_source_free(source);
            return fail(archive_error(archive));
        }
        auto entry = static_cast<zip_uint64_t>(index);
        // Fast deflate: the XML of a large document is several megabytes.
        zip_int32_t method = part.picture ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        zip_uint32_t level = part.picture ? 0 : 1;
        if (zip_set_file_compression(archive, entry, method, level) < 0 ||
            zip_file_set_mtime(archive, entry, mtime, 0) < 0)
            return fail(archive_error(archive));
    }
    if (zip_close(archive) < 0) return fail(archive_error(archive));

    std::string out;
    if (zip_source_open(buffer) < 0) {
        // Copied before the free, since the message belongs to the source.
        std::string text = zip_error_strerror(zip_source_error(buffer));
        zip_source_free(buffer);
        return make_err(text);
    }
    // The position at the end gives the archive size in bytes.
    zip_source_seek(buffer, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    if (size > 0) {
        out.resize(static_cast<std::size_t>(size));
        zip_int64_t got = zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
        if (got != size) {
            std::string text = zip_error_strerror(zip_source_error(buffer));
            zip_source_close(buffer);
            zip_source_free(buffer);
            return make_err(text);
        }
    }
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

}  // namespace quillet::docx_export
