#include "game/sim/bodies/shapes.hpp"

#include <array>
#include <utility>
#include <vector>

#include "game/sim/bodies/bat_outline.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::bodies {
namespace {

using dmath::two_pi;
constexpr Fixed zero(0.0);
constexpr Fixed one(1.0);

// The two caps' normals. The downward one carries negative zeros, as the
// negation of the upward one.
const Vec3 up{zero, one, zero};
const Vec3 down = -up;

Fixed angle(double k, double m) {
    return Fixed(k) / Fixed(m) * two_pi;
}

}  // namespace

ShapePlanes box_planes(Fixed a, Fixed b, Fixed c) {
    std::vector<Vec3> verts;
    verts.reserve(8);
    for (int i = 0; i < 8; ++i) {
        verts.push_back({(i & 1) ? a : -a, (i & 2) ? b : -b, (i & 4) ? c : -c});
    }
    const Vec3 x{one, zero, zero};
    const Vec3 z{zero, zero, one};
    return {std::move(verts), {x, -x, up, down, z, -z}, std::nullopt};
}

ShapePlanes cylinder_planes(Fixed r, Fixed h, std::uint32_t n) {
    std::vector<Vec3> verts;
    std::vector<Vec3> normals{up, down};
    verts.reserve(2 * static_cast<std::size_t>(n));
    normals.reserve(static_cast<std::size_t>(n) + 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto t = dmath::sin_cos(angle(i, n));
        verts.push_back({r * t.cos, -h, r * t.sin});
        verts.push_back({r * t.cos, h, r * t.sin});
        const auto u = dmath::sin_cos(angle(2.0 * i + 1.0, 2.0 * n));
        normals.push_back({u.cos, zero, u.sin});
    }
    return {std::move(verts), std::move(normals), std::nullopt};
}

ShapePlanes sphere_planes(Fixed r) {
    constexpr Fixed phi(1.618033988749895);
    constexpr Fixed minus_phi(-1.618033988749895);
    const Fixed e = r / Fixed(1.902113032590307);
    const Fixed pe = e * phi;
    const Fixed ne = e * minus_phi;

    std::vector<Vec3> verts;
    verts.reserve(12);
    // Sign pairs (s, t), minus before plus, s slowest.
    constexpr std::array<std::pair<bool, bool>, 4> corner_signs{
        {{false, false}, {false, true}, {true, false}, {true, true}}};
    for (const auto& [s_plus, t_plus] : corner_signs) {
        const Fixed se = s_plus ? e : -e;
        const Fixed tpe = t_plus ? pe : ne;
        verts.push_back({zero, se, tpe});
        verts.push_back({se, tpe, zero});
        verts.push_back({tpe, zero, se});
    }

    constexpr Fixed q3(0.5773502691896258);
    constexpr Fixed p(0.9341723589627159);
    constexpr Fixed q(0.35682208977308993);
    std::vector<Vec3> normals;
    normals.reserve(20);
    for (int i = 0; i < 8; ++i) {
        normals.push_back({(i & 4) ? q3 : -q3, (i & 2) ? q3 : -q3, (i & 1) ? q3 : -q3});
    }
    // Sign pairs (s, t) here run with t slowest.
    constexpr std::array<std::pair<bool, bool>, 4> face_signs{
        {{false, false}, {true, false}, {false, true}, {true, true}}};
    for (const auto& [s_plus, t_plus] : face_signs) {
        const Fixed sp = s_plus ? p : -p;
        const Fixed tq = t_plus ? q : -q;
        normals.push_back({zero, sp, tq});
        normals.push_back({sp, tq, zero});
        normals.push_back({tq, zero, sp});
    }
    return {std::move(verts), std::move(normals), r};
}

ShapePlanes bat_planes(Fixed r1, Fixed r2, Fixed d, Fixed h, std::uint32_t n) {
    const BatOutline outline = bat_outline(n, r1, r2, d);
    const auto& pts = outline.points;
    const std::size_t m = pts.size();

    std::vector<Vec3> verts;
    verts.reserve(2 * m);
    for (const Vec3& p : pts) {
        verts.push_back({p.x, -h, p.z});
        verts.push_back({p.x, h, p.z});
    }
    std::vector<Vec3> normals{up, down};
    normals.reserve(m + 2);
    constexpr Fixed shortest(5.960464477539063e-8);  // 2^-24
    for (std::size_t i = 0; i < m; ++i) {
        const Vec3& a = pts[i];
        const Vec3& b = pts[(i + 1) % m];
        const Fixed dx = b.x - a.x;
        const Fixed dz = b.z - a.z;
        const Fixed len = (dx * dx + dz * dz).sqrt();
        Vec3 n{};
        if (len > shortest) {
            const Fixed inv = one / len;
            n = {dz * inv, zero, -dx * inv};
        }
        if (n.dot(a + b) < zero) n = -n;
        normals.push_back(n);
    }
    return {std::move(verts), std::move(normals), std::nullopt};
}

common::Result<Polytope> shape_polytope(ShapePlanes planes) {
    common::Result<Polytope> p = Polytope::try_from_planes(std::move(planes.verts), planes.normals);
    if (p && planes.radius) p->radius = *planes.radius;
    return p;
}

namespace {

// Built-in shapes: a face that fails is a broken description.
Polytope built(ShapePlanes planes) {
    const std::optional<Fixed> radius = planes.radius;
    Polytope p = Polytope::from_planes(std::move(planes.verts), planes.normals);
    if (radius) p.radius = *radius;
    return p;
}

}  // namespace

Polytope box_polytope(Fixed a, Fixed b, Fixed c) {
    return built(box_planes(a, b, c));
}

Polytope cylinder_polytope(Fixed r, Fixed h, std::uint32_t n) {
    return built(cylinder_planes(r, h, n));
}

Polytope sphere_polytope(Fixed r) {
    return built(sphere_planes(r));
}

Polytope bat_polytope(Fixed r1, Fixed r2, Fixed d, Fixed h, std::uint32_t n) {
    return built(bat_planes(r1, r2, d, h, n));
}

}  // namespace game::sim::bodies
