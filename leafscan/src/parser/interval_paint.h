// Painting into a map of non-overlapping code intervals keyed by their first code: a new
// interval replaces whatever it covers and splits partly covered neighbours. Segments carry
// their own `hi`; values that depend on the code keep their origin, so splitting copies them
// unchanged. Cost O(log n + removed) per call.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

namespace leafscan::detail {

template <class Segment>
void paint_interval(std::map<std::uint32_t, Segment>& segments, std::uint32_t lo, std::uint32_t hi,
                    Segment segment) {
    auto it = segments.upper_bound(lo);
    if (it != segments.begin()) {
        auto prev = std::prev(it);
        if (prev->first < lo && prev->second.hi >= lo) {
            if (prev->second.hi > hi) {
                Segment right = prev->second;
                segments.emplace(hi + 1, std::move(right));
            }
            prev->second.hi = lo - 1;
        }
    }
    std::optional<std::pair<std::uint32_t, Segment>> tail;
    it = segments.lower_bound(lo);
    while (it != segments.end() && it->first <= hi) {
        if (it->second.hi > hi) tail.emplace(hi + 1, std::move(it->second));
        it = segments.erase(it);
    }
    if (tail) segments.emplace(tail->first, std::move(tail->second));
    segment.hi = hi;
    segments.insert_or_assign(lo, std::move(segment));
}

// The segment holding `code`, or nullptr.
template <class Segment>
const Segment* find_interval(const std::map<std::uint32_t, Segment>& segments, std::uint32_t code) {
    auto it = segments.upper_bound(code);
    if (it == segments.begin()) return nullptr;
    --it;
    return code <= it->second.hi ? &it->second : nullptr;
}

}  // namespace leafscan::detail
