#pragma once
// A loose piece as the map describes it: the `piece_*` keys of a piece node
// and the `body_*` and `joint_*` keys of its children, read into plain
// records while the map is read. The assembly checks them against each other
// and turns them into the track's simulation records.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/sim/bodies/joint_kinds.hpp"
#include "game/sim/bodies/materials.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/track/placement.hpp"

namespace game::sim::bodies {

enum class BodyShape : std::uint32_t { Box = 0, Cylinder = 1, Sphere = 2, Bat = 3 };

// The least and greatest side counts of a cylinder or a bat.
inline constexpr std::uint32_t fewest_sides = 6;
inline constexpr std::uint32_t most_sides = 32;

struct BodyNode {
    std::optional<std::uint64_t> index;  // orders the piece's bodies
    std::string name;                    // as the file stores it
    BodyShape shape = BodyShape::Box;
    std::uint32_t sides = 0;  // cylinder and bat
    // box: half x, y, z; cylinder: radius, half length; sphere: radius;
    // bat: root radius, tip radius, length, half height. Unused ones are 0.
    std::array<Fixed, 4> dims{};
    Fixed mass;  // kg
    track::Placement placement;
    Material material = Material::Cardboard;
};

struct JointNode {
    std::string name;
    std::string a;                 // the body it holds
    std::optional<std::string> b;  // the second body; none holds `a` to the world
    std::optional<Fixed> breaks_hit;
    std::optional<Fixed> breaks_tire;
    Fixed breaks_tire_above;
    JointNodeKind kind;
    // Its position is the anchor; its local x axis the joint's axis and its
    // local z axis the zero direction.
    track::Placement placement;
};

struct PieceNode {
    std::string name;
    std::string kind;                      // `piece_kind`, carried unchanged
    std::optional<std::uint64_t> release;  // ticks
    std::uint64_t delay = 0;               // ticks
    std::vector<BodyNode> bodies;          // in the order read
    std::vector<JointNode> joints;

    // The piece node's own keys, or the first problem with them.
    static common::Result<PieceNode> read(std::string_view name, const nlohmann::json& extras);

    // Adds one child: a `phys_body_` node becomes a body, a `phys_joint_` node
    // a joint (the words in any case). On a problem nothing is added.
    common::Result<void> child(std::string_view child_name, const nlohmann::json& extras,
                               const track::Placement& placement);
};

}  // namespace game::sim::bodies
