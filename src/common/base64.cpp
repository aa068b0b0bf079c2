/*
 * Converts bytes to base64 text and back, with one alphabet string behind both directions: encode
 * indexes it and decode uses a reverse table built from it at compile time. decode checks the
 * whole text first, symbols, then length, padding and spare bits, and only then writes bytes, so a
 * failure yields no partial output.
 */
#include "common/base64.h"

#include <array>

namespace quillet::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, with -1 for bytes outside the alphabet; "=" is one of those, so
// decode handles it apart.
constexpr std::array<signed char, 256> make_table() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto kTable = make_table();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
    return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) +
           ".";
}

}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so "TWFu".
        unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        unsigned v = at(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Result<std::string, std::string> decode(std::string_view text) {
    // Symbols up to the first "="; only "=" may follow it.
    std::size_t n = 0;
    while (n < text.size() && text[n] != '=') {
        auto byte = static_cast<unsigned char>(text[n]);
        if (kTable[byte] < 0) return make_err(symbol_error("Invalid symbol", byte, n));
        ++n;
    }
    for (std::size_t k = n; k < text.size(); ++k) {
        if (text[k] == '=') continue;
        auto byte = static_cast<unsigned char>(text[k]);
        // Data after padding: the misplaced "=" is at fault, not the valid symbol after it.
        if (kTable[byte] >= 0) return make_err(symbol_error("Invalid symbol", '=', n));
        return make_err(symbol_error("Invalid symbol", byte, k));
    }
    // One symbol left over carries 6 bits, too few for a byte.
    if (n % 4 == 1) return make_err("Invalid input length: " + std::to_string(n));
    std::size_t padding = text.size() - n;
    // Two leftover symbols need two "=", three need one and a full group none.
    if (padding != (4 - n % 4) % 4) return make_err(std::string("Invalid padding"));

    if (n % 4 != 0) {
        auto last = static_cast<unsigned char>(text[n - 1]);
        // Two symbols hold 12 bits for one byte and three hold 18 for two, so 4 or 2 low bits are
        // spare and must be zero: "TR==" fails because R is 17.
        unsigned mask = n % 4 == 2 ? 0x0F : 0x03;
        if (static_cast<unsigned>(kTable[last]) & mask)
            return make_err(symbol_error("Invalid last symbol", last, n - 1));
    }

    std::string out;
    out.reserve(n / 4 * 3 + 2);
    unsigned acc = 0;
    int bits = 0;
    for (std::size_t k = 0; k < n; ++k) {
        acc = (acc << 6) | static_cast<unsigned>(kTable[static_cast<unsigned char>(text[k])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace quillet::base64
