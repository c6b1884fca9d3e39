#pragma once
// Thinning out the keys of an imported key list before it becomes a curve:
// keys the straight line between two kept keys reproduces within a tolerance
// are dropped; a second pass keeps extra keys where the value moves more than
// a maximum step between kept keys; a list left as two nearly equal keys
// becomes its first key alone. Only each key's location (time) and value are
// read; kept keys are copied whole, with their ids, kinds and tangents.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kelvane-math/curve/curve.hpp"

namespace kelvane_impl::resource::gltf {

// Marks the keys strictly between `start` and `end` (both already kept) that
// the span needs: the one farthest in value from the line through the ends,
// when it is at least `tolerance` away, and then the same for each half.
// Distances that are not numbers select nothing; the first of equal largest
// distances wins. The first halves wait on a list of their own rather than
// the call stack, so a long list of keys from a file cannot exhaust it.
template <class Key, class Location, class Value>
void find_points_in_span(std::span<const Key> keys, std::vector<std::uint8_t>& keep, float tolerance,
                         std::size_t start, std::size_t end, Location location, Value value) {
    std::vector<std::pair<std::size_t, std::size_t>> spans{{start, end}};
    while (!spans.empty()) {
        auto [from, to] = spans.back();
        spans.pop_back();
        while (to > from + 1) {
            const float slope =
                (value(keys[to]) - value(keys[from])) / (location(keys[to]) - location(keys[from]));
            float largest = 0.0f;
            std::optional<std::size_t> best;
            for (std::size_t i = from + 1; i < to; ++i) {
                const float on_line = value(keys[from]) + (location(keys[i]) - location(keys[from])) * slope;
                const float distance = std::abs(value(keys[i]) - on_line);
                if (distance > largest) {
                    largest = distance;
                    best = i;
                }
            }
            if (!best || tolerance > largest) break;
            keep[*best] = 1;
            spans.emplace_back(from, *best);
            from = *best;
        }
    }
}

// The reduced copy of `keys` (in their given order, which should rise in
// time). A `max_step` of positive infinity leaves out the step pass.
std::vector<kelvane_math::curve::CurveKey> simplify_keys(std::span<const kelvane_math::curve::CurveKey> keys,
                                                         float tolerance, float max_step);

}  // namespace kelvane_impl::resource::gltf
