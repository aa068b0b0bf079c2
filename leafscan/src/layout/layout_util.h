// Small helpers shared by the layout stages: saturating float-to-integer conversions, a stable
// sort that is safe with comparators that treat NaN as equal, and UTF-8 character access.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace leafscan::layout {

// Truncation toward zero into T, clamped to T's range; NaN gives 0.
template <class T>
T saturating_trunc(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Nearest integer, halves away from zero, clamped; NaN gives 0.
template <class T>
T saturating_round(double v) {
    return saturating_trunc<T>(std::isnan(v) ? v : std::round(v));
}

// Stable sort by `less`: insertion sort below 21 elements, merge sort above. Both only ever
// compare and move within bounds, so a comparator that is not a strict weak ordering (NaN
// compared as equal) gives some stable order, never undefined behaviour.
template <class T, class Less>
void stable_sort_by(std::vector<T>& v, Less less) {
    const std::size_t n = v.size();
    if (n < 2) return;
    if (n < 21) {
        for (std::size_t i = 1; i < n; ++i) {
            std::size_t j = i;
            while (j > 0 && less(v[i], v[j - 1])) --j;
            if (j == i) continue;
            T tmp = std::move(v[i]);
            for (std::size_t k = i; k > j; --k) v[k] = std::move(v[k - 1]);
            v[j] = std::move(tmp);
        }
        return;
    }
    std::vector<T> buf;
    buf.reserve(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        buf.clear();
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t a = lo, b = mid;
            while (a < mid && b < hi) {
                if (less(v[b], v[a])) {
                    buf.push_back(std::move(v[b++]));
                } else {
                    buf.push_back(std::move(v[a++]));
                }
            }
            while (a < mid) buf.push_back(std::move(v[a++]));
            while (b < hi) buf.push_back(std::move(v[b++]));
        }
        for (std::size_t i = 0; i < n; ++i) v[i] = std::move(buf[i]);
    }
}

// y descending; NaN compares as equal.
inline bool higher(float a, float b) {
    return a > b;
}

// Decodes the UTF-8 character at i (an invalid sequence reads as U+FFFD, stepping over its
// maximal invalid subpart).
std::size_t utf8_char_at(std::string_view s, std::size_t i, char32_t& cp);
char32_t first_char(std::string_view s);
char32_t last_char(std::string_view s);
std::size_t char_count(std::string_view s);

}  // namespace leafscan::layout
