#include "kelvane-impl/resource/gltf/simplify.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kelvane_impl::resource::gltf {

namespace {

using kelvane_math::curve::CurveKey;

// Walking forward from each kept key, the first key whose value is more than
// `max_step` from the kept key's keeps the key just before it too (or itself,
// right after the kept key), and the walk goes on from there.
void keep_steps(std::span<const CurveKey> keys, std::vector<std::uint8_t>& keep, float max_step) {
    const std::size_t n = keys.size();
    std::size_t i = 1;
    while (i + 1 < n) {
        if (keep[i] != 0) {
            ++i;
            continue;
        }
        const std::size_t anchor = i - 1;  // kept: every key before i is settled
        for (std::size_t j = i;; ++j) {
            if (std::abs(keys[j].value - keys[anchor].value) > max_step) {
                const std::size_t m = std::max(i, j - 1);
                keep[m] = 1;
                i = m + 1;
                break;
            }
            if (keep[j] != 0) {
                i = j + 1;
                break;
            }
        }
    }
}

// The farthest key of a span, measured with the scan's arithmetic: the
// first of equal distances wins. `largest` ends as the distance of the key
// found (0 with none above zero).
class FarthestKey {
public:
    FarthestKey(std::span<const float> x, std::span<const float> y, std::size_t from, std::size_t to)
        : x_(x), y_(y), from_(from), slope_((y[to] - y[from]) / (x[to] - x[from])) {}

    float slope() const { return slope_; }

    void measure(std::size_t i) {
        const float on_line = y_[from_] + (x_[i] - x_[from_]) * slope_;
        const float distance = std::abs(y_[i] - on_line);
        if (distance > largest || (best && distance == largest && i < *best)) {
            largest = distance;
            best = i;
        }
    }

    float largest = 0.0f;
    std::optional<std::size_t> best;

private:
    std::span<const float> x_;
    std::span<const float> y_;
    std::size_t from_;
    float slope_;
};

// Measures the corner of a hull (`count` corners, `corner(k)` the k-th from
// the left) where y - slope·x is largest (upper, side 1) or smallest (lower,
// -1), and its neighbours: the leftmost of equal ones first.
template <class Corner>
void measure_hull_candidates(std::span<const float> x, std::span<const float> y, std::size_t count,
                             Corner corner, float side, FarthestKey& farthest) {
    if (count == 0) return;
    const double slope = farthest.slope();
    std::size_t low = 0;
    std::size_t high = count - 1;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        const std::size_t a = corner(mid);
        const std::size_t b = corner(mid + 1);
        const double rise = (static_cast<double>(y[b]) - y[a]) - slope * (x[b] - x[a]);
        if (side * rise > 0.0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    // Rounding may part the scan's choice from the hull's by a corner.
    const std::size_t from = low >= 2 ? low - 2 : 0;
    const std::size_t to = std::min(count, low + 3);
    for (std::size_t k = from; k < to; ++k) farthest.measure(corner(k));
}

// Whether corner b of a hull, between a on its left and c on its right, is
// covered once c (or a) joins: it lies on or inside the line from a to c.
bool covered(std::span<const float> x, std::span<const float> y, std::size_t a, std::size_t b, std::size_t c,
             float side) {
    const double turn = (static_cast<double>(x[b]) - x[a]) * (static_cast<double>(y[c]) - y[a]) -
                        (static_cast<double>(y[b]) - y[a]) * (static_cast<double>(x[c]) - x[a]);
    return side * turn >= 0.0;
}

// The span search over keys whose times rise strictly and whose times and
// values are all numbers, in n log² n rather than a scan of every span: the
// key farthest from a line is a corner of the upper or the lower convex hull
// of the span's keys, and a tree of ranges holds the hulls of its ranges. A
// span asks the few ranges that cover it; only the candidates the hulls give
// (and the keys of the partial blocks at its ends) are measured, with the
// same arithmetic as the scan, the first of equal distances winning. A
// range's hulls are made the first time a span covers it whole, so a search
// that only ever asks about spans near the list's ends makes few of them.
class HullTree {
public:
    HullTree(std::span<const float> x, std::span<const float> y) : x_(x), y_(y) {
        if (!x_.empty()) build(0, x_.size());
    }

    // The key of (from, to) farthest from the line through both, as the scan
    // finds it; none when no distance is above zero.
    std::optional<std::size_t> farthest(std::size_t from, std::size_t to, float& largest) {
        FarthestKey farthest(x_, y_, from, to);
        if (!std::isfinite(farthest.slope())) {
            for (std::size_t i = from + 1; i < to; ++i) farthest.measure(i);
        } else {
            visit(0, from + 1, to, farthest);
        }
        largest = farthest.largest;
        return farthest.best;
    }

private:
    static constexpr std::size_t block = 32;

    struct Range {
        std::size_t begin, end;          // keys [begin, end)
        std::size_t upper, upper_count;  // into hulls_
        std::size_t lower, lower_count;
        std::size_t left = 0, right = 0;  // children; 0 for a block
        bool made = false;                // the hulls
    };

    std::size_t build(std::size_t begin, std::size_t end) {
        const std::size_t at = ranges_.size();
        ranges_.push_back(Range{begin, end, 0, 0, 0, 0});
        if (end - begin > block) {
            const std::size_t middle = begin + (end - begin) / 2;
            const std::size_t left = build(begin, middle);
            const std::size_t right = build(middle, end);
            ranges_[at].left = left;
            ranges_[at].right = right;
        }
        return at;
    }

    // Appends the hull of keys [begin, end) seen from above (side 1) or
    // below (-1), left to right; its corner count.
    std::size_t hull(std::size_t begin, std::size_t end, float side) {
        const std::size_t start = hulls_.size();
        for (std::size_t i = begin; i < end; ++i) {
            while (hulls_.size() - start >= 2 &&
                   covered(x_, y_, hulls_[hulls_.size() - 2], hulls_.back(), i, side)) {
                hulls_.pop_back();
            }
            hulls_.push_back(static_cast<std::uint32_t>(i));
        }
        return hulls_.size() - start;
    }

    void measure_range(Range& range, FarthestKey& farthest) {
        if (!range.made) {
            range.upper = hulls_.size();
            range.upper_count = hull(range.begin, range.end, 1.0f);
            range.lower = hulls_.size();
            range.lower_count = hull(range.begin, range.end, -1.0f);
            range.made = true;
        }
        const auto corner_of = [this](std::size_t first) {
            return [this, first](std::size_t k) { return std::size_t{hulls_[first + k]}; };
        };
        measure_hull_candidates(x_, y_, range.upper_count, corner_of(range.upper), 1.0f, farthest);
        measure_hull_candidates(x_, y_, range.lower_count, corner_of(range.lower), -1.0f, farthest);
    }

    void visit(std::size_t at, std::size_t begin, std::size_t end, FarthestKey& farthest) {
        Range& range = ranges_[at];
        if (end <= range.begin || range.end <= begin || begin >= end) return;
        if (begin <= range.begin && range.end <= end) {
            if (range.left == 0) {
                for (std::size_t i = range.begin; i < range.end; ++i) farthest.measure(i);
                return;
            }
            measure_range(range, farthest);
            return;
        }
        if (range.left == 0) {
            for (std::size_t i = std::max(begin, range.begin); i < std::min(end, range.end); ++i)
                farthest.measure(i);
            return;
        }
        const std::size_t left = range.left;
        const std::size_t right = range.right;
        visit(left, begin, end, farthest);
        visit(right, begin, end, farthest);
    }

    std::span<const float> x_;
    std::span<const float> y_;
    std::vector<Range> ranges_;
    std::vector<std::uint32_t> hulls_;
};

// The upper and lower hulls of a run of keys that only ever loses keys at
// its ends: built once by adding the keys from one end (`Growing::Left`
// adds each key left of the last, `Right` right of it), each addition
// logging the corners it covered, so that dropping the key added last
// undoes its addition exactly. The build and all the drops together cost the
// run's length.
class UndoableHulls {
public:
    enum class Growing { Left, Right };

    UndoableHulls(std::span<const float> x, std::span<const float> y, Growing growing)
        : x_(x), y_(y), growing_(growing) {}

    void clear() {
        for (Side& side : sides_) {
            side.corners.clear();
            side.covered.clear();
            side.added.clear();
        }
    }

    bool empty() const { return sides_[0].corners.empty(); }

    void add(std::size_t i) {
        const float signs[] = {1.0f, -1.0f};
        for (std::size_t s = 0; s < 2; ++s) {
            Side& side = sides_[s];
            side.added.push_back(static_cast<std::uint32_t>(side.covered.size()));
            while (side.corners.size() >= 2) {
                const std::size_t near = side.corners.back();
                const std::size_t far = side.corners[side.corners.size() - 2];
                const bool gone = growing_ == Growing::Left ? covered(x_, y_, i, near, far, signs[s])
                                                            : covered(x_, y_, far, near, i, signs[s]);
                if (!gone) break;
                side.covered.push_back(side.corners.back());
                side.corners.pop_back();
            }
            side.corners.push_back(static_cast<std::uint32_t>(i));
        }
    }

    // Undoes the last addition: its key goes, the corners it covered return.
    void drop() {
        for (Side& side : sides_) {
            side.corners.pop_back();
            const std::size_t start = side.added.back();
            side.added.pop_back();
            while (side.covered.size() > start) {
                side.corners.push_back(side.covered.back());
                side.covered.pop_back();
            }
        }
    }

    void measure_candidates(FarthestKey& farthest) const {
        const float signs[] = {1.0f, -1.0f};
        for (std::size_t s = 0; s < 2; ++s) {
            const std::vector<std::uint32_t>& corners = sides_[s].corners;
            const std::size_t count = corners.size();
            // Kept in the order added: from the right when growing left.
            const bool reversed = growing_ == Growing::Left;
            measure_hull_candidates(
                x_, y_, count, [&](std::size_t k) { return std::size_t{corners[reversed ? count - 1 - k : k]}; },
                signs[s], farthest);
        }
    }

private:
    struct Side {
        std::vector<std::uint32_t> corners;  // in the order added
        std::vector<std::uint32_t> covered;  // corners each addition covered, in turn
        std::vector<std::uint32_t> added;    // where each addition's share of `covered` starts
    };

    std::span<const float> x_;
    std::span<const float> y_;
    Growing growing_;
    Side sides_[2];
};

// The hulls of the keys strictly inside a span that the search narrows from
// either end, as it walks a span that splits off one key at a time: the keys
// left of a middle in one set of undoable hulls grown leftwards from it,
// the rest in one grown rightwards, so that narrowing drops keys from their
// ends. Once narrowing would empty a half, the hulls serve no more and are
// built again about the new middle: by then half the keys of the last build
// have gone, which pays for it. A query is four binary searches, where the
// tree asks a range per level.
class NarrowingHulls {
public:
    NarrowingHulls(std::span<const float> x, std::span<const float> y)
        : x_(x), y_(y), left_(x, y, UndoableHulls::Growing::Left), right_(x, y, UndoableHulls::Growing::Right) {}

    void build(std::size_t from, std::size_t to) {
        from_ = from;
        to_ = to;
        middle_ = from + (to - from) / 2 + 1;  // left: (from, middle), right: [middle, to)
        left_.clear();
        right_.clear();
        for (std::size_t i = middle_ - 1; i > from; --i) left_.add(i);
        for (std::size_t i = middle_; i < to; ++i) right_.add(i);
        built_ = true;
    }

    // Whether the hulls serve the span, after dropping the keys outside it;
    // a span that would empty a half is not served.
    bool serve(std::size_t from, std::size_t to) {
        if (!built_ || from < from_ || to > to_ || from + 1 >= middle_ || to <= middle_) return false;
        for (; from_ < from; ++from_) left_.drop();
        for (; to_ > to; --to_) right_.drop();
        return true;
    }

    // As HullTree::farthest, for the span the hulls serve.
    std::optional<std::size_t> farthest(float& largest) const {
        FarthestKey farthest(x_, y_, from_, to_);
        if (!std::isfinite(farthest.slope())) {
            for (std::size_t i = from_ + 1; i < to_; ++i) farthest.measure(i);
        } else {
            left_.measure_candidates(farthest);
            right_.measure_candidates(farthest);
        }
        largest = farthest.largest;
        return farthest.best;
    }

private:
    std::span<const float> x_;
    std::span<const float> y_;
    UndoableHulls left_;
    UndoableHulls right_;
    std::size_t from_ = 0;
    std::size_t middle_ = 0;
    std::size_t to_ = 0;
    bool built_ = false;
};

// find_points_in_span over the whole list. Spans ask the hull tree; once a
// run of spans each inside the one before has asked about a 64th of the keys
// of the latest of them, that span gets hulls of its own, which narrow as
// the run goes on. A build is thus paid for by the queries before it, and a
// span that keeps splitting off one key at a time (a zigzag, every key a
// peak) costs a few binary searches a key instead of a climb through the
// tree.
void find_points_by_hulls(std::span<const float> x, std::span<const float> y, std::vector<std::uint8_t>& keep,
                          float tolerance) {
    HullTree tree(x, y);
    NarrowingHulls own(x, y);
    std::size_t run_from = 0;
    std::size_t run_to = 0;
    std::size_t asked = 0;
    const auto farthest = [&](std::size_t from, std::size_t to, float& largest) {
        if (own.serve(from, to)) return own.farthest(largest);
        const bool inside = asked > 0 && from >= run_from && to <= run_to;
        asked = inside ? asked + 1 : 1;
        run_from = from;
        run_to = to;
        if (asked * 64 >= to - from) {
            own.build(from, to);
            return own.farthest(largest);
        }
        return tree.farthest(from, to, largest);
    };
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, x.size() - 1}};
    while (!spans.empty()) {
        auto [from, to] = spans.back();
        spans.pop_back();
        while (to > from + 1) {
            float largest = 0.0f;
            const std::optional<std::size_t> best = farthest(from, to, largest);
            if (!best || tolerance > largest) break;
            keep[*best] = 1;
            // A span with no key inside has nothing to ask.
            if (*best > from + 1) spans.emplace_back(from, *best);
            from = *best;
        }
    }
}

}  // namespace

std::vector<CurveKey> simplify_keys(std::span<const CurveKey> keys, float tolerance, float max_step) {
    const std::size_t n = keys.size();
    if (n == 0) return {};
    std::vector<std::uint8_t> keep(n, 0);
    keep.front() = 1;
    keep.back() = 1;
    // Long lists from a file take the hull tree; a list whose times do not
    // rise strictly, or that holds a number that is none, the plain scan.
    std::vector<float> x(n), y(n);
    bool plain = n < 64;
    for (std::size_t i = 0; i < n && !plain; ++i) {
        x[i] = keys[i].location;
        y[i] = keys[i].value;
        plain = !std::isfinite(x[i]) || !std::isfinite(y[i]) || (i > 0 && !(x[i] > x[i - 1]));
    }
    if (plain) {
        find_points_in_span(
            keys, keep, tolerance, 0, n - 1, [](const CurveKey& k) { return k.location; },
            [](const CurveKey& k) { return k.value; });
    } else {
        find_points_by_hulls(x, y, keep, tolerance);
    }
    if (max_step != std::numeric_limits<float>::infinity() && n >= 3) keep_steps(keys, keep, max_step);

    std::vector<CurveKey> out;
    out.reserve(static_cast<std::size_t>(std::count(keep.begin(), keep.end(), std::uint8_t{1})));
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i] != 0) out.push_back(keys[i]);
    }
    // Two nearly equal keys say no more than the first.
    if (out.size() == 2 && std::abs(out[0].value - out[1].value) < tolerance) out.pop_back();
    return out;
}

}  // namespace kelvane_impl::resource::gltf
