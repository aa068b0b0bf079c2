// An English word list built into the converter (see tools/gen_word_list.py): the closed
// words of American and British spelling in every inflected form, and the compounds that are
// written with a hyphen ("co-operate", "decision-making").
#pragma once

#include <string_view>

namespace leafscan::word_list {

// True when the list holds `word`, given in lower case (UTF-8).
bool contains(std::string_view word);

}  // namespace leafscan::word_list
