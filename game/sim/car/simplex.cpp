#include "game/sim/car/simplex.hpp"

namespace game::sim::car {

namespace {

Nearest one(Vec3 a) {
    return {a, {{a}, 1}};
}
Nearest two(Vec3 p, Vec3 a, Vec3 b) {
    return {p, {{a, b}, 2}};
}

Nearest nearest_on_segment(Vec3 a, Vec3 b) {
    const Vec3 e = b - a;
    const Fixed ae = a.dot(e);
    if (ae >= Fixed(0.0)) return one(a);
    const Fixed ee = e.dot(e);
    if (-ae >= ee) return one(b);
    return two(a + e * (-ae / ee), a, b);
}

Nearest nearest_on_tetrahedron(const Simplex& s) {
    const Vec3 a = s.points[0];
    const Vec3 b = s.points[1];
    const Vec3 c = s.points[2];
    const Vec3 d = s.points[3];
    const std::array<std::array<Vec3, 4>, 4> faces = {{
        {a, b, c, d},
        {a, c, d, b},
        {a, d, b, c},
        {b, d, c, a},
    }};
    bool outside_any = false;
    Nearest best;
    Fixed best_distance;
    for (const auto& [p, q, r, opposite] : faces) {
        const Vec3 n = (q - p).cross(r - p);
        const Fixed sp = -p.dot(n);
        const Fixed so = (opposite - p).dot(n);
        const bool outside = sp == Fixed(0.0) || ((sp < Fixed(0.0)) != (so <= Fixed(0.0)));
        if (!outside) continue;
        const Nearest candidate = nearest_on_triangle(p, q, r);
        const Fixed distance = candidate.point.length_squared();
        if (!outside_any || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
        outside_any = true;
    }
    if (!outside_any) return {{}, s};
    return best;
}

}  // namespace

// The region test of a point against a triangle, with the origin as the point.
Nearest nearest_on_triangle(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = b - a;
    const Vec3 ac = c - a;
    const Vec3 ap = -a;
    const Fixed d1 = ab.dot(ap);
    const Fixed d2 = ac.dot(ap);
    if (d1 <= Fixed(0.0) && d2 <= Fixed(0.0)) return one(a);

    const Vec3 bp = -b;
    const Fixed d3 = ab.dot(bp);
    const Fixed d4 = ac.dot(bp);
    if (d3 >= Fixed(0.0) && d4 <= d3) return one(b);

    const Fixed vc = d1 * d4 - d3 * d2;
    if (vc <= Fixed(0.0) && d1 >= Fixed(0.0) && d3 <= Fixed(0.0)) {
        const Fixed v = d1 / (d1 - d3);
        return two(a + ab * v, a, b);
    }

    const Vec3 cp = -c;
    const Fixed d5 = ab.dot(cp);
    const Fixed d6 = ac.dot(cp);
    if (d6 >= Fixed(0.0) && d5 <= d6) return one(c);

    const Fixed vb = d5 * d2 - d1 * d6;
    if (vb <= Fixed(0.0) && d2 >= Fixed(0.0) && d6 <= Fixed(0.0)) {
        const Fixed w = d2 / (d2 - d6);
        return two(a + ac * w, a, c);
    }

    const Fixed va = d3 * d6 - d5 * d4;
    if (va <= Fixed(0.0) && (d4 - d3) >= Fixed(0.0) && (d5 - d6) >= Fixed(0.0)) {
        const Fixed w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return two(b + (c - b) * w, b, c);
    }

    const Fixed denom = Fixed(1.0) / ((va + vb) + vc);
    const Fixed v = vb * denom;
    const Fixed w = vc * denom;
    return {(a + ab * v) + ac * w, {{a, b, c}, 3}};
}

Nearest nearest_on_simplex(const Simplex& s) {
    switch (s.count) {
        case 1:
            return one(s.points[0]);
        case 2:
            return nearest_on_segment(s.points[0], s.points[1]);
        case 3:
            return nearest_on_triangle(s.points[0], s.points[1], s.points[2]);
        default:
            return nearest_on_tetrahedron(s);
    }
}

Separation separation_between(std::span<const Vec3> points, std::span<const Vec3> other) {
    Separation out;
    Vec3 v = points[0] - other[0];
    Simplex simplex{{v}, 1};
    for (int round = 0; round < 32; ++round) {
        const Fixed vv = v.length_squared();
        if (vv < Fixed(1e-18)) {
            out.near = true;
            out.v = v;
            out.distance = vv.sqrt();
            return out;
        }
        // Support of (points − other) against v.
        std::size_t low = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (v.dot(points[i]) < v.dot(points[low])) low = i;
        }
        std::size_t high = 0;
        for (std::size_t i = 1; i < other.size(); ++i) {
            if (v.dot(other[i]) > v.dot(other[high])) high = i;
        }
        const Vec3 w = points[low] - other[high];
        if (vv * Fixed(1e-12) >= vv - v.dot(w)) break;
        bool known = false;
        for (std::size_t i = 0; i < simplex.count; ++i) known = known || simplex.points[i] == w;
        if (known) break;
        simplex.points[simplex.count++] = w;
        const Nearest nearest = nearest_on_simplex(simplex);
        v = nearest.point;
        simplex = nearest.simplex;
        if (simplex.count == 4) {
            out.near = true;
            out.surrounded = true;
            out.v = v;
            return out;
        }
    }
    out.v = v;
    out.distance = v.length_squared().sqrt();
    return out;
}

}  // namespace game::sim::car
