#pragma once
// Water on a track: level boxes, square or round, that a car wades or planes
// through, optionally flowing.

#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"

namespace game::sim {

struct WaterVolume {
    Vec3 center;
    // The two level axes: unit, with y exactly 0.
    Vec3 axis_a;
    Vec3 axis_b;
    Fixed half_a;
    Fixed half_height;
    Fixed half_b;
    Vec3 flow;  // m/s, the water's own velocity
    // An axis-aligned box around the volume, for a quick first test.
    Vec3 min;
    Vec3 max;
    bool round = false;  // the ellipse inscribed in the level footprint

    friend bool operator==(const WaterVolume&, const WaterVolume&) = default;

    // The volume of a marker box that may be turned only about the vertical.
    // The problem text does not name the node; the track reader adds it.
    static common::Result<WaterVolume> from_obb(const track::Obb& box, bool round);

    // How far below the water surface the point is, or 0 outside the volume.
    Fixed depth_at(Vec3 point) const;
};

// The flow of a water node from its extras' `water_flow`, three numbers in
// m/s in the modelling tool's axes (z up); zero when the node gives none.
common::Result<Vec3> water_flow(std::string_view node_name, std::optional<std::string_view> extras);

}  // namespace game::sim
