// TableDetector: finds tables in the text spans of one page from geometry alone. Spans at
// about the same height form rows; a row splits into cells at gaps wider than two spaces;
// runs of rows with two or more cells form regions, whose cell extents, merged where they
// overlap, give the columns and their alignment (left, right or centre). Regions with too
// few or too many columns, that read as a list (a marker column), as running text set in
// columns (prose-length cells in two columns or more) or as justified text split at its
// stretched word gaps are rejected. A line of running text under a table ends it.
//
// Never fails: finding no table is an empty region list. Logs at debug level under
// "leafscan::parser::table_detector". No shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/layout.h"
#include "model/document.h"

namespace leafscan {

struct TableRow {
    std::vector<TextSpan> spans;      // detector order: y descending, then x ascending
    std::vector<std::size_t> source;  // each span's position in the detector's input
    float y = 0.0f;                   // mean of the spans' y
};

struct TableRegion {
    std::vector<float> edges;   // left edge of each column, ascending
    std::vector<float> rights;  // right edge of each column
    std::vector<CellAlignment> alignment;
    std::vector<TableRow> rows;
    float top_y = 0.0f;
    float right_x = 0.0f;  // largest x + width of its spans, NaN ignored
};

struct TableDetection {
    std::vector<TableRegion> regions;  // top to bottom
    std::vector<TextSpan> remaining;   // input order, minus the spans taken by regions
};

class TableDetector {
  public:
    std::size_t min_rows = 2;
    std::size_t min_columns = 2;
    std::size_t max_columns = 12;
    float row_tolerance = 0.4f;
    float min_occurrence_ratio = 0.3f;
    float edge_merge_distance = 15.0f;

    // Removes from the flow every span placed in an accepted region, and every span with the
    // same text within 0.1 pt of one (duplicates drawn twice). Near-linear: candidates are
    // found through a hash of text and a 0.1-pt grid.
    TableDetection detect(std::vector<TextSpan> spans) const;

    // A row's cells: runs of its spans (x ascending) separated by gaps wider than two spaces.
    static std::vector<std::vector<std::size_t>> row_cells(const TableRow& row);

    // True when the region's rows read as a bullet or numbered list.
    bool looks_like_list(const TableRegion& region) const;
};

// The Table block of an accepted region: one Row per row, one Cell per edge.
Table build_table(const TableRegion& region);

}  // namespace leafscan
