#pragma once
// The surface looks of a loaded track, pretty mode on: every surface whose
// material the map file names after a surface kind (or a pool tile) draws
// through a detail material made once per distinct source material, and
// the road paint is settled onto the ground drawn with a depth. Movers and
// loose bodies keep the materials they were made with, and so do the five
// painted colours. A mesh the map file does not name is drawn plain, with
// an error line.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "client/scene/looks/surface_look.hpp"
#include "common/error.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::scene::surface_look {

// The look a surface of this material draws with: none for the painted
// colours and for a material that names no surface kind and no pool tile.
std::optional<DetailLook> look_of_material(std::string_view material);

// Dresses the model under root and logs what it did; a fault of the map
// (too many cleared boxes, paint that cannot settle) comes back as an error.
common::Result<Applied> dress_track(kelvane_impl::scene::graph::Graph& graph,
                                    kelvane_impl::scene::graph::NodeHandle root,
                                    const game::track::Track& track, std::span<const std::uint8_t> glb,
                                    std::string_view map);

}  // namespace client::scene::surface_look
