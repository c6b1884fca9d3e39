#include "game/sim/environment/water.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "game/track/extras.hpp"

namespace game::sim {

namespace {

// An axis this close to vertical counts as the box's up axis.
constexpr Fixed level_tolerance(0.99996);

// A level axis made of its x and z alone, of unit length; zero when the axis
// has nothing level in it.
Vec3 levelled(Vec3 axis) {
    const Fixed l = (axis.z * axis.z + axis.x * axis.x).sqrt();
    if (!(l > Fixed(5.960464477539063e-8))) return {};
    const Fixed inv = Fixed(1.0) / l;
    return {axis.x * inv, Fixed(0.0) * inv, axis.z * inv};
}

}  // namespace

common::Result<WaterVolume> WaterVolume::from_obb(const track::Obb& box, bool round) {
    const std::array<Vec3, 3> axes{box.axis0, box.axis1, box.axis2};
    const std::array<Fixed, 3> halves{box.half0, box.half1, box.half2};
    int up = -1;
    for (int k = 0; k < 3 && up < 0; ++k) {
        if (axes[k].y.abs() >= level_tolerance) up = k;
    }
    if (up < 0) {
        return common::fail(fmt::format(
            "a water volume is a level box, but this one is tilted (its axes are [{}, {}, {}]). Turn it only "
            "about the vertical",
            axes[0].debug(), axes[1].debug(), axes[2].debug()));
    }
    const int ia = (up + 1) % 3;  // (1, 2), (2, 0) or (0, 1)
    const int ib = (up + 2) % 3;
    const Fixed zero(0.0);
    if (!(halves[0] > zero && halves[1] > zero && halves[2] > zero)) {
        return common::fail(fmt::format(
            "a water volume is a box with some size along every axis, but this one's half extents are {}",
            Vec3{halves[0], halves[1], halves[2]}.debug()));
    }

    WaterVolume v;
    v.center = box.center;
    v.axis_a = levelled(axes[ia]);
    v.axis_b = levelled(axes[ib]);
    v.half_a = halves[ia];
    v.half_height = halves[up];
    v.half_b = halves[ib];
    v.round = round;

    const Fixed far(2147483648.0);
    v.min = {far, far, far};
    v.max = {-far, -far, -far};
    const Vec3 up_axis{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
    for (const Fixed sa : {v.half_a, -v.half_a}) {
        for (const Fixed sh : {v.half_height, -v.half_height}) {
            for (const Fixed sb : {v.half_b, -v.half_b}) {
                const Vec3 corner = ((v.center + v.axis_a * sa) + up_axis * sh) + v.axis_b * sb;
                v.min = {v.min.x.min(corner.x), v.min.y.min(corner.y), v.min.z.min(corner.z)};
                v.max = {v.max.x.max(corner.x), v.max.y.max(corner.y), v.max.z.max(corner.z)};
            }
        }
    }
    return v;
}

Fixed WaterVolume::depth_at(Vec3 p) const {
    const Fixed zero(0.0);
    if (p.x < min.x || p.y < min.y || p.z < min.z || p.x > max.x || p.y > max.y || p.z > max.z) return zero;
    const Vec3 d = p - center;
    const Fixed u = axis_a.dot(d);
    const Fixed v = axis_b.dot(d);
    if (u.abs() > half_a || v.abs() > half_b) return zero;
    if (round) {
        const Fixed ru = u / half_a;
        const Fixed rv = v / half_b;
        if (ru * ru + rv * rv > Fixed(1.0)) return zero;
    }
    return (center.y + half_height) - p.y;
}

common::Result<Vec3> water_flow(std::string_view node_name, std::optional<std::string_view> extras) {
    const std::optional<nlohmann::json> object = track::extras_object(extras);
    if (!object) return Vec3{};
    const auto property = object->find("water_flow");
    if (property == object->end()) return Vec3{};

    std::array<float, 3> numbers{};
    std::size_t count = 0;
    bool finite = true;
    if (property->is_array()) {
        for (const nlohmann::json& entry : *property) {
            if (!entry.is_number()) continue;
            // Rounded to single precision, as the map stores it; a value too
            // large for that is refused with the rest rather than becoming
            // an infinite flow.
            const double value = entry.get<double>();
            const bool fits = std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
            if (count < numbers.size() && fits) numbers[count] = static_cast<float>(value);
            finite = finite && fits;
            ++count;
        }
    }
    if (count != 3 || !finite) {
        return common::fail(
            fmt::format("'{}': `water_flow` must be three numbers, m/s in Blender's axes, got {}", node_name,
                        track::compact_json(*property)));
    }
    const Vec3 blender = Vec3::from_f32(numbers[0], numbers[1], numbers[2]);
    return Vec3{blender.x, blender.z, -blender.y};
}

}  // namespace game::sim
