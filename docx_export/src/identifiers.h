// Process-wide identifier counters, never reset: a second export continues the counts.
// Thread-safe (atomic).
#pragma once

#include <cstdint>
#include <string>

namespace quillet::docx_export {

// The next paragraph identifier: 1, 2, ... kept below 0x80000000 (w14:paraId must be),
// wrapping back to 1.
std::uint32_t next_paragraph_id();

// The identifier of the n-th paragraph (n from 0) the process creates.
std::uint32_t paragraph_id_for_count(std::uint64_t n);

// "rIdImage{n}" with the next picture number, from 1.
std::string next_picture_id();

// w14:paraId text: eight lower-case hexadecimal digits.
std::string format_paragraph_id(std::uint32_t id);

}  // namespace quillet::docx_export
