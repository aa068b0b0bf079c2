// Read access to a ZIP package held in memory (libzip underneath).
//
// Every entry read is capped at its declared uncompressed size: a byte more is an error,
// and so is a shorter entry or a CRC-32 that differs from the declared one. The archive
// borrows the bytes it was opened on; they must outlive it. Not thread-safe; one package
// per conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dovetext/convert.h"

struct zip;

namespace dovetext::docx {

class ZipPackage {
  public:
    // Opens the central directory; a Zip error when the bytes are not a readable archive.
    static Result<std::unique_ptr<ZipPackage>> open(std::string_view bytes);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Sum of the declared uncompressed sizes in archive order, saturating, leaving out
    // entries whose local file header cannot be read.
    std::uint64_t declared_total() const;

    // The entry's text: nullopt when it does not exist; Zip when the lookup fails otherwise;
    // Io when it cannot be read whole, fails its size or CRC check, declares more than
    // `max_bytes`, or is not valid UTF-8.
    Result<std::optional<std::string>> read_text(const std::string& name,
                                                 std::uint64_t max_bytes) const;

    // The entry's bytes, with the same checks as read_text except the UTF-8 one.
    Result<std::optional<std::string>> read_bytes(const std::string& name,
                                                  std::uint64_t max_bytes) const;

  private:
    ZipPackage(std::string_view bytes, ::zip* archive) : m_bytes(bytes), m_zip(archive) {}
    std::string_view m_bytes;
    ::zip* m_zip;
};

// InputTooLarge (sum, limit) when the declared sizes add up to more than `limit`.
std::optional<ConvertError> check_zip_budget(const ZipPackage& package, std::uint64_t limit);

}  // namespace dovetext::docx
