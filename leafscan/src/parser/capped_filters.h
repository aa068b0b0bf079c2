// Size-capped stream decoders registered with qpdf in place of its own FlateDecode,
// LZWDecode and RunLengthDecode, so that every decode qpdf does (object streams and
// cross-reference streams included) stops at kStreamCap instead of inflating a bomb.
// Process-wide; installed once, before the first document is loaded.
#pragma once

namespace leafscan::detail {

void install_capped_filters();

}  // namespace leafscan::detail
