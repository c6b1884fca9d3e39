#include "game/sim/collision/polygon.hpp"

namespace game::sim::collision {

namespace {

struct Measure {
    Fixed area;
    Fixed longest;
};

Measure measure(const Polygon& polygon) {
    const std::size_t k = polygon.size();
    if (k < 3) return {};
    const Vec3 u0 = polygon[0];
    Vec3 s{};
    for (std::size_t i = 1; i + 1 < k; ++i) s = s + (polygon[i] - u0).cross(polygon[i + 1] - u0);
    const Fixed area = s.dot(s).sqrt() * Fixed(0.5);
    Fixed longest(0.0);
    for (std::size_t i = 0; i < k; ++i) longest = longest.max((polygon[(i + 1) % k] - polygon[i]).length());
    return {area, longest};
}

}  // namespace

AreaAndWidth area_and_width(const Polygon& polygon) {
    const Measure m = measure(polygon);
    if (!(m.longest > Fixed(0.0))) return {};
    return {m.area, m.area * Fixed(2.0) / m.longest};
}

bool is_solid(const Polygon& polygon) {
    if (polygon.size() < 3) return false;
    const Measure m = measure(polygon);
    return m.area > Fixed(0.0) && m.longest > Fixed(0.0);
}

std::vector<Triangle> fanned(const std::vector<Polygon>& polygons, SurfaceKind surface) {
    std::vector<Triangle> out;
    for (const Polygon& polygon : polygons) {
        for (std::size_t j = 1; j + 1 < polygon.size(); ++j) {
            if (auto t = make_triangle(polygon[0], polygon[j], polygon[j + 1], surface)) out.push_back(*t);
        }
    }
    return out;
}

}  // namespace game::sim::collision
