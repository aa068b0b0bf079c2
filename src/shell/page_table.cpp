/*
 * Looks up a page file by exact path with a binary search, which relies on the bytewise order of
 * the table.
 */
#include "shell/page_table.h"

namespace quillet::shell {

const PageFile* PageTable::find(std::string_view path) const {
    // The generator sorts the files by path.
    std::size_t lo = 0;
    std::size_t hi = count;
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        int cmp = files[mid].path.compare(path);
        if (cmp == 0) return &files[mid];
        if (cmp < 0) {
            lo = mid + 1;
        } else {
            // `hi` is exclusive, so mid itself is ruled out.
            hi = mid;
        }
    }
    return nullptr;
}

}  // namespace quillet::shell
