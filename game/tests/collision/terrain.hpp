#pragma once
// A generated landscape for collision tests and benchmarks: rolling ground
// of about 100 000 triangles, with walls whose tops are buried in it and
// pairs of walls pressed back to back, so that every cleaning pass of the
// world build has work to do. Built from integer hashes and plain
// arithmetic, so it is the same on every machine.

#include <cstdint>
#include <vector>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surface_kind.hpp"
#include "game/track/surfaced_triangle.hpp"

namespace game::sim::collision::testing {

// A number in [0, 1) for a grid point.
inline double lattice_value(std::int64_t i, std::int64_t j, std::uint32_t seed) {
    std::uint64_t h = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^
                      (static_cast<std::uint64_t>(j) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full ^ seed;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Smooth value noise: the lattice values of a coarser grid blended with a
// smoothstep.
inline double smooth_noise(double x, double z, double cell, std::uint32_t seed) {
    const double gx = x / cell;
    const double gz = z / cell;
    const auto i = static_cast<std::int64_t>(gx >= 0 ? gx : gx - 1);
    const auto j = static_cast<std::int64_t>(gz >= 0 ? gz : gz - 1);
    double fx = gx - static_cast<double>(i);
    double fz = gz - static_cast<double>(j);
    fx = fx * fx * (3 - 2 * fx);
    fz = fz * fz * (3 - 2 * fz);
    const double v00 = lattice_value(i, j, seed);
    const double v10 = lattice_value(i + 1, j, seed);
    const double v01 = lattice_value(i, j + 1, seed);
    const double v11 = lattice_value(i + 1, j + 1, seed);
    const double a = v00 + (v10 - v00) * fx;
    const double b = v01 + (v11 - v01) * fx;
    return a + (b - a) * fz;
}

inline double ground_height(double x, double z) {
    return 12.0 * smooth_noise(x, z, 64.0, 1) + 3.0 * smooth_noise(x, z, 16.0, 2) +
           0.4 * smooth_noise(x, z, 4.0, 3);
}

inline Vec3 point(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

// A quad a-b-c-d as two triangles facing the way a-b-c winds.
inline void quad(std::vector<track::SurfacedTriangle>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
                 track::SurfaceKind surface) {
    out.push_back({a, b, c, surface});
    out.push_back({a, c, d, surface});
}

struct TerrainSize {
    int cells = 223;    // per side
    double cell = 2.0;  // m
    int walls = 40;     // buried walls
    int pressed = 40;   // pairs of walls back to back
};

inline std::vector<track::SurfacedTriangle> terrain(TerrainSize size = {}) {
    using track::SurfaceKind;
    std::vector<track::SurfacedTriangle> out;
    const int n = size.cells;
    out.reserve(static_cast<std::size_t>(n) * n * 2 +
                static_cast<std::size_t>(size.walls + size.pressed) * 16);
    const auto at = [&](int i, int j) {
        const double x = i * size.cell;
        const double z = j * size.cell;
        return point(x, ground_height(x, z), z);
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const SurfaceKind surface =
                ((i / 16 + j / 16) % 3 == 0) ? SurfaceKind::Grass : SurfaceKind::Asphalt;
            // Counter-clockwise seen from above: the faces point up.
            quad(out, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), surface);
        }
    }
    const double extent = n * size.cell;
    // Walls running along x, 3 m deep into the ground, their tops 0.2 m
    // below the ground at each end.
    for (int w = 0; w < size.walls; ++w) {
        const double x0 = 8 + lattice_value(w, 0, 7) * (extent - 40);
        const double z = 8 + lattice_value(w, 1, 7) * (extent - 16);
        const double x1 = x0 + 6;
        const double top0 = ground_height(x0, z) - 0.2;
        const double top1 = ground_height(x1, z) - 0.2;
        quad(out, point(x0, top0 - 3, z), point(x0, top0, z), point(x1, top1, z), point(x1, top1 - 3, z),
             SurfaceKind::Wall);
    }
    // Boxes of two walls back to back, standing free above the ground.
    for (int p = 0; p < size.pressed; ++p) {
        const double x0 = 8 + lattice_value(p, 2, 7) * (extent - 40);
        const double z = 8 + lattice_value(p, 3, 7) * (extent - 16);
        const double y = ground_height(x0, z) + 2;
        const Vec3 a = point(x0, y, z), b = point(x0, y + 3, z), c = point(x0 + 5, y + 3, z),
                   d = point(x0 + 5, y, z);
        quad(out, a, b, c, d, SurfaceKind::Concrete);
        quad(out, d, c, b, a, SurfaceKind::Metal);
        // Half of another wall pressed against the back: only its free half
        // stays.
        quad(out, point(x0 + 2.5, y, z), point(x0 + 2.5, y + 3, z), point(x0 + 7.5, y + 3, z),
             point(x0 + 7.5, y, z), SurfaceKind::Wood);
    }
    return out;
}

}  // namespace game::sim::collision::testing
