/*
 * Checks, repairs, decodes and encodes UTF-8 text. Validation, lossy repair and decoding all step
 * through sequence_length, so they agree on what is malformed and how many bytes one error spans.
 * The code keeps no state between calls, and malformed input gives U+FFFD or false rather than a
 * failure.
 */
#include "leaf/utf8.h"

#include <cstdint>
#include <cstring>

namespace leaf::utf8 {
namespace {

// Length of the valid sequence starting at p (< end), or 0 when invalid; `maximal` receives
// the length of the maximal invalid subpart when invalid (at least 1).
std::size_t sequence_length(const unsigned char* p, const unsigned char* end,
                            std::size_t& maximal) {
    const unsigned char c = p[0];
    maximal = 1;
    if (c < 0x80) return 1;
    std::size_t need;
    // These bounds apply to the second byte only; later bytes may be anything from 0x80 to 0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        // E0 80 AF would encode U+002F in three bytes, so a second byte below A0 is overlong.
        if (c == 0xE0) lo = 0xA0;
        // ED A0 80 would be U+D800, the first surrogate.
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        // F4 90 80 80 would be 0x110000, just past the last code point.
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (p + i >= end) break;
        const unsigned char b = p[i];
        const unsigned char l = i == 1 ? lo : 0x80;
        const unsigned char h = i == 1 ? hi : 0xBF;
        if (b < l || b > h) break;
    }
    if (i == need + 1) return need + 1;
    // Counts the lead plus the accepted continuation bytes: E2 82 followed by 'z' stops at i = 2,
    // so both bytes form one error and 'z' is read afresh.
    maximal = i;
    return 0;
}

}  // namespace

bool is_ascii(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        std::uint64_t w;
        // memcpy allows a load from an unaligned address; the mask tests the top bit of all eight
        // bytes, so byte order does not matter.
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL) return false;
        p += 8;
        n -= 8;
    }
    while (n--) {
        if (static_cast<unsigned char>(*p++) & 0x80) return false;
    }
    return true;
}

bool is_valid(std::string_view bytes) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + bytes.size();
    while (p < end) {
        // Skip ASCII runs eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL) break;
            p += 8;
        }
        // The skip loop may end exactly at end, and sequence_length reads p[0] unconditionally.
        if (p >= end) break;
        std::size_t maximal;
        std::size_t len = sequence_length(p, end, maximal);
        if (len == 0) return false;
        p += len;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    // Only a starting size: a single bad byte grows to three, so the string may still reallocate.
    out.reserve(bytes.size() + 8);
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + bytes.size();
    while (p < end) {
        std::size_t maximal;
        std::size_t len = sequence_length(p, end, maximal);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            p += maximal;
        } else {
            out.append(reinterpret_cast<const char*>(p), len);
            p += len;
        }
    }
    return out;
}

std::size_t floor_boundary(std::string_view text, std::size_t n) {
    // Also keeps text[n] in bounds for the loop, which steps back over continuation bytes to a
    // lead byte or 0.
    if (n >= text.size()) return text.size();
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Needs i < text.size(), since the first byte is read unchecked. The returned length is at least 1
// even on error, so callers can advance by it.
Char decode(std::string_view text, std::size_t i) {
    auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
    auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    std::size_t maximal;
    std::size_t len = sequence_length(p, end, maximal);
    if (len == 0) return {kReplacement, maximal, false};
    static constexpr unsigned char kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = p[0] & kLeadMask[len - 1];
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    return {cp, len, true};
}

void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace leaf::utf8
