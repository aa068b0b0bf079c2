// Size caps on decoded data. Going over a cap counts as the decoding failing.
#pragma once

#include <cstddef>

namespace leafscan::detail {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;
// One decoded stream, anywhere.
inline constexpr std::size_t kStreamCap = 128 * kMiB;
// All content streams of one page together.
inline constexpr std::size_t kPageContentCap = 128 * kMiB;
// One ToUnicode CMap stream.
inline constexpr std::size_t kToUnicodeCap = 8 * kMiB;
// All image data of one image pass together.
inline constexpr std::size_t kImagePassCap = 256 * kMiB;
// Pages read between two reopenings of the document (see Document::page_done): at least
// kPagesPerObjectBatch, and at least what a reopening reads again (the cross-reference
// entries and the page tree branches above a page) over kObjectsPerReopenPage. A batch that
// grows with that keeps the reopenings' share of the work bounded whatever the page count.
inline constexpr std::size_t kPagesPerObjectBatch = 200;
inline constexpr std::size_t kObjectsPerReopenPage = 64;
// Nesting of the page tree walked through /Parent.
inline constexpr std::size_t kMaxParentDepth = 4096;

}  // namespace leafscan::detail
