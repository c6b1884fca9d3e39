#pragma once
// A loaded track drawn as few meshes. The model arrives as many small mesh
// nodes exported from the modelling tool, most with plain-coloured
// materials; `batch` merges every static mesh surface whose material is a
// plain look into one mesh per material kind, shadow flag and 4096-unit
// ground cell, its vertices baked into world space and pointing at their
// look's texel in three palettes. Shadows come from one shadow-only mesh
// per cell. Moving "_life_" meshes keep their nodes and have their look
// surfaces merged in place, the physics pieces become skins, and the
// triangles inside bumper posts are cut out for the bumpers to draw.
//
// The walk is deterministic, and everything is kept in ordered maps: the
// meshes made, their order and their names depend only on the track.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "client/scene/batch/look.hpp"
#include "client/scene/batch/padded.hpp"
#include "client/scene/batch/post_cut.hpp"
#include "common/error.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::scene::map_batch {

// The side of a ground cell, in metres.
inline constexpr float cell_size = 4096.0f;

struct BatchReport {
    std::vector<PostCut> cuts;  // one per post given, in order
    std::size_t surfaces = 0;   // static surfaces merged
    std::size_t emptied = 0;    // source meshes left with no surface
    std::size_t meshes = 0;     // batch meshes made
    std::size_t looks = 0;
    std::size_t kinds = 0;
};

// What the skins and barrels take from the look knobs.
struct Knobs {
    padded::Knobs padded;
    float padded_roughness = 0.45f;
};

// The knobs as the settings hold them now.
Knobs knobs();

// Merges the track model under `root` (all new nodes become its children).
// A mirrored mesh, a merged surface without positions, normals or tangents,
// and a piece of more bodies than a skin takes are faults of the map.
common::Result<BatchReport> batch(kelvane_impl::scene::graph::Graph& graph,
                                  kelvane_impl::scene::graph::NodeHandle root, std::string_view track,
                                  std::span<const BumperPost> posts, const game::sim::bodies::Pieces& pieces,
                                  const Knobs& knobs);

// The cell of a coordinate `offset` metres past the track's least one:
// floor(offset / 4096), saturating, a NaN as 0.
std::int32_t cell_of(float offset);

}  // namespace client::scene::map_batch
