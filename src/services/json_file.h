// State files: the atomic JSON write and the strict JSON reader.
//
// write_json_atomic creates the parent directories, writes the record pretty-printed (two
// spaces per level, no line break after the closing brace) to the sibling "<stem>.json.tmp",
// fsyncs it and renames it over the target. Writers of one target path are serialised by a
// per-path mutex. Errors are the operating system's text. Thread-safe.
//
// parse_strict reads exactly one JSON value: no byte order mark, only white space around
// the value, no key twice in one object, valid UTF-8. Integer and float forms are kept
// apart in the result (14 is unsigned, -1 integer, 14.0 float).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quillet::services {

Status<std::string> write_json_atomic(const std::string& path,
                                      const nlohmann::ordered_json& record);

// The same for a ready text, the new file created with permission bits `mode` (less the
// umask); a private mode (no group or other bits) is also forced on a leftover temp file.
Status<std::string> write_text_atomic(const std::string& path, std::string_view text,
                                      unsigned mode);

// The record's file text: pretty-printed with two spaces, no trailing line break.
std::string pretty_json(const nlohmann::ordered_json& record);

// "settings.json" -> "settings.json.tmp"; "a" -> "a.json.tmp".
std::string temp_path_for(const std::string& path);

Result<nlohmann::json, std::string> parse_strict(std::string_view text);

// Reads a whole state file: nullopt-like error text when it cannot be read or is not UTF-8.
Result<std::string, std::string> read_state_file(const std::string& path);

}  // namespace quillet::services
