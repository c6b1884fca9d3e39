#include "game/sim/bodies/bat_outline.hpp"

#include <algorithm>

#include "game/sim/num/dmath.hpp"

namespace game::sim::bodies {
namespace {

using dmath::two_pi;
// Turns this small or smaller count as straight: the point between goes.
constexpr Fixed straight(1e-6);

Fixed cross(const Vec3& o, const Vec3& a, const Vec3& b) {
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

// Andrew's monotone chain over points sorted by x, then z.
std::vector<Vec3> hull(const std::vector<Vec3>& sorted) {
    std::vector<Vec3> chain;
    for (const Vec3& p : sorted) {
        while (chain.size() >= 2 && cross(chain[chain.size() - 2], chain.back(), p) <= straight)
            chain.pop_back();
        chain.push_back(p);
    }
    chain.pop_back();
    const std::size_t k = chain.size();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        while (chain.size() >= k + 2 && cross(chain[chain.size() - 2], chain.back(), *it) <= straight) {
            chain.pop_back();
        }
        chain.push_back(*it);
    }
    chain.pop_back();
    return chain;
}

Fixed sign_of(Fixed s) {
    if (s > Fixed(0.0)) return Fixed(1.0);
    if (s < Fixed(0.0)) return Fixed(-1.0);
    return Fixed(0.0);
}

}  // namespace

BatOutline bat_outline(std::uint32_t n, Fixed r1, Fixed r2, Fixed d) {
    std::vector<Vec3> points;
    points.reserve(2 * static_cast<std::size_t>(n));
    const Fixed sides(2.0 * static_cast<double>(n));
    for (std::uint32_t k = 0; k < n; ++k) {
        const Fixed t = Fixed(2.0 * static_cast<double>(k) + 1.0) / sides * two_pi;
        const auto [sin, cos] = dmath::sin_cos(t);
        points.push_back({r1 * cos, Fixed(0.0), r1 * sin});
        points.push_back({r2 * cos, Fixed(0.0), r2 * sin + d});
    }
    std::stable_sort(points.begin(), points.end(), [](const Vec3& a, const Vec3& b) {
        const auto by_x = a.x.cmp(b.x);
        if (by_x != 0) return by_x < 0;
        return a.z.cmp(b.z) < 0;
    });
    std::vector<Vec3> outline = points.empty() ? std::vector<Vec3>{} : hull(points);

    // Shoelace area and centroid, both sums gathered pair by pair.
    Fixed s(0.0);
    Fixed sx(0.0);
    Fixed sz(0.0);
    const std::size_t m = outline.size();
    for (std::size_t i = 0; i < m; ++i) {
        const Vec3& a = outline[i];
        const Vec3& b = outline[(i + 1) % m];
        const Fixed c = a.x * b.z - a.z * b.x;
        s += c;
        sx += c * (a.x + b.x);
        sz += c * (a.z + b.z);
    }
    const Fixed three_s = s * Fixed(3.0);
    const Fixed cx = sx / three_s;
    const Fixed cz = sz / three_s;

    BatOutline out;
    out.points.reserve(m);
    for (const Vec3& p : outline) out.points.push_back({p.x - cx, p.y - Fixed(0.0), p.z - cz});
    out.origin = {-cx, Fixed(-0.0), -cz};
    out.area = (s * Fixed(0.5)).abs();

    Fixed mx(0.0);
    Fixed mz(0.0);
    for (std::size_t i = 0; i < m; ++i) {
        const Vec3& a = out.points[i];
        const Vec3& b = out.points[(i + 1) % m];
        const Fixed dd = a.x * b.z - a.z * b.x;
        mx += dd * ((a.x * a.x + a.x * b.x) + b.x * b.x);
        mz += dd * ((a.z * a.z + a.z * b.z) + b.z * b.z);
    }
    const Fixed sign = sign_of(s);
    out.moments = {sign * mx / Fixed(12.0), sign * mz / Fixed(12.0)};
    return out;
}

}  // namespace game::sim::bodies
