#include "game/sim/collision/bvh.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include "common/panic.hpp"

namespace game::sim::collision {

void traversal_stack_overflow() {
    common::panic("BVH traversal stack overflow");
}

namespace {

// x when ey ≤ ex and ex ≥ ez; otherwise y when ey ≥ ez; otherwise z.
int split_axis(const Box& centroid_bounds) {
    const Fixed ex = centroid_bounds.max.x - centroid_bounds.min.x;
    const Fixed ey = centroid_bounds.max.y - centroid_bounds.min.y;
    const Fixed ez = centroid_bounds.max.z - centroid_bounds.min.z;
    if (ey <= ex && ex >= ez) return 0;
    if (ey >= ez) return 1;
    return 2;
}

Fixed coordinate(Vec3 v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Spans this short are sorted whole, so that every leaf's order is fixed.
constexpr std::uint32_t sorted_span = 16;

// Spans at least this long are worth handing to other threads: their
// subtrees, their boxes.
constexpr std::uint32_t parallel_span = 4096;

// (subtree nodes over c triangles, over c + 1). Both halves of a split of c
// or c + 1 are among floor(c / 2) and the count after it, so one recursion
// on the halves serves both.
std::pair<std::uint32_t, std::uint32_t> node_counts(std::uint32_t c) {
    if (c + 1 <= leaf_capacity) return {1, 1};
    const std::uint32_t h = c / 2;
    const auto [fh, fh1] = node_counts(h);  // over h and h + 1
    const auto f = [&](std::uint32_t x) {
        if (x <= leaf_capacity) return std::uint32_t{1};
        const std::uint32_t lo = x / 2;
        const std::uint32_t hi = x - lo;
        return 1 + (lo == h ? fh : fh1) + (hi == h ? fh : fh1);
    };
    return {f(c), f(c + 1)};
}

struct Bounds {
    Box box = Box::empty();
    Box centroids = Box::empty();
};

// The boxes grown in order over order[start .. end]. Growing keeps the first
// of equal values (so +0.0 and −0.0 come out as the sequence gives them),
// and joining the results of consecutive runs left to right does the same,
// so splitting the run among threads changes no bit.
//
// The growing runs two lanes at a time. Fixed's min keeps the receiver
// unless the argument is below it, which is what the minimum instruction
// does with the argument as its first operand (likewise for the maximum),
// zeros of either sign and non-numbers included; so the lanes give every bit
// the one-at-a-time growing gives.
struct GrowLanes {
    __m128d min_xy, min_z, max_xy, max_z;

    static GrowLanes of(const Box& b) {
        return {_mm_set_pd(b.min.y.to_f64(), b.min.x.to_f64()), _mm_set_sd(b.min.z.to_f64()),
                _mm_set_pd(b.max.y.to_f64(), b.max.x.to_f64()), _mm_set_sd(b.max.z.to_f64())};
    }

    // Grown by the box from lo to hi (three coordinates each).
    void grow(const double* lo, const double* hi) {
        min_xy = _mm_min_pd(_mm_loadu_pd(lo), min_xy);
        min_z = _mm_min_sd(_mm_load_sd(lo + 2), min_z);
        max_xy = _mm_max_pd(_mm_loadu_pd(hi), max_xy);
        max_z = _mm_max_sd(_mm_load_sd(hi + 2), max_z);
    }

    Box box() const {
        double lo[2], hi[2];
        _mm_storeu_pd(lo, min_xy);
        _mm_storeu_pd(hi, max_xy);
        return {{Fixed(lo[0]), Fixed(lo[1]), Fixed(_mm_cvtsd_f64(min_z))},
                {Fixed(hi[0]), Fixed(hi[1]), Fixed(_mm_cvtsd_f64(max_z))}};
    }
};

static_assert(sizeof(Vec3) == 3 * sizeof(double) && sizeof(Box) == 6 * sizeof(double));

Bounds bounds_of(std::span<const std::uint32_t> order, std::span<const Vec3> centroids,
                 std::span<const Box> boxes, std::uint32_t start, std::uint32_t end) {
    const auto grow = [&](std::uint32_t from, std::uint32_t to, Bounds b) {
        GrowLanes box = GrowLanes::of(b.box);
        GrowLanes centroid = GrowLanes::of(b.centroids);
        for (std::uint32_t k = from; k < to; ++k) {
            double corners[6];
            double middle[3];
            std::memcpy(corners, &boxes[order[k]], sizeof corners);
            std::memcpy(middle, &centroids[order[k]], sizeof middle);
            box.grow(corners, corners + 3);
            centroid.grow(middle, middle);
        }
        return Bounds{box.box(), centroid.box()};
    };
    if (end - start < parallel_span) return grow(start, end, {});
    return tbb::parallel_deterministic_reduce(
        tbb::blocked_range<std::uint32_t>(start, end, parallel_span / 2), Bounds{},
        [&](const tbb::blocked_range<std::uint32_t>& r, Bounds b) { return grow(r.begin(), r.end(), b); },
        [](Bounds l, const Bounds& r) {
            l.box.grow(r.box);
            l.centroids.grow(r.centroids);
            return l;
        },
        tbb::simple_partitioner());
}

// A triangle's split key on the axis of its node, beside the triangle, so
// that the selection compares what lies at hand rather than looking every
// centroid up again.
struct Keyed {
    double key;
    std::uint32_t triangle;
};

// The strict total order of the split: coordinate first, then the
// triangle's index. A coordinate that is not a number stops the program, as
// the ordering of two numbers does everywhere.
bool before(const Keyed& l, const Keyed& r) {
    if (l.key < r.key) return true;
    if (l.key > r.key) return false;
    if (l.key == r.key) return l.triangle < r.triangle;
    (void)Fixed(l.key).cmp(Fixed(r.key));  // stops the program
    return false;
}

struct Builder {
    std::span<BvhNode> nodes;
    std::span<std::uint32_t> order;
    std::span<const Vec3> centroids;
    std::span<const Box> boxes;

    // Rearranges order[start .. start + count] so that its first m entries
    // are the m smallest by the key (coordinate on the axis, then index):
    // sorted whole for a short span, partitioned otherwise. The selection
    // runs over (key, index) pairs taken from the span in its order and
    // makes exactly the moves it would make over the indices themselves, so
    // the order that comes out is the same.
    void arrange(int axis, std::uint32_t start, std::uint32_t count, std::uint32_t m) const {
        thread_local std::vector<Keyed> keyed;
        keyed.resize(count);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t t = order[start + k];
            keyed[k] = {coordinate(centroids[t], axis).to_f64(), t};
        }
        if (count <= sorted_span) {
            std::sort(keyed.begin(), keyed.end(), before);
        } else {
            std::nth_element(keyed.begin(), keyed.begin() + m, keyed.end(), before);
        }
        for (std::uint32_t k = 0; k < count; ++k) order[start + k] = keyed[k].triangle;
    }

    // Writes the subtree over order[start .. end] at nodes[index ..]: the
    // left subtree right after its parent, the right one after the left.
    void build(std::uint32_t index, std::uint32_t start, std::uint32_t end) const {
        const std::uint32_t count = end - start;
        const Bounds b = bounds_of(order, centroids, boxes, start, end);
        nodes[index] = {b.box.min, b.box.max, start, count};
        if (count <= leaf_capacity) return;

        const int axis = split_axis(b.centroids);
        const std::uint32_t m = count / 2;
        arrange(axis, start, count, m);

        const std::uint32_t right = index + 1 + node_counts(m).first;
        nodes[index].first = right;
        nodes[index].count = 0;
        if (count < parallel_span) {
            build(index + 1, start, start + m);
            build(right, start + m, end);
            return;
        }
        tbb::parallel_invoke([&] { build(index + 1, start, start + m); },
                             [&] { build(right, start + m, end); });
    }
};

}  // namespace

std::uint32_t subtree_node_count(std::uint32_t count) {
    return node_counts(count).first;
}

std::uint32_t build_recursive(std::vector<BvhNode>& nodes, std::span<std::uint32_t> order,
                              std::span<const Vec3> centroids, std::span<const Box> boxes,
                              std::uint32_t start, std::uint32_t end) {
    const auto root = static_cast<std::uint32_t>(nodes.size());
    nodes.resize(nodes.size() + subtree_node_count(end - start));
    const Builder builder{nodes, order, centroids, boxes};
    builder.build(root, start, end);
    return root;
}

}  // namespace game::sim::collision
