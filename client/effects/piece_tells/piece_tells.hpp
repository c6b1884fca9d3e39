#pragma once
// The tells of the track's pieces that act on their own: a glowing muzzle
// for a cannon on a timer, a turret's barrel on its yoke with a muzzle
// flash, a launch pad's lamps, bells and flame, a flipper's lamp and strip,
// a plain thruster's flame ball. Built once with the track's scene; the
// lists follow the track's pools (muzzles, turrets) and thrusters (the rest).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "client/effects/piece_tells/pad_lamps.hpp"
#include "client/effects/piece_tells/piece_smoke.hpp"
#include "client/effects/piece_tells/tell_meshes.hpp"
#include "client/effects/wheel_effects/world.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene {
struct SceneRenderingOptions;
}

namespace client::effects::piece_tells {

using NodeHandle = kelvane_impl::scene::graph::NodeHandle;
using Graph = kelvane_impl::scene::graph::Graph;

struct MuzzleTell {
    std::uint64_t pool = 0;
    NodeHandle node;
};

struct TurretTell {
    std::optional<ShotAim> last_shot;
    // The shot the flash shows and the aim it had then; the drawn frame's
    // own, apart from the smoke's, since the frame may show another run.
    std::optional<ShotAim> flash_aim;
    std::uint64_t pool = 0;
    NodeHandle barrel, yoke, flash;
    float reach = 0;
};

struct FlameTell {
    std::uint64_t thruster = 0;
    NodeHandle node;
    float size = 0;
};

struct LaunchPad {
    std::array<NodeHandle, 8> steps{};  // the +x row rear to front, then the −x row
    car::car_mesh::MaterialResource flame_material;
    std::uint64_t thruster = 0;
    NodeHandle pivot;
    std::array<NodeHandle, 2> heads{};
    NodeHandle flame;
    PadMouths mouths;  // and the exhaust axis, in the pad's frame
    std::uint64_t lit = 0;
    LampColour colour = LampColour::Dark;

    // The pad's nodes under `parent`, for a box of half extents `half`.
    static LaunchPad build(Graph& graph, NodeHandle parent, std::uint64_t thruster,
                           const game::sim::features::ThrusterSpec& spec, glm::vec3 half,
                           const car::car_mesh::MaterialResource& dark);
    // Shows `lit` steps of each row in `colour`; a dark pad is shown again on every call.
    void light(Graph& graph, std::uint64_t lit, LampColour colour, const Lamps& lamps);
};

struct FlipperLamp {
    std::uint64_t thruster = 0;
    NodeHandle pivot, lamp, strip;
    std::optional<LampColour> colour;

    void light(Graph& graph, LampColour colour, const Lamps& lamps);
};

struct PieceTells {
    std::vector<MuzzleTell> muzzles;
    std::vector<TurretTell> turrets;
    std::vector<FlameTell> flames;
    std::vector<LaunchPad> pads;
    std::vector<FlipperLamp> flipper_lamps;
    Lamps lamps;

    // Every tell of the track's pieces, linked under `parent`.
    static PieceTells build(Graph& graph, NodeHandle parent, const game::sim::bodies::Pieces& pieces);

    // The exhausts of the pads, then the turrets, at a tick of the features'
    // clock (none before it starts: nothing).
    void exhausts(const game::sim::bodies::Pieces& pieces, const game::sim::bodies::PiecesRun& run,
                  std::optional<std::uint64_t> tick, std::vector<wheel_effects::Exhaust>& out);

    // Once per drawn frame, from the shown run: the turrets' barrels and
    // yokes turned to their aim; then, once the features' clock runs
    // (`clock`), the muzzles, flashes, flame balls and pad flames sized and
    // shown, the pad flames taking the scene's fog (`fog`, when given).
    // Before the clock runs all of those are hidden.
    void animate(Graph& graph, const game::sim::bodies::Pieces& pieces,
                 const game::sim::bodies::PiecesRun& run, std::optional<std::uint64_t> clock,
                 const kelvane_impl::scene::SceneRenderingOptions* fog);
};

// Every surface of the mesh at `node` drawn in `material`; nothing for a node that is not a mesh.
void show_material(Graph& graph, NodeHandle node, const car::car_mesh::MaterialResource& material);

}  // namespace client::effects::piece_tells
