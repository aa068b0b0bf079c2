// Content-stream tokenizing: bytes to ContentOperation values, read in place.
//
// - Inline images (BI, dictionary, ID, data, EI) become one "BI" operation with one Other
//   operand, whatever their filter.
// - A bad token fails the whole stream with the tokenizer's message.
// - An integer that does not fit 64 bits ends the list: the operations before it are kept.
// - Limits bound memory: operations per stream, pending operands per operation (extras are
//   dropped) and nesting depth (deeper containers become one Other operand).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "leafscan/error.h"
#include "leafscan/result.h"
#include "model/backend.h"

namespace leafscan::detail {

struct ContentLimits {
    std::size_t max_operations = std::size_t{1} << 22;
    std::size_t max_pending_operands = std::size_t{1} << 16;
    std::size_t max_depth = 64;
};

Result<std::vector<ContentOperation>, PdfError> tokenize_content(std::string_view content,
                                                                 const ContentLimits& limits = {});

}  // namespace leafscan::detail
