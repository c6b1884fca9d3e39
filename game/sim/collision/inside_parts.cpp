#include <array>
#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "game/sim/collision/cleaning.hpp"
#include "game/sim/collision/polygon.hpp"

namespace game::sim::collision {

namespace {

// How close a face must lie to an opposite face to count as pressed
// against it: in the query box, and across the plane.
constexpr Fixed contact_gap(0.005);  // m

struct SidePlane {
    Vec3 point;
    Vec3 normal;  // not of unit length; points into the triangle

    Fixed distance(Vec3 v) const { return (v - point).dot(normal); }
    Fixed far_distance(Vec3 v) const { return (point - v).dot(normal); }
};

// The three planes through C's edges, perpendicular to C, facing inwards.
std::array<SidePlane, 3> side_planes(const Triangle& c) {
    const Vec3 m = c.normal;
    std::array<SidePlane, 3> planes{SidePlane{c.a, m.cross(c.b - c.a)}, SidePlane{c.b, m.cross(c.c - c.b)},
                                    SidePlane{c.c, m.cross(c.a - c.c)}};
    const std::array<Vec3, 3> opposite{c.c, c.a, c.b};
    for (int k = 0; k < 3; ++k) {
        if (planes[k].distance(opposite[k]) < Fixed(0.0)) planes[k].normal = -planes[k].normal;
    }
    return planes;
}

bool lies_against(const Polygon& inside, const Triangle& c) {
    for (const Vec3& v : inside) {
        if ((v - c.a).dot(c.normal).abs() > contact_gap) return false;
    }
    return true;
}

// Which way the world's faces point, coarsely: a bit per cell of a grid
// over the cube that holds every unit normal. It tells, without a query,
// that nothing anywhere faces against a triangle, which is so for nearly all
// of a landscape's ground; the answer for such a triangle is to keep it.
class FacingCells {
public:
    explicit FacingCells(std::span<const Triangle> triangles) {
        for (const Triangle& t : triangles) {
            const Vec3& n = t.normal;
            cells_[index(cell(n.x.to_f64()), cell(n.y.to_f64()), cell(n.z.to_f64()))] = true;
        }
    }

    // False only when no face can meet normal · n < −0.99: such a face's
    // unit normal lies within sqrt(2 − 2 × 0.99) ≈ 0.1414 of −n, and every
    // cell within a wider 0.15 of −n is empty.
    bool maybe_against(Vec3 n) const {
        constexpr double reach = 0.15;
        const double c[3] = {-n.x.to_f64(), -n.y.to_f64(), -n.z.to_f64()};
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = cell(c[a] - reach);
            hi[a] = cell(c[a] + reach);
        }
        for (int x = lo[0]; x <= hi[0]; ++x) {
            for (int y = lo[1]; y <= hi[1]; ++y) {
                for (int z = lo[2]; z <= hi[2]; ++z) {
                    if (cells_[index(x, y, z)]) return true;
                }
            }
        }
        return false;
    }

private:
    static constexpr int side = 10;  // cells of 0.25 over [−1.25, 1.25]

    static int cell(double c) {
        const double at = (c + 1.25) * 4.0;
        if (!(at >= 0.0)) return 0;  // a non-number lands in a cell too
        return at >= side - 1 ? side - 1 : static_cast<int>(at);
    }
    static int index(int x, int y, int z) { return (x * side + y) * side + z; }

    std::array<bool, side * side * side> cells_{};
};

}  // namespace

Covering covering(const Triangle& t, std::span<const Triangle> candidates) {
    std::vector<Polygon> pieces{Polygon{t.a, t.b, t.c}};
    bool changed = false;
    for (const Triangle& c : candidates) {
        const std::array<SidePlane, 3> planes = side_planes(c);
        std::vector<Polygon> next;
        for (const Polygon& piece : pieces) {
            Polygon inside = piece;
            for (const SidePlane& plane : planes) {
                inside = clipped(inside, [&](Vec3 v) { return plane.distance(v); });
            }
            if (!(is_solid(inside) && lies_against(inside, c))) {
                next.push_back(piece);
                continue;
            }
            // Keep what lies outside each side plane in turn; the rest,
            // inside all three, is the covered part.
            changed = true;
            Polygon rest = piece;
            for (const SidePlane& plane : planes) {
                Polygon outside = clipped(rest, [&](Vec3 v) { return plane.far_distance(v); });
                if (is_solid(outside)) next.push_back(std::move(outside));
                rest = clipped(rest, [&](Vec3 v) { return plane.distance(v); });
            }
        }
        pieces = std::move(next);
    }
    if (!changed) return Covering::keep();

    const Fixed full = area_and_width(Polygon{t.a, t.b, t.c}).area;
    std::vector<Polygon> kept;
    Fixed total(0.0);
    for (Polygon& piece : pieces) {
        const AreaAndWidth measure = area_and_width(piece);
        if (measure.width >= Fixed(0.001)) {
            total = total + measure.area;
            kept.push_back(std::move(piece));
        }
    }
    if (total <= full * Fixed(0.001)) return Covering::drop();
    // A floor or ceiling keeps its whole face: a wheel may rest on what is
    // left, and cutting it would leave seams to catch on.
    if (t.normal.y.abs() < Fixed(0.7)) return Covering::replace(fanned(kept, t.surface));
    return Covering::keep();
}

std::vector<Covering> inside_parts(const CollisionWorld& world) {
    const std::vector<Triangle>& triangles = world.triangles;
    std::vector<Covering> verdicts(triangles.size());
    const FacingCells facing(triangles);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          std::vector<std::uint32_t> candidates;
                          std::vector<Triangle> against;
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              const Triangle& t = triangles[i];
                              if (!facing.maybe_against(t.normal)) continue;
                              Box box = Box::around(t.a, t.b, t.c);
                              const Vec3 widen{contact_gap, contact_gap, contact_gap};
                              box.min = box.min + (-widen);
                              box.max = box.max + widen;
                              world.triangles_overlapping(box, candidates);
                              against.clear();
                              for (const std::uint32_t j : candidates) {
                                  if (j != i && triangles[j].normal.dot(t.normal) < Fixed(-0.99)) {
                                      against.push_back(triangles[j]);
                                  }
                              }
                              if (!against.empty()) verdicts[i] = covering(t, against);
                          }
                      });
    return verdicts;
}

}  // namespace game::sim::collision
