// State files: the atomic JSON write and the strict JSON reader.
//
// write_json_atomic creates the parent directories, writes the record pretty-printed (two
// spaces per level, no line break after the closing brace) to a temporary sibling named
// afresh for each write (created exclusively, so writers in other processes never share
// one), fsyncs it and renames it over the target; a failed write removes it. Writers of one
// target path in this process are serialised by a per-path mutex. Errors are the operating system's
// text. Thread-safe.
//
// parse_strict is the strict JSON reader of common/json_strict.h.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json_strict.h"
#include "common/result.h"

namespace quillet::services {

Status<std::string> write_json_atomic(const std::string& path,
                                      const nlohmann::ordered_json& record);

// The same for a ready text, the new file created with permission bits `mode` (less the
// umask).
Status<std::string> write_text_atomic(const std::string& path, std::string_view text,
                                      unsigned mode);

// The record's file text: pretty-printed with two spaces, no trailing line break.
std::string pretty_json(const nlohmann::ordered_json& record);

inline Result<nlohmann::json, std::string> parse_strict(std::string_view text) {
    return parse_strict_json(text);
}

// Reads a whole state file: nullopt-like error text when it cannot be read or is not UTF-8.
Result<std::string, std::string> read_state_file(const std::string& path);

}  // namespace quillet::services
