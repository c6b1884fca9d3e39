#include "game/sim/collision/bvh.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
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

// The same tree from the span's triangles sorted once on each axis rather
// than selected anew at every node. A node's triangles lie in the same slots
// of all three lists, each list in the order of the split on its axis
// (coordinate, then index). The split on an axis is then the first half of
// that axis's list, and the other two lists are partitioned stably by it, so
// that both halves stay sorted. The centroids' bounds on an axis are the
// first and last entries of its list, and a node's box is its children's
// boxes joined, left first, which is the box grown over its triangles for
// every value but a zero's sign and the far values an empty box starts from:
// `presortable` says when neither can arise. A leaf's order is its parent's
// sorted order on the parent's axis, which is where the selection leaves it
// too: a parent of a leaf holds at most 2 × leaf_capacity + 1 triangles and
// is sorted whole.
struct Presorted {
    std::span<BvhNode> nodes;
    std::span<std::uint32_t> order;
    std::span<const Vec3> centroids;
    std::span<const Box> boxes;
    std::array<std::span<std::uint32_t>, 3> lists;  // by axis, over the same slots as order
    std::span<std::uint32_t> scratch;               // those slots again, for the partitions
    std::span<std::uint8_t> on_left;                // by triangle

    Fixed key(std::uint32_t t, int axis) const { return coordinate(centroids[t], axis); }

    // Moves the entries of list[start .. end] on the left to the front and
    // the others after them, each keeping its order.
    void partition(std::span<std::uint32_t> list, std::uint32_t start, std::uint32_t end) const {
        std::uint32_t l = start;
        std::uint32_t r = start;
        // Written to both sides and kept on one: no branch to mispredict.
        for (std::uint32_t k = start; k < end; ++k) {
            const std::uint32_t t = list[k];
            const std::uint32_t left = on_left[t];
            list[l] = t;
            scratch[r] = t;
            l += left;
            r += 1 - left;
        }
        std::copy(scratch.begin() + start, scratch.begin() + r, list.begin() + l);
    }

    Box build(std::uint32_t index, std::uint32_t start, std::uint32_t end, int parent_axis) const {
        const std::uint32_t count = end - start;
        if (count <= leaf_capacity) {
            Box box = Box::empty();
            for (std::uint32_t k = start; k < end; ++k) {
                const std::uint32_t t = lists[static_cast<std::size_t>(parent_axis)][k];
                order[k] = t;
                box.grow(boxes[t]);
            }
            nodes[index] = {box.min, box.max, start, count};
            return box;
        }

        Box centroid_bounds;
        Fixed* lo[3] = {&centroid_bounds.min.x, &centroid_bounds.min.y, &centroid_bounds.min.z};
        Fixed* hi[3] = {&centroid_bounds.max.x, &centroid_bounds.max.y, &centroid_bounds.max.z};
        for (int a = 0; a < 3; ++a) {
            *lo[a] = key(lists[static_cast<std::size_t>(a)][start], a);
            *hi[a] = key(lists[static_cast<std::size_t>(a)][end - 1], a);
        }
        const int axis = split_axis(centroid_bounds);
        const std::uint32_t m = count / 2;
        const std::span<std::uint32_t> by_axis = lists[static_cast<std::size_t>(axis)];
        for (std::uint32_t k = start; k < start + m; ++k) on_left[by_axis[k]] = 1;
        for (std::uint32_t k = start + m; k < end; ++k) on_left[by_axis[k]] = 0;
        for (int a = 0; a < 3; ++a) {
            if (a != axis) partition(lists[static_cast<std::size_t>(a)], start, end);
        }

        const std::uint32_t right = index + 1 + node_counts(m).first;
        Box left_box, right_box;
        if (count < parallel_span) {
            left_box = build(index + 1, start, start + m, axis);
            right_box = build(right, start + m, end, axis);
        } else {
            tbb::parallel_invoke([&] { left_box = build(index + 1, start, start + m, axis); },
                                 [&] { right_box = build(right, start + m, end, axis); });
        }
        Box box = left_box;
        box.grow(right_box);
        nodes[index] = {box.min, box.max, right, 0};
        return box;
    }
};

// `triangles` (in increasing order) sorted by their centroids' coordinate on
// `axis`, stably: equal coordinates keep the increasing triangle order. A
// radix sort of the coordinates rounded to single precision (rounding never
// swaps two numbers' order), eleven bits a pass, skipping the passes in which
// every key has the same digit; then the numbers that round alike are put in
// order among themselves, which moves only the few that differ.
void sort_on_axis(std::span<const Vec3> centroids, int axis, std::span<std::uint32_t> triangles) {
    constexpr int digit_bits = 11;
    constexpr int passes = 3;
    constexpr std::size_t buckets = std::size_t{1} << digit_bits;
    struct Entry {
        std::uint32_t key;
        std::uint32_t triangle;
    };
    const std::size_t n = triangles.size();
    // Not cleared first: every entry is written before it is read.
    auto first = std::make_unique_for_overwrite<Entry[]>(n);
    auto second = std::make_unique_for_overwrite<Entry[]>(n);
    std::span<Entry> a(first.get(), n), b(second.get(), n);
    std::array<std::array<std::uint32_t, buckets>, passes> counts{};
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t t = triangles[k];
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(coordinate(centroids[t], axis).to_f64()));
        const std::uint32_t key = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        a[k] = {key, t};
        for (int p = 0; p < passes; ++p) ++counts[static_cast<std::size_t>(p)][key >> (p * digit_bits) & (buckets - 1)];
    }
    for (int p = 0; p < passes; ++p) {
        auto& c = counts[static_cast<std::size_t>(p)];
        if (c[a[0].key >> (p * digit_bits) & (buckets - 1)] == n) continue;
        std::uint32_t at = 0;
        for (auto& slot : c) {
            const std::uint32_t here = slot;
            slot = at;
            at += here;
        }
        for (const Entry& e : a) b[c[e.key >> (p * digit_bits) & (buckets - 1)]++] = e;
        std::swap(a, b);
    }
    for (std::size_t k = 0; k < n; ++k) triangles[k] = a[k].triangle;
    // Then each run of equal single-precision keys in order of the exact
    // coordinate, then the index: a short run by insertion, moving an entry
    // only past strictly greater coordinates (stable, and a run already in
    // order costs a comparison an entry), a long one (mostly equal numbers,
    // already in order) sorted whole only when it is not in order.
    const auto exact = [&](std::uint32_t t) { return coordinate(centroids[t], axis); };
    for (std::size_t from = 0; from < n;) {
        std::size_t to = from + 1;
        while (to < n && a[to].key == a[from].key) ++to;
        const auto run = triangles.subspan(from, to - from);
        const auto in_order = [&](std::uint32_t l, std::uint32_t r) {
            return exact(l) < exact(r) || (exact(l) == exact(r) && l < r);
        };
        if (to - from > 32) {
            if (!std::is_sorted(run.begin(), run.end(), in_order)) std::sort(run.begin(), run.end(), in_order);
        } else {
            for (std::size_t k = from + 1; k < to; ++k) {
                const std::uint32_t t = triangles[k];
                const Fixed x = exact(t);
                std::size_t j = k;
                for (; j > from && x < exact(triangles[j - 1]); --j) triangles[j] = triangles[j - 1];
                triangles[j] = t;
            }
        }
        from = to;
    }
}

// Whether the sorted build gives the selecting build's bits: every box and
// centroid coordinate a finite number strictly within the empty box, and no
// zero negative (the one value whose bits differ from an equal one's).
bool presortable(std::span<const std::uint32_t> triangles, std::span<const Vec3> centroids,
                 std::span<const Box> boxes) {
    const auto fine = [](Fixed x) {
        constexpr Fixed far = Box::empty().min.x;
        return x.abs() < far && x.to_bits() != 0x8000000000000000ull;  // not a number: false
    };
    const auto fine3 = [&](const Vec3& v) { return fine(v.x) && fine(v.y) && fine(v.z); };
    return std::ranges::all_of(triangles, [&](std::uint32_t t) {
        return t < centroids.size() && t < boxes.size() && fine3(centroids[t]) && fine3(boxes[t].min) &&
               fine3(boxes[t].max);
    });
}

}  // namespace

std::uint32_t subtree_node_count(std::uint32_t count) {
    return node_counts(count).first;
}

std::uint32_t build_recursive_by_selection(std::vector<BvhNode>& nodes, std::span<std::uint32_t> order,
                                           std::span<const Vec3> centroids, std::span<const Box> boxes,
                                           std::uint32_t start, std::uint32_t end) {
    const auto root = static_cast<std::uint32_t>(nodes.size());
    nodes.resize(nodes.size() + subtree_node_count(end - start));
    const Builder builder{nodes, order, centroids, boxes};
    builder.build(root, start, end);
    return root;
}

std::uint32_t build_recursive(std::vector<BvhNode>& nodes, std::span<std::uint32_t> order,
                              std::span<const Vec3> centroids, std::span<const Box> boxes,
                              std::uint32_t start, std::uint32_t end) {
    const std::span<std::uint32_t> span = order.subspan(start, end - start);
    // A single leaf keeps the span's own order, as the selection leaves it.
    if (span.size() <= leaf_capacity || !presortable(span, centroids, boxes)) {
        return build_recursive_by_selection(nodes, order, centroids, boxes, start, end);
    }
    const auto root = static_cast<std::uint32_t>(nodes.size());
    nodes.resize(nodes.size() + subtree_node_count(end - start));

    // Three lists and a scratch list over the slots start .. end, so that
    // the slots of a node are the same in the lists as in the order.
    // Not cleared first: a slot is written before it is read.
    const auto storage = std::make_unique_for_overwrite<std::uint32_t[]>(4 * std::size_t{end});
    const auto slots = [&](std::size_t k) { return std::span<std::uint32_t>(storage.get() + k * end, end); };
    const std::array<std::span<std::uint32_t>, 3> lists{slots(0), slots(1), slots(2)};
    std::ranges::copy(span, lists[0].begin() + start);
    const std::span<std::uint32_t> first = lists[0].subspan(start);
    // Sorted stably from increasing triangle order, equal coordinates keep it.
    if (!std::ranges::is_sorted(first)) std::ranges::sort(first);
    std::ranges::copy(first, lists[1].begin() + start);
    std::ranges::copy(first, lists[2].begin() + start);
    tbb::parallel_invoke([&] { sort_on_axis(centroids, 0, lists[0].subspan(start)); },
                         [&] { sort_on_axis(centroids, 1, lists[1].subspan(start)); },
                         [&] { sort_on_axis(centroids, 2, lists[2].subspan(start)); });
    // Set for a node's triangles before its lists are partitioned.
    const auto on_left = std::make_unique_for_overwrite<std::uint8_t[]>(centroids.size());
    const Presorted builder{nodes, order, centroids, boxes, lists, slots(3), {on_left.get(), centroids.size()}};
    builder.build(root, start, end, 0);
    return root;
}

}  // namespace game::sim::collision
