#pragma once
// The first step of a world build: long triangles are cut in half at their
// longest edge until no edge is longer than 24 m, so that boxes stay tight
// and contact searches stay local.

#include <cstdint>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/error.hpp"
#include "game/track/surfaced_triangle.hpp"

namespace game::sim::collision {

// No edge of a subdivided triangle is longer than this.
inline constexpr double longest_edge = 24.0;  // m

// The fewest triangles that cutting `t` can give: each piece spans at most
// 24 m, so its longest edge takes at least length / 24 of them, and each
// covers at most the area of an equilateral triangle of 24 m sides. Worked
// out in plain doubles; it decides only whether to start.
double fewest_pieces(const track::SurfacedTriangle& t);

// Refuses, before anything is cut, a list whose triangles must give `limit`
// triangles or more.
common::Result<void> within_cut_limit(std::span<const track::SurfacedTriangle> triangles,
                                      std::uint64_t limit);

// The triangles, taken from the end of the list, cut until no edge is longer
// than 24 m; triangles of no surface are left out. Refuses at once when their
// edges show the output must reach `limit` triangles, and as soon as it does:
// a map in the wrong units would otherwise cut one huge triangle into
// billions. A triangle so far out that the midpoint of its longest edge is
// one of its ends cannot be cut and is refused too.
common::Result<std::vector<track::SurfacedTriangle>> subdivided(
    std::vector<track::SurfacedTriangle> triangles, std::uint64_t limit);

// The same, handing each triangle of the output in order to `take` instead
// of collecting them.
template <class Take>
common::Result<std::uint64_t> subdivide(std::vector<track::SurfacedTriangle> stack, std::uint64_t limit,
                                        Take&& take) {
    const Fixed longest_squared(longest_edge * longest_edge);
    const Fixed half(0.5);
    const auto midpoint = [&](Vec3 p, Vec3 q) {
        return Vec3{(p.x + q.x) * half, (p.y + q.y) * half, (p.z + q.z) * half};
    };
    if (const common::Result<void> fits = within_cut_limit(stack, limit); !fits) {
        return std::unexpected(fits.error());
    }
    // Halving an edge that a midpoint no longer shortens would go on forever.
    const auto uncut = [](Vec3 p, Vec3 q) {
        return common::fail(
            fmt::format("a triangle lies too far out to be cut: the midpoint of its edge from {} to {} is "
                        "one of its ends",
                        p.debug(), q.debug()));
    };
    const auto same = [](Vec3 p, Vec3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    std::uint64_t count = 0;
    while (!stack.empty()) {
        const track::SurfacedTriangle t = stack.back();
        stack.pop_back();
        // Kind 15 and above is no surface: nothing collides with it, and no
        // surface table may be indexed with it.
        if (static_cast<std::size_t>(t.surface) >= track::surface_kind_count) continue;
        const Fixed ab = (t.b - t.a).length_squared();
        const Fixed bc = (t.c - t.b).length_squared();
        const Fixed ca = (t.a - t.c).length_squared();
        if (!(ab > longest_squared) && !(bc > longest_squared) && !(ca > longest_squared)) {
            take(t);
            if (++count >= limit) {
                return common::fail(
                    fmt::format("a collision world holds fewer than {} triangles, and cutting its long "
                                "triangles to edges "
                                "of at most 24 m reached that many",
                                limit));
            }
            continue;
        }
        // H2 is pushed last so that it is cut or taken next.
        if (ab >= bc && ab >= ca) {
            const Vec3 m = midpoint(t.a, t.b);
            if (same(m, t.a) || same(m, t.b)) return uncut(t.a, t.b);
            stack.push_back({t.a, m, t.c, t.surface});
            stack.push_back({m, t.b, t.c, t.surface});
        } else if (bc >= ca) {
            const Vec3 m = midpoint(t.b, t.c);
            if (same(m, t.b) || same(m, t.c)) return uncut(t.b, t.c);
            stack.push_back({t.a, t.b, m, t.surface});
            stack.push_back({t.a, m, t.c, t.surface});
        } else {
            const Vec3 m = midpoint(t.c, t.a);
            if (same(m, t.c) || same(m, t.a)) return uncut(t.c, t.a);
            stack.push_back({t.a, t.b, m, t.surface});
            stack.push_back({m, t.b, t.c, t.surface});
        }
    }
    return count;
}

}  // namespace game::sim::collision
