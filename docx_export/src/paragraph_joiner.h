// Keeps the Markdown parse linear on paragraphs of very many lines.
//
// md4c 0.4.8 resolves each bracket pair (link, image, reference) of a paragraph by walking
// the paragraph's lines from its first one, so a paragraph of n lines holding n links costs
// n^2. Ordinary documents are far below the budget and are parsed as they are. Above it,
// the paragraphs' soft line breaks are folded into single spaces, which the writer renders
// the same way (a soft break becomes one space), so each paragraph becomes one line.
//
// The break positions come from a first parse of a copy in which every "[" is neutralised
// (no links, so that parse is linear); "[" only shapes the block structure through link
// reference definitions, whose leading lines are left alone. Pure function, thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::docx_export {

// Estimated bracket work above which paragraphs are folded: the sum over runs of
// consecutive non-blank lines of (lines x "[" characters).
inline constexpr std::uint64_t kBracketWorkBudget = 20'000'000;

// The text to parse instead of `markdown`, or nullopt to parse it unchanged.
std::optional<std::string> join_long_paragraphs(std::string_view markdown,
                                                std::uint64_t budget = kBracketWorkBudget);

}  // namespace quillet::docx_export
