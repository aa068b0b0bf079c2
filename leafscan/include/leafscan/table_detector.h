// TableDetector: finds tables in the text spans of one page from geometry alone. Spans at
// about the same height form rows, left edges that recur in many rows form column edges, and
// runs of rows whose spans sit on those edges form regions. Regions with too few or too many
// columns, or that look like a bullet or numbered list, are rejected.
//
// Never fails: finding no table is an empty region list. Logs at debug level under
// "leafscan::parser::table_detector". No shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "leafscan/document.h"
#include "leafscan/layout.h"

namespace leafscan {

struct TableRow {
    std::vector<TextSpan> spans;      // detector order: y descending, then x ascending
    std::vector<std::size_t> source;  // each span's position in the detector's input
    float y = 0.0f;                   // mean of the spans' y
};

struct TableRegion {
    std::vector<float> edges;  // ascending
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
    std::size_t max_columns = 6;
    float row_tolerance = 0.4f;
    float min_occurrence_ratio = 0.3f;
    float edge_merge_distance = 15.0f;

    // Removes from the flow every span placed in an accepted region, and every span with the
    // same text within 0.1 pt of one (duplicates drawn twice). Near-linear: candidates are
    // found through a hash of text and a 0.1-pt grid.
    TableDetection detect(std::vector<TextSpan> spans) const;

    // Column edges of rows, ascending and merged.
    std::vector<float> detect_table_columns(const std::vector<TableRow>& rows) const;

    // True when the region's rows read as a bullet or numbered list.
    bool looks_like_list(const TableRegion& region) const;
};

// The Table block of an accepted region: one Row per row, one Cell per edge.
Table build_table(const TableRegion& region);

}  // namespace leafscan
