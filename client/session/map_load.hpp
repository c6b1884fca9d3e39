#pragma once
// A track's scene as the game loads it: `scene::map_render::finish_load` with the
// load's steps that the folders above the scene own handed in at their
// places (`scene::map_render::StepsFromAbove`): the bumper posts and the bumpers,
// the pieces' tells and the ambient life. The scene's record comes back as
// `MapNodes`, what those steps built beside it as `MapExtras`. Every node of
// either hangs under the map root, so `scene::map_render::remove_map_nodes` takes
// them all out of the scene.
//
//   auto loaded = session::finish_map_load(scene, model, track, path, "test_loop", bytes, pretty, true,
//                                          true, false);
//   if (!loaded) return refuse(loaded.error().message);  // the map does not fit its model

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "client/effects/bumpers/nodes.hpp"
#include "client/life/life_nodes.hpp"
#include "client/scene/map_render.hpp"
#include "common/error.hpp"

namespace client::effects::piece_tells {
struct PieceTells;
}
namespace client::life {
struct Swarms;
}

namespace client::session {

// What the load's steps from above build beside the scene's `MapNodes`,
// kept while the track is shown.
struct MapExtras {
    // The tells of the pieces that act on their own (launch pads, turrets,
    // flippers, thrusters), built once with the scene.
    std::shared_ptr<effects::piece_tells::PieceTells> tells;
    effects::bumpers::BumperNodes
        bumpers;  // the pop bumpers and LED walls, for the frame's kicks and flashes
    // The map's ambient life that the frame moves: props, smoke and the
    // life clock.
    life::life_nodes::LifeNodes life_nodes;
    // The map's swarms, far airliner trails and the parade preview, moved
    // and drawn once a drawn frame (`Swarms::place`).
    std::shared_ptr<life::Swarms> swarms;
};

// A loaded track's scene and what was built beside it.
struct LoadedMap {
    scene::MapNodes nodes;
    MapExtras extras;
};

// The arguments of `scene::map_render::finish_load` but the steps from above,
// which are these: the bumper posts of the track's surface zones, the
// bumpers and the pieces' tells once the meshes are batched, the sky's light
// on the bumpers with the screens', and the ambient life.
common::Result<LoadedMap> finish_map_load(kelvane_impl::scene::Scene& scene,
                                          const kelvane_impl::resource::model::ModelResource& model,
                                          const game::track::Track& track, const std::filesystem::path& path,
                                          std::string_view name, std::span<const std::uint8_t> bytes,
                                          bool pretty, bool follow_capture, bool clouds, bool miles);

}  // namespace client::session
