// Answers that hold long strings cross to the page in pieces.
//
// A single message of several megabytes stalls the page's thread for hundreds of
// milliseconds (and its JSON.parse for tens more), far longer than one megabyte pieces
// taken one per task. split_long_strings() takes every string over the piece size out of an
// answer: the answer keeps "" in its place, and the page fetches the pieces in order and
// puts the joined string back at its path.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::shell {

inline constexpr std::size_t kAnswerPieceBytes = std::size_t{1} << 20;

// Cuts UTF-8 text into pieces of at most `max_bytes` (at least 4), never inside a character.
std::vector<std::string> split_utf8(std::string_view text, std::size_t max_bytes);

struct PiecedAnswer {
    std::string text;  // the answer's JSON text, long strings replaced by ""
    // One entry per long string, in piece order: {"path": [keys and indexes], "pieces": n}.
    nlohmann::json strings = nlohmann::json::array();
    std::deque<std::string> pieces;  // all strings' pieces in order
};

// nullopt when no string of the answer is longer than `piece_bytes`.
std::optional<PiecedAnswer> split_long_strings(const nlohmann::json& answer,
                                               std::size_t piece_bytes = kAnswerPieceBytes);

}  // namespace quillet::shell
