// Smoothing the racing line: every 64th point first, then every 32nd and so
// on down to every point, each node moved sideways so that its bend lies
// between its neighbours', and the shape found at one scale carried to the
// points in between before the next.

#include "common/panic.hpp"
#include "game/pilot/road_steps.hpp"

namespace game::pilot::road {

namespace {

void sweep(RacingLine& line, const std::vector<std::size_t>& node, bool closed) {
    const std::size_t c = node.size();
    // Neighbours around the loop on a closed line.
    const auto at = [&](std::ptrdiff_t j) {
        const auto count = static_cast<std::ptrdiff_t>(c);
        return node[static_cast<std::size_t>(((j % count) + count) % count)];
    };
    const std::size_t first = closed ? 0 : 1;
    const std::size_t end = closed ? c : (c >= 2 ? c - 1 : 0);
    for (std::size_t j = first; j < end; ++j) {
        const auto sj = static_cast<std::ptrdiff_t>(j);
        const std::size_t prev = at(sj - 1);
        const std::size_t cur = at(sj);
        const std::size_t next = at(sj + 1);
        const Fixed bend_prev = (!closed && j < 2) ? Fixed(0.0) : line.bend(at(sj - 2), prev, cur);
        const Fixed bend_next = (!closed && j + 2 >= c) ? Fixed(0.0) : line.bend(cur, next, at(sj + 2));
        const Fixed d1 = (line.point(cur) - line.point(prev)).length();
        const Fixed d2 = (line.point(next) - line.point(cur)).length();
        if (d1 + d2 < Fixed(0.01)) continue;
        const Fixed target = (bend_prev * d2 + bend_next * d1) / (d1 + d2);
        line.adjust(prev, cur, next, target, d1 * d2 / Fixed(800.0));
    }
}

void carry(RacingLine& line, const std::vector<std::size_t>& node, std::size_t n, bool closed) {
    const std::size_t c = node.size();
    const auto at = [&](std::ptrdiff_t j) {
        const auto count = static_cast<std::ptrdiff_t>(c);
        return node[static_cast<std::size_t>(((j % count) + count) % count)];
    };
    const std::size_t pairs = closed ? c : c - 1;
    for (std::size_t t = 0; t < pairs; ++t) {
        if (!closed && t + 1 >= c) common::panic("a node after");
        const auto st = static_cast<std::ptrdiff_t>(t);
        const std::size_t a = at(st);
        const std::size_t b = at(st + 1);
        const Fixed bend_a = (!closed && t == 0) ? Fixed(0.0) : line.bend(at(st - 1), a, b);
        const Fixed bend_b = (!closed && t + 2 >= c) ? Fixed(0.0) : line.bend(a, b, at(st + 2));
        const std::size_t m = (b + n - a) % n;
        for (std::size_t o = 1; o < m; ++o) {
            const std::size_t k = (a + o) % n;
            const Fixed share = Fixed(static_cast<double>(o)) / Fixed(static_cast<double>(m));
            line.adjust(a, k, b, share * (bend_b - bend_a) + bend_a, Fixed(0.0));
        }
    }
}

}  // namespace

std::vector<std::size_t> smoothing_nodes(std::size_t stride, std::size_t n, bool closed) {
    std::vector<std::size_t> nodes;
    for (std::size_t k = 0; k < n; k += stride) nodes.push_back(k);
    if (!closed && !nodes.empty() && nodes.back() != n - 1) nodes.push_back(n - 1);
    return nodes;
}

std::vector<Fixed> smoothed_offsets(std::span<const Vec3> bases, std::span<const Vec3> ups,
                                    std::span<const Vec3> acrosses, std::span<const Room> bounds,
                                    bool closed) {
    const std::size_t n = bases.size();
    std::vector<Fixed> offsets(n, Fixed(0.0));
    if (n == 0) return offsets;
    RacingLine line{offsets, bases, ups, acrosses, bounds};
    // Each stride with its sweeps, 100 × ⌊√stride⌋.
    struct Scale {
        std::size_t stride;
        std::size_t sweeps;
    };
    constexpr Scale scales[] = {{64, 800}, {32, 500}, {16, 400}, {8, 200}, {4, 200}, {2, 100}, {1, 100}};
    for (const auto [stride, sweeps] : scales) {
        const auto node = smoothing_nodes(stride, n, closed);
        for (std::size_t s = 0; s < sweeps; ++s) sweep(line, node, closed);
        if (stride > 1) carry(line, node, n, closed);
    }
    return offsets;
}

}  // namespace game::pilot::road
