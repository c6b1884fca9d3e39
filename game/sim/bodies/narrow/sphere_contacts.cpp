#include "game/sim/bodies/narrow/sphere_contacts.hpp"

#include "common/panic.hpp"

namespace game::sim::bodies::narrow {

namespace {

Manifold one_point(Vec3 position, Fixed separation, Vec3 normal) {
    Manifold m;
    m.points[0] = {position, separation};
    m.normal = normal;
    m.count = 1;
    return m;
}

enum class Region { face, corner_a, corner_b, corner_c, edge_ab, edge_bc, edge_ca };

struct Nearest {
    Vec3 point;
    Region region;
};

// The closest point of the triangle by the Voronoi regions of its corners,
// edges and face, tested in a fixed order.
Nearest nearest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = b - a;
    const Vec3 ac = c - a;
    const Fixed zero(0.0);
    const Fixed d1 = ab.dot(p - a);
    const Fixed d2 = ac.dot(p - a);
    const Fixed d3 = ab.dot(p - b);
    const Fixed d4 = ac.dot(p - b);
    const Fixed d5 = ab.dot(p - c);
    const Fixed d6 = ac.dot(p - c);
    const Fixed vc = d1 * d4 - d3 * d2;
    const Fixed vb = d5 * d2 - d1 * d6;
    const Fixed va = d3 * d6 - d5 * d4;
    if (d1 <= zero && d2 <= zero) return {a, Region::corner_a};
    if (d3 >= zero && d4 <= d3) return {b, Region::corner_b};
    if (vc <= zero && d1 >= zero && d3 <= zero) return {a + ab * (d1 / (d1 - d3)), Region::edge_ab};
    if (d6 >= zero && d5 <= d6) return {c, Region::corner_c};
    if (vb <= zero && d2 >= zero && d6 <= zero) return {a + ac * (d2 / (d2 - d6)), Region::edge_ca};
    if (va <= zero && d4 - d3 >= zero && d5 - d6 >= zero) {
        const Fixed along = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {b + (c - b) * along, Region::edge_bc};
    }
    const Fixed k = Fixed(1.0) / ((va + vb) + vc);
    return {(a + ab * (vb * k)) + ac * (vc * k), Region::face};
}

// Whether the region pushes along the face normal only.
bool pushes_along_face(Region region, const std::array<bool, 3>& sharp) {
    switch (region) {
        case Region::face:
            return true;
        case Region::edge_ab:
            return !sharp[0];
        case Region::edge_bc:
            return !sharp[1];
        case Region::edge_ca:
            return !sharp[2];
        case Region::corner_a:
            return !sharp[2] && !sharp[0];
        case Region::corner_b:
            return !sharp[0] && !sharp[1];
        case Region::corner_c:
            return !sharp[1] && !sharp[2];
    }
    return true;
}

}  // namespace

std::optional<Manifold> sphere_triangle(Vec3 c, const collision::Triangle& triangle, Fixed r, Fixed margin) {
    const Fixed reach = margin + r;
    const Vec3 a = triangle.a;
    const Vec3 n = triangle.normal;
    const Fixed m = (c - a).dot(n);
    if (m.abs() > reach) return std::nullopt;
    const Nearest x = nearest_on_triangle(c, a, triangle.b, triangle.c);
    const Vec3 gap = c - x.point;
    if (gap.length_squared() > reach * reach) return std::nullopt;
    const Vec3 facing = m < Fixed(0.0) ? -n : n;
    Vec3 normal = facing;
    Fixed dist = m.abs();
    if (!pushes_along_face(x.region, triangle.sharp)) {
        dist = gap.length();
        if (dist > Fixed(1e-6)) {
            normal = gap * (Fixed(1.0) / dist);
        } else {
            dist = Fixed(0.0);
        }
    }
    const Fixed separation = dist - r;
    return one_point(c - normal * (separation * Fixed(0.5) + r), separation, normal);
}

namespace {

// The closest point to c on the boundary of face i: the first edge with the
// smallest distance wins.
Vec3 nearest_on_boundary(Vec3 c, const Polytope& shape, const Placed& placed, std::size_t i) {
    const auto& corners = shape.faces[i].corners;
    Vec3 best;
    Fixed best_d = Fixed(0.0);
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Vec3 p = placed.verts.at(corners[k]);
        const Vec3 q = placed.verts.at(corners[k + 1 == corners.size() ? 0 : k + 1]);
        const Vec3 e = q - p;
        const Fixed len2 = e.length_squared();
        Fixed t(0.0);
        if (!(len2 == Fixed(0.0))) t = ((c - p).dot(e) / len2).clamp(Fixed(0.0), Fixed(1.0));
        const Vec3 point = p + e * t;
        const Fixed d = (c - point).length_squared();
        if (k == 0 || d.cmp(best_d) < 0) {
            best = point;
            best_d = d;
        }
    }
    return best;
}

bool inside_face(Vec3 y, Vec3 n, const Polytope& shape, const Placed& placed, std::size_t i) {
    const auto& corners = shape.faces[i].corners;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Vec3 p = placed.verts.at(corners[k]);
        const Vec3 q = placed.verts.at(corners[k + 1 == corners.size() ? 0 : k + 1]);
        if ((q - p).cross(y - p).dot(n) < Fixed(0.0)) return false;
    }
    return true;
}

}  // namespace

std::optional<Manifold> sphere_polytope(Vec3 c, const Polytope& shape, const Placed& placed, Fixed r,
                                        Fixed margin) {
    const std::size_t faces = shape.faces.size();
    Fixed most(0.0);
    std::size_t f = 0;
    for (std::size_t i = 0; i < faces; ++i) {
        const Fixed e = placed.normals.at(i).dot(c) - placed.offsets.at(i);
        if (e > r + margin) return std::nullopt;
        if (i == 0 || e.cmp(most) > 0) {
            most = e;
            f = i;
        }
    }
    Vec3 normal = placed.normals.at(f);
    Fixed dist = most;
    if (most > Fixed(0.0)) {
        bool found = false;
        Vec3 nearest;
        Fixed nearest_d(0.0);
        for (std::size_t j = 0; j < faces; ++j) {
            const Vec3 n = placed.normals[j];
            const Fixed e = n.dot(c) - placed.offsets[j];
            if (!(e > Fixed(0.0))) continue;
            const Vec3 y = c - n * e;
            const Vec3 point =
                inside_face(y, n, shape, placed, j) ? y : nearest_on_boundary(c, shape, placed, j);
            const Fixed d = (c - point).length_squared();
            if (!found || d.cmp(nearest_d) < 0) {
                nearest = point;
                nearest_d = d;
                found = true;
            }
        }
        if (!found) common::panic("a centre in front of a face has a face in front of it");
        dist = (c - nearest).length();
        if (dist > Fixed(1e-6)) {
            normal = (c - nearest) * (Fixed(1.0) / dist);
        } else {
            dist = Fixed(0.0);
        }
    }
    const Fixed s = dist - r;
    if (s > margin) return std::nullopt;
    return one_point(c - normal * (r + s * Fixed(0.5)), s, normal);
}

std::optional<Manifold> sphere_pair(Vec3 c1, Fixed r1, Vec3 c2, Fixed r2, Fixed margin) {
    const Vec3 delta = c1 - c2;
    const Fixed reach = (r1 + r2) + margin;
    if (delta.length_squared() > reach * reach) return std::nullopt;
    const Fixed dist = delta.length();
    const Vec3 normal =
        dist > Fixed(1e-6) ? delta * (Fixed(1.0) / dist) : Vec3{Fixed(1.0), Fixed(0.0), Fixed(0.0)};
    const Fixed s = (dist - r1) - r2;
    return one_point(c2 + normal * (s * Fixed(0.5) + r2), s, normal);
}

}  // namespace game::sim::bodies::narrow
