#include "game/track/surfaced_triangle.hpp"

#include <algorithm>
#include <array>

#include <tbb/parallel_sort.h>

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

// The key, compared field by field: the nine coordinates' bit patterns, then
// the rank of the surface's name.
bool before(const SurfacedTriangle& l, const SurfacedTriangle& r) {
    const sim::Vec3* lv[3] = {&l.a, &l.b, &l.c};
    const sim::Vec3* rv[3] = {&r.a, &r.b, &r.c};
    for (int v = 0; v < 3; ++v) {
        const std::uint64_t lb[3] = {lv[v]->x.to_bits(), lv[v]->y.to_bits(), lv[v]->z.to_bits()};
        const std::uint64_t rb[3] = {rv[v]->x.to_bits(), rv[v]->y.to_bits(), rv[v]->z.to_bits()};
        for (int k = 0; k < 3; ++k) {
            if (lb[k] != rb[k]) return lb[k] < rb[k];
        }
    }
    return rank_of(l.surface) < rank_of(r.surface);
}

}  // namespace

// Triangles equal in the key are identical, so sorting on several threads
// gives the one order that sorting on one gives.
void canonical_order(std::vector<SurfacedTriangle>& triangles) {
    tbb::parallel_sort(triangles.begin(), triangles.end(), before);
}

}  // namespace game::track
