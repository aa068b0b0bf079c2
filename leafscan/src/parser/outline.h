// Outline reading internals: the item walk and destination-to-page resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "model/document.h"
#include "parser/qpdf_access.h"

namespace leafscan {
class PdfParser;
}

namespace leafscan::detail {

inline constexpr std::uint8_t kMaxOutlineDepth = 65;  // depths 0..64 are read

// Appends the items of the chain starting at `id` to `list`. The Next chain is followed in a
// loop; only First recurses, at most kMaxOutlineDepth levels. Items already visited end the
// chain. Never fails.
void read_outline_items(const PdfParser& parser, ObjectRef id, std::uint8_t depth,
                        std::vector<OutlineItem>& list, std::set<ObjectRef>& visited);

// The number of the page an explicit destination array names by reference, or nullopt.
std::optional<std::uint32_t> dest_page_number(const PdfParser& parser, QPDFObjectHandle dest);

}  // namespace leafscan::detail
