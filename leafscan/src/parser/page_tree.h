// The page list, read from the page tree one node at a time.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "model/backend.h"

namespace leafscan::detail {

struct Document;

// The pages in tree order, from the catalog's /Pages (or the top of its /Parent chain when
// that names a page). A dictionary with /Kids is a branch, any other referenced kid a page
// (a damaged one fails when read); a direct kid that is no dictionary is left out. /Type and
// /Count are not relied on. A page listed twice appears twice. A branch reached twice (a
// loop or a shared subtree) makes the whole list unreadable: nullopt, as for a root without
// /Kids. Calls `on_page` with each page as the walk reaches it, then doc.page_done(), so the
// walk with its caller's work never holds more than one batch of parsed objects. Throws
// qpdf's exceptions and those of `on_page`.
std::optional<std::vector<ObjectRef>> read_page_tree(Document& doc,
                                                     const std::function<void(ObjectRef)>& on_page);

}  // namespace leafscan::detail
