#pragma once
// A feature as the map describes it: a node whose name marks it as a
// thruster, a pool (a turret when it turns), a push zone or a break, with the
// `when_*` keys of its timer and the keys of its kind, read while the map is
// read. The feature assembly resolves its names and orders it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/sim/features/features.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"
#include "game/track/placement.hpp"

namespace game::sim::features {

// The kinds in the order the map reader tests the node name for them.
enum class FeatureKind : std::uint8_t { Thruster = 0, Pool = 1, Zone = 2, Release = 3, Break = 4 };

// The most ground points a turret's road shot may try ahead of the car: each
// costs a ray cast on every tick it aims.
inline constexpr std::uint64_t most_turret_ahead_steps = 64;

struct WhenNode {
    std::optional<std::string> body_trigger;  // `when_body_trigger`
    std::optional<std::uint64_t> secs;        // `when_secs`, ticks
    std::optional<std::string> after;         // `when_after`
    std::optional<std::uint64_t> delay;       // `when_delay_secs`, ticks
    std::optional<std::uint64_t> every;       // `when_every_secs`, ticks, at least 1

    // A node with any `when_*` key has a timer.
    bool any() const { return body_trigger || secs || after || delay || every; }
};

struct ThrusterNode {
    std::string body;
    Fixed force;             // N
    std::uint64_t burn = 0;  // ticks
    std::optional<Fixed> hit;
    std::optional<std::uint64_t> touch;  // ticks
    std::optional<Fixed> throw_angle;    // rad
};

struct PoolNode {
    std::string piece;
    Fixed speed;
    std::optional<std::uint64_t> life;
    std::optional<std::string> park_trigger;
    std::uint64_t prefill = 0;
    std::uint64_t round_bodies = 1;
    bool reuse_parked = false;
    std::optional<TurretSpec> turret;
};

struct ZoneNode {
    track::Obb box;
    bool car = true;
    bool bodies = true;
    Vec3 push;  // world axes
    Fixed fade;
    std::optional<std::uint64_t> on;
};

struct BreakNode {
    std::string joint;
};

struct FeatureNode {
    std::string name;
    WhenNode when;
    std::variant<ThrusterNode, PoolNode, ZoneNode, BreakNode> kind;
    std::optional<track::Placement> placement;  // thrusters and pools always have one

    // The node's keys, or the first problem with them. `placement` is the
    // node's placement or the text of why it has none; `box` the box of its
    // mesh when it has one.
    static common::Result<FeatureNode> read(std::string_view name, FeatureKind kind,
                                            const nlohmann::json& extras,
                                            const std::expected<track::Placement, std::string>& placement,
                                            const std::optional<track::Obb>& box);
};

}  // namespace game::sim::features
