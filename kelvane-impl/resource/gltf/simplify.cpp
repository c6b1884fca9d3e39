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

// The span search over keys whose times rise strictly and whose times and
// values are all numbers, in n log² n rather than a scan of every span: the
// key farthest from a line is a corner of the upper or the lower convex hull
// of the span's keys, and a tree of ranges holds the hulls of its ranges. A
// span asks the few ranges that cover it; only the candidates the hulls give
// (and the keys of the partial blocks at its ends) are measured, with the
// same arithmetic as the scan, the first of equal distances winning.
class HullTree {
public:
    HullTree(std::span<const float> x, std::span<const float> y) : x_(x), y_(y) {
        if (!x_.empty()) build(0, x_.size());
    }

    // The key of (from, to) farthest from the line through both, as the scan
    // finds it; none when no distance is above zero.
    std::optional<std::size_t> farthest(std::size_t from, std::size_t to, float& largest) const {
        const float slope = (y_[to] - y_[from]) / (x_[to] - x_[from]);
        largest = 0.0f;
        std::optional<std::size_t> best;
        const auto measure = [&](std::size_t i) {
            const float on_line = y_[from] + (x_[i] - x_[from]) * slope;
            const float distance = std::abs(y_[i] - on_line);
            if (distance > largest || (best && distance == largest && i < *best)) {
                largest = distance;
                best = i;
            }
        };
        if (!std::isfinite(slope)) {
            for (std::size_t i = from + 1; i < to; ++i) measure(i);
            return best;
        }
        visit(0, from + 1, to, slope, measure);
        return best;
    }

private:
    static constexpr std::size_t block = 32;

    struct Range {
        std::size_t begin, end;          // keys [begin, end)
        std::size_t upper, upper_count;  // into hulls_
        std::size_t lower, lower_count;
        std::size_t left = 0, right = 0;  // children; 0 for a block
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
        ranges_[at].upper = hulls_.size();
        ranges_[at].upper_count = hull(begin, end, 1.0f);
        ranges_[at].lower = hulls_.size();
        ranges_[at].lower_count = hull(begin, end, -1.0f);
        return at;
    }

    // Appends the hull of keys [begin, end) seen from above (side 1) or
    // below (-1), left to right; its corner count.
    std::size_t hull(std::size_t begin, std::size_t end, float side) {
        const std::size_t start = hulls_.size();
        for (std::size_t i = begin; i < end; ++i) {
            while (hulls_.size() - start >= 2) {
                const std::size_t a = hulls_[hulls_.size() - 2];
                const std::size_t b = hulls_.back();
                const double turn =
                    (static_cast<double>(x_[b]) - x_[a]) * (static_cast<double>(y_[i]) - y_[a]) -
                    (static_cast<double>(y_[b]) - y_[a]) * (static_cast<double>(x_[i]) - x_[a]);
                if (side * turn < 0.0) break;  // b stays a corner
                hulls_.pop_back();
            }
            hulls_.push_back(static_cast<std::uint32_t>(i));
        }
        return hulls_.size() - start;
    }

    // The corner of a hull where y - slope·x is largest (upper) or smallest
    // (lower), and its neighbours: the leftmost of equal ones first.
    template <class Measure>
    void hull_candidates(std::size_t first, std::size_t count, float side, float slope,
                         Measure& measure) const {
        std::size_t low = 0;
        std::size_t high = count - 1;
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            const std::size_t a = hulls_[first + mid];
            const std::size_t b = hulls_[first + mid + 1];
            const double rise =
                (static_cast<double>(y_[b]) - y_[a]) - static_cast<double>(slope) * (x_[b] - x_[a]);
            if (side * rise > 0.0) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        // Rounding may part the scan's choice from the hull's by a corner.
        const std::size_t from = low >= 2 ? low - 2 : 0;
        const std::size_t to = std::min(count, low + 3);
        for (std::size_t k = from; k < to; ++k) measure(hulls_[first + k]);
    }

    template <class Measure>
    void visit(std::size_t at, std::size_t begin, std::size_t end, float slope, Measure& measure) const {
        const Range& range = ranges_[at];
        if (end <= range.begin || range.end <= begin || begin >= end) return;
        if (begin <= range.begin && range.end <= end) {
            if (range.left == 0) {
                for (std::size_t i = range.begin; i < range.end; ++i) measure(i);
                return;
            }
            hull_candidates(range.upper, range.upper_count, 1.0f, slope, measure);
            hull_candidates(range.lower, range.lower_count, -1.0f, slope, measure);
            return;
        }
        if (range.left == 0) {
            for (std::size_t i = std::max(begin, range.begin); i < std::min(end, range.end); ++i) measure(i);
            return;
        }
        visit(range.left, begin, end, slope, measure);
        visit(range.right, begin, end, slope, measure);
    }

    std::span<const float> x_;
    std::span<const float> y_;
    std::vector<Range> ranges_;
    std::vector<std::uint32_t> hulls_;
};

// find_points_in_span over the whole list, through the hull tree.
void find_points_by_hulls(std::span<const float> x, std::span<const float> y, std::vector<std::uint8_t>& keep,
                          float tolerance) {
    const HullTree tree(x, y);
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, x.size() - 1}};
    while (!spans.empty()) {
        auto [from, to] = spans.back();
        spans.pop_back();
        while (to > from + 1) {
            float largest = 0.0f;
            const std::optional<std::size_t> best = tree.farthest(from, to, largest);
            if (!best || tolerance > largest) break;
            keep[*best] = 1;
            spans.emplace_back(from, *best);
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

    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i] != 0) kept.push_back(i);
    }
    // Two nearly equal keys say no more than the first.
    if (kept.size() == 2 && std::abs(keys[kept[0]].value - keys[kept[1]].value) < tolerance) kept.pop_back();

    std::vector<CurveKey> out;
    out.reserve(kept.size());
    for (const std::size_t i : kept) out.push_back(keys[i]);
    return out;
}

}  // namespace kelvane_impl::resource::gltf
