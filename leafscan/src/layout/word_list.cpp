#include "layout/word_list.h"

namespace leafscan::word_list {

extern const std::string_view kWords;

bool contains(std::string_view word) {
    if (word.empty() || word.find('\n') != std::string_view::npos) return false;
    // Binary search over the sorted lines: each probe backs up to the start of its line.
    std::size_t lo = 0, hi = kWords.size();
    while (lo < hi) {
        std::size_t start = lo + (hi - lo) / 2;
        while (start > lo && kWords[start - 1] != '\n') --start;
        const std::size_t end = kWords.find('\n', start);
        const std::string_view line = kWords.substr(start, end - start);
        const int c = word.compare(line);
        if (c == 0) return true;
        if (c < 0) {
            hi = start;
        } else {
            lo = end + 1;
        }
    }
    return false;
}

}  // namespace leafscan::word_list
