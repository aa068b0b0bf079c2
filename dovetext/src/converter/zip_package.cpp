/*
 * Opens a ZIP archive in memory through libzip and hands out whole entries, checked against the
 * size and CRC-32 the directory declares. read_text() is read_bytes() with a UTF-8 check on top.
 * check_zip_budget() works from declared_total(), which decompresses nothing: it sums the sizes
 * libzip reports and uses a separate walk of the central directory, done here by hand, to find out
 * which entries have a local header. That walk reads offsets taken from the input, so has() must
 * pass before le() touches such a place.
 */
#include "converter/zip_package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "converter/ooxml_utils.h"
#include "leaf/utf8.h"

namespace dovetext::docx {
namespace {

// The signatures as le() returns them: the bytes 'P', 'K', 3, 4 read low byte first give
// 0x04034b50.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;

// Little-endian read without a bounds check; the caller makes sure that `width` bytes exist at
// `at`. The bytes 0x34 0x12 give 0x1234. The cast to unsigned char keeps bytes from 0x80 up from
// being sign-extended into the result.
std::uint64_t le(std::string_view b, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

bool has(std::string_view b, std::uint64_t at, std::uint64_t len) {
    // Written as a subtraction because at + len could wrap for a 64-bit offset read from the file;
    // b.size() - at cannot, once the first test has passed.
    return at <= b.size() && len <= b.size() - at;
}

// Local header offsets of the central directory's entries, in order; nullopt when the
// directory cannot be walked (the caller then counts every entry).
std::optional<std::vector<std::uint64_t>> local_header_offsets(std::string_view b) {
    if (b.size() < 22) return std::nullopt;
    // The end record is 22 bytes plus a comment of up to 65535, so the search need not go further
    // back. For 100000 bytes it stops at 34443.
    std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    std::size_t eocd = std::string_view::npos;
    // Runs backwards, so the signature nearest the end wins. The exit sits at the bottom of the
    // loop because `at` is unsigned and would wrap below zero when lowest is 0.
    for (std::size_t at = b.size() - 22;; --at) {
        if (le(b, at, 4) == kEndOfDirectory) {
            eocd = at;
            break;
        }
        if (at == lowest) break;
    }
    if (eocd == std::string_view::npos) return std::nullopt;
    std::uint64_t count = le(b, eocd + 10, 2);
    std::uint64_t dir_offset = le(b, eocd + 16, 4);
    // All-ones fields say that the real values are in the zip64 record, found through the 20-byte
    // locator directly before the end record. Without a locator the values are taken as they
    // stand.
    if ((count == 0xFFFF || dir_offset == 0xFFFFFFFF) && eocd >= 20 &&
        le(b, eocd - 20, 4) == kZip64Locator) {
        std::uint64_t z64 = le(b, eocd - 20 + 8, 8);
        if (!has(b, z64, 56) || le(b, z64, 4) != kZip64End) return std::nullopt;
        count = le(b, z64 + 32, 8);
        dir_offset = le(b, z64 + 48, 8);
    }
    std::vector<std::uint64_t> offsets;
    std::uint64_t at = dir_offset;
    // The count is not used to reserve memory: a count that is too high ends the walk at the first
    // place that holds no directory entry.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!has(b, at, 46) || le(b, at, 4) != kCentralHeader) return std::nullopt;
        std::uint64_t uncompressed = le(b, at + 24, 4);
        std::uint64_t compressed = le(b, at + 20, 4);
        std::uint64_t name_len = le(b, at + 28, 2);
        std::uint64_t extra_len = le(b, at + 30, 2);
        std::uint64_t comment_len = le(b, at + 32, 2);
        std::uint64_t offset = le(b, at + 42, 4);
        std::uint64_t extra = at + 46 + name_len;
        if (!has(b, extra, extra_len)) return std::nullopt;
        if (offset == 0xFFFFFFFF) {
            // The zip64 extra field holds the 64-bit values that overflowed, in this order.
            for (std::uint64_t e = extra; e + 4 <= extra + extra_len;) {
                std::uint64_t id = le(b, e, 2);
                std::uint64_t size = le(b, e + 2, 2);
                if (e + 4 + size > extra + extra_len) break;
                if (id == 1) {
                    std::uint64_t f = e + 4;
                    // Sizes that overflowed come before the offset and are stepped over: with both
                    // present the offset is 16 bytes into the field, with neither it is at the
                    // start. A field too short for it leaves the all-ones offset.
                    if (uncompressed == 0xFFFFFFFF) f += 8;
                    if (compressed == 0xFFFFFFFF) f += 8;
                    if (f + 8 <= e + 4 + size) offset = le(b, f, 8);
                    break;
                }
                e += 4 + size;
            }
        }
        offsets.push_back(offset);
        at = extra + extra_len + comment_len;
    }
    return offsets;
}

}  // namespace

Result<std::unique_ptr<ZipPackage>> ZipPackage::open(std::string_view bytes) {
    // libzip takes zero bytes for an empty archive; nothing shorter than an end-of-directory
    // record is one.
    if (bytes.size() < 22) return ConvertError::zip("shorter than an end-of-directory record");
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        // Copied before zip_error_fini(), since the message belongs to the error object.
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return ConvertError::zip(text);
    }
    ::zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        // zip_open_from_source() takes over the source when it succeeds, so it is freed by hand on
        // this path alone.
        zip_source_free(source);
        return ConvertError::zip(text);
    }
    zip_error_fini(&error);
    return std::unique_ptr<ZipPackage>(new ZipPackage(bytes, archive));
}

ZipPackage::~ZipPackage() {
    // Closes the archive without writing anything back.
    zip_discard(m_zip);
}

std::uint64_t ZipPackage::declared_total() const {
    zip_int64_t n = zip_get_num_entries(m_zip, 0);
    if (n <= 0) return 0;
    auto offsets = local_header_offsets(m_bytes);
    // The offsets are used by libzip's entry index, so the two lists must have the same length. If
    // not, the walk's result is dropped and no entry is left out for its local header.
    if (offsets && offsets->size() != static_cast<std::uint64_t>(n)) offsets.reset();
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (offsets) {
            std::uint64_t at = (*offsets)[index];
            if (!has(m_bytes, at, 30) || le(m_bytes, at, 4) != kLocalHeader) continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, index, ZIP_FL_UNCHANGED, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            continue;
        // Compared before adding, so the sum cannot wrap to a small number that would pass the
        // budget.
        if (st.size > std::numeric_limits<std::uint64_t>::max() - total)
            return std::numeric_limits<std::uint64_t>::max();
        total += st.size;
    }
    return total;
}

Result<std::optional<std::string>> ZipPackage::read_text(const std::string& name,
                                                         std::uint64_t max_bytes) const {
    auto read = read_bytes(name, max_bytes);
    // An error and a missing entry pass through unchanged; the check applies to text that was
    // read.
    if (read.ok() && read.value() && !leaf::utf8::is_valid(*read.value()))
        return ConvertError::io(name + ": not valid UTF-8");
    return read;
}

Result<std::optional<std::string>> ZipPackage::read_bytes(const std::string& name,
                                                          std::uint64_t max_bytes) const {
    // Matches the name's stored bytes, case included, without converting character sets.
    zip_int64_t found = zip_name_locate(m_zip, name.c_str(), ZIP_FL_ENC_RAW);
    if (found < 0) {
        zip_error_t* error = zip_get_error(m_zip);
        if (zip_error_code_zip(error) == ZIP_ER_NOENT) {
            // A missing entry is an ordinary answer, an ok result holding nullopt, so the error is
            // not left on the shared handle.
            zip_error_clear(m_zip);
            return std::optional<std::string>();
        }
        return ConvertError::zip(zip_error_strerror(error));
    }
    const auto index = static_cast<zip_uint64_t>(found);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_CRC))
        return ConvertError::io(name + ": no declared size or CRC");
    // Tested before the entry is opened, which also bounds the reserve below by max_bytes.
    if (st.size > max_bytes) return ConvertError::io(name + ": declared size over the limit");

    zip_file_t* file = zip_fopen_index(m_zip, index, 0);
    if (!file) return ConvertError::io(name + ": " + zip_strerror(m_zip));
    // Reserve the declared size but touch memory only as data arrives, so a size that lies
    // upwards costs nothing.
    std::string data;
    data.reserve(static_cast<std::size_t>(st.size));
    std::uint64_t have = 0;
    bool failed = false;
    while (have < st.size) {
        // At most 1 MiB is asked for at a time. After a successful read the string is cut back to
        // what arrived, so its size equals `have` when the next turn starts. An entry of size zero
        // skips the loop and goes straight to the check for extra data.
        const std::uint64_t chunk = std::min<std::uint64_t>(st.size - have, 1u << 20);
        data.resize(static_cast<std::size_t>(have + chunk));
        zip_int64_t got = zip_fread(file, data.data() + have, chunk);
        if (got <= 0) {
            failed = true;
            break;
        }
        have += static_cast<std::uint64_t>(got);
        data.resize(static_cast<std::size_t>(have));
    }
    // One byte past the declared size must not exist.
    char extra = 0;
    // zip_fread() answers 0 at a proper end; one more byte and a read error (-1) both count as
    // over.
    bool over = !failed && zip_fread(file, &extra, 1) != 0;
    // Taken before zip_fclose(), because the message belongs to the file handle.
    std::string reason = failed ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (failed) return ConvertError::io(name + ": short read: " + reason);
    if (over) return ConvertError::io(name + ": more data than declared");

    uLong crc = crc32_z(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
    if (static_cast<std::uint32_t>(crc) != st.crc) return ConvertError::io(name + ": CRC mismatch");
    return std::optional<std::string>(std::move(data));
}

std::optional<ConvertError> check_zip_budget(const ZipPackage& package, std::uint64_t limit) {
    std::uint64_t total = package.declared_total();
    // A total equal to the limit passes.
    if (total > limit) return ConvertError::input_too_large(total, limit);
    return std::nullopt;
}

}  // namespace dovetext::docx
