#pragma once
// What the node walk of a map collects: everything the simulation needs,
// still in the form the file gave it, with every problem found on the way.
// Gathering fills one; the drive hash reads it; the track build consumes it.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "game/sim/bodies/piece_node.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/environment/air.hpp"
#include "game/sim/environment/surface_motion.hpp"
#include "game/sim/environment/water.hpp"
#include "game/sim/features/assemble.hpp"
#include "game/sim/features/feature_node.hpp"
#include "game/sim/movers/file.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/checkpoint.hpp"
#include "game/track/effect_zone.hpp"
#include "game/track/obb.hpp"
#include "game/track/surfaced_triangle.hpp"

namespace game::track {

// Where every run begins.
struct Start {
    sim::Vec3 position;
    sim::Vec3 forward;  // unit, or zero when the marker gives no direction

    friend bool operator==(const Start&, const Start&) = default;
};

// The map's first directional light, in single precision as the file gives it.
struct Sun {
    std::array<float, 3> direction{};  // unit, the way the light shines
    std::array<float, 3> color{};      // linear
    float intensity = 0.0f;            // the light's intensity / 683
    float angle = 0.0f;                // the sun's angular size, rad

    friend bool operator==(const Sun&, const Sun&) = default;
};

struct StartMarker {
    std::string node_name;
    Start start;
};

// A `body_density` a body node gave, applied once the pieces are assembled.
struct BodyDensity {
    std::string body;
    sim::Fixed density;  // kg/m³
};

struct Builder {
    std::vector<SurfacedTriangle> triangles;  // static, world space
    std::vector<StartMarker> starts;
    std::vector<GateMarker> gates;
    std::vector<Obb> finishes;
    std::vector<EffectZone> effect_zones;
    std::vector<sim::WaterVolume> water;
    std::vector<sim::SurfaceZone> surface_zones;
    std::vector<sim::AirZone> air_zones;
    std::vector<sim::movers::MoverSpec> movers;
    std::vector<sim::bodies::PieceNode> piece_nodes;
    std::vector<sim::features::FeatureNode> feature_nodes;
    std::vector<BodyDensity> densities;
    std::vector<sim::features::Trigger> triggers;
    sim::bodies::Pieces pieces;  // filled by the assembly after the walk
    std::vector<std::string> problems;
    std::optional<Sun> sun;
};

// What gathering gives: the builder and the track's checkpoints.
struct Gathered {
    Builder builder;
    std::vector<Checkpoint> checkpoints;
};

}  // namespace game::track
