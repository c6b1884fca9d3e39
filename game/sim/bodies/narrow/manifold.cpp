#include "game/sim/bodies/narrow/manifold.hpp"

namespace game::sim::bodies::narrow {

void clip_polygon(std::span<const Vec3> points, Vec3 normal, Fixed offset, std::vector<Vec3>& out) {
    out.clear();
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p = points[i];
        const Vec3 q = points[i + 1 == n ? 0 : i + 1];
        const Fixed a = normal.dot(p) - offset;
        const Fixed b = normal.dot(q) - offset;
        const Fixed zero(0.0);
        if (a <= zero) out.push_back(p);
        if ((a > zero) != (b > zero)) out.push_back(p + (q - p) * (a / (a - b)));
    }
}

Manifold reduce(std::span<const ManifoldPoint> points, Vec3 normal) {
    Manifold m;
    m.normal = normal;
    if (points.size() <= 4) {
        for (std::size_t i = 0; i < points.size(); ++i) m.points[i] = points[i];
        m.count = points.size();
        return m;
    }
    std::size_t p1 = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].separation.cmp(points[p1].separation) < 0) p1 = i;
    }
    const Vec3 a = points[p1].position;
    std::size_t p2 = 0;
    Fixed far = (points[0].position - a).length_squared();
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Fixed d = (points[i].position - a).length_squared();
        if (d.cmp(far) > 0) {
            far = d;
            p2 = i;
        }
    }
    const Vec3 line = points[p2].position - a;
    auto side = [&](std::size_t i) { return normal.dot(line.cross(points[i].position - a)); };
    std::size_t p3 = 0;
    std::size_t p4 = 0;
    Fixed most = side(0);
    Fixed least = -most;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Fixed s = side(i);
        if (s.cmp(most) > 0) {
            most = s;
            p3 = i;
        }
        if ((-s).cmp(least) > 0) {
            least = -s;
            p4 = i;
        }
    }
    m.points[0] = points[p1];
    m.points[1] = points[p2];
    m.count = 2;
    const Fixed spread(1e-6);
    if (most > spread) m.points[m.count++] = points[p3];
    if (least > spread) m.points[m.count++] = points[p4];
    return m;
}

namespace {

Fixed unit_clamp(Fixed x) {
    return x.clamp(Fixed(0.0), Fixed(1.0));
}

}  // namespace

std::pair<Vec3, Vec3> closest_on_segments(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
    const Fixed tiny(1e-12);
    const Vec3 d1 = q1 - p1;
    const Vec3 d2 = q2 - p2;
    const Vec3 r = p1 - p2;
    const Fixed a = d1.dot(d1);
    const Fixed e = d2.dot(d2);
    const Fixed f = d2.dot(r);
    Fixed s(0.0);
    Fixed t(0.0);
    if (a <= tiny) {
        t = e <= tiny ? Fixed(0.0) : unit_clamp(f / e);
    } else {
        const Fixed c = d1.dot(r);
        if (e <= tiny) {
            s = unit_clamp(-c / a);
        } else {
            const Fixed b = d1.dot(d2);
            const Fixed den = a * e - b * b;
            s = den > tiny ? unit_clamp((b * f - c * e) / den) : Fixed(0.0);
            t = (b * s + f) / e;
            if (t < Fixed(0.0)) {
                t = Fixed(0.0);
                s = unit_clamp(-c / a);
            } else if (t > Fixed(1.0)) {
                t = Fixed(1.0);
                s = unit_clamp((b - c) / a);
            }
        }
    }
    return {p1 + d1 * s, p2 + d2 * t};
}

}  // namespace game::sim::bodies::narrow
