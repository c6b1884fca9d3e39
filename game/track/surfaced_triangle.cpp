#include "game/track/surfaced_triangle.hpp"

#include <algorithm>
#include <array>
#include <tuple>

namespace game::track {

namespace {

// Where each kind's lower-case name stands among all the names, byte by byte.
std::array<std::uint8_t, 16> name_ranks() {
    std::array<SurfaceKind, 16> kinds{};
    for (std::size_t k = 0; k < 16; ++k) kinds[k] = static_cast<SurfaceKind>(k);
    std::ranges::sort(kinds, [](SurfaceKind a, SurfaceKind b) { return surface_name(a) < surface_name(b); });
    std::array<std::uint8_t, 16> rank{};
    for (std::size_t r = 0; r < 16; ++r)
        rank[static_cast<std::size_t>(kinds[r])] = static_cast<std::uint8_t>(r);
    return rank;
}

std::uint8_t rank_of(SurfaceKind kind) {
    static const std::array<std::uint8_t, 16> ranks = name_ranks();
    const auto index = static_cast<std::size_t>(kind);
    return index < ranks.size() ? ranks[index] : 255;
}

auto key(const SurfacedTriangle& t) {
    return std::make_tuple(t.a.x.to_bits(), t.a.y.to_bits(), t.a.z.to_bits(), t.b.x.to_bits(),
                           t.b.y.to_bits(), t.b.z.to_bits(), t.c.x.to_bits(), t.c.y.to_bits(),
                           t.c.z.to_bits(), rank_of(t.surface));
}

}  // namespace

void canonical_order(std::vector<SurfacedTriangle>& triangles) {
    std::sort(triangles.begin(), triangles.end(),
              [](const SurfacedTriangle& l, const SurfacedTriangle& r) { return key(l) < key(r); });
}

}  // namespace game::track
