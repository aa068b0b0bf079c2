/*
 * Decides whether a page number belongs to a selection of all pages, a range or a list.
 */
#include "leafscan/options.h"

#include <algorithm>

namespace leafscan {

bool page_selection_contains(const PageSelection& selection, std::uint32_t page_number) {
    switch (selection.kind()) {
        case PageSelection::Kind::All:
            return true;
        case PageSelection::Kind::Range:
            // Both ends count: 3 to 5 accepts 3, 4 and 5. A first above last matches nothing.
            return selection.first() <= page_number && page_number <= selection.last();
        case PageSelection::Kind::List: {
            const auto& pages = selection.pages();
            return std::find(pages.begin(), pages.end(), page_number) != pages.end();
        }
    }
    return false;
}

}  // namespace leafscan
