#pragma once
// The physics pieces of a track (nodes named "phys_piece_…", their body
// meshes the children named "phys_body_…") drawn as skins: every body one
// bone, the bodies' look surfaces gathered by kind into skinned geometry
// drawn with the palettes, the cylinder bodies of rolling barrels, wrecking
// balls and boulder runs as padded barrels in two stripes.

#include <cstddef>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "client/scene/batch/look.hpp"
#include "client/scene/batch/padded.hpp"
#include "common/error.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"

namespace client::scene::map_batch {

// The most bones one skin takes.
inline constexpr std::size_t skin_bones = 255;

struct Skin {
    std::vector<kelvane_impl::scene::graph::NodeHandle> bones;  // a body's place is its bone index
    std::size_t number = 0;
    // By kind number: vertices in their body's own frame, TexCoord0 (look, 0).
    std::map<std::size_t, std::pair<std::vector<kelvane_impl::scene::mesh::vertex::AnimatedVertex>,
                                    std::vector<kelvane_math::TriangleDefinition>>>
        geometry;
};

// Appends the skins of the pieces (their nodes, in walk order) to `out`;
// the body meshes keep only the surfaces that did not go into a skin. A
// piece of more bodies than a skin takes is a fault of the map.
common::Result<void> skins_of(std::vector<Skin>& out, kelvane_impl::scene::graph::Graph& graph,
                              std::span<const kelvane_impl::scene::graph::NodeHandle> pieces,
                              const game::sim::bodies::Pieces& track_pieces, std::vector<Kind>& kinds,
                              std::string_view track, std::vector<Look>& looks, const padded::Knobs& knobs,
                              float padded_roughness);

}  // namespace client::scene::map_batch
