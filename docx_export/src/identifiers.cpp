/*
 * Hands out paragraph and picture identifiers from two separate atomic counters. Relaxed ordering
 * is enough because only the uniqueness of each count matters, and no other data is published
 * through them.
 */
#include "identifiers.h"

#include <atomic>

namespace quillet::docx_export {
namespace {

std::atomic<std::uint64_t> g_paragraphs{0};
std::atomic<std::uint64_t> g_pictures{0};

constexpr std::uint64_t kParaIdLimit = 0x7FFFFFFF;  // largest allowed paraId

}  // namespace

// The remainder runs from 0 to 0x7FFFFFFE, so adding 1 never gives 0: n = 0x7FFFFFFE gives
// 0x7FFFFFFF, and the next n gives 1.
std::uint32_t paragraph_id_for_count(std::uint64_t n) {
    return static_cast<std::uint32_t>(n % kParaIdLimit + 1);
}

std::uint32_t next_paragraph_id() {
    return paragraph_id_for_count(g_paragraphs.fetch_add(1, std::memory_order_relaxed));
}

std::string next_picture_id() {
    std::uint64_t n = g_pictures.fetch_add(1, std::memory_order_relaxed) + 1;
    return "rIdImage" + std::to_string(n);
}

std::string format_paragraph_id(std::uint32_t id) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kHex[id & 0xF];
        id >>= 4;
    }
    return out;
}

}  // namespace quillet::docx_export
