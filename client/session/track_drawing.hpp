#pragma once
// The session's track as the scene draws it: the map's nodes and what the
// load put beside them, the surfaces' drawn looks, the cars' look, the
// camera rig and the car the camera followed. Part of `Session`
// (`drawing`): filled as the track loads; its nodes are taken out of the
// scene by `Game::leave`, never by dropping the record.

#include <optional>

#include "client/scene/map_render.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/map_load.hpp"

namespace client::session {

struct TrackDrawing {
    std::optional<scene::MapNodes> map_nodes;
    std::optional<MapExtras> map_extras;  // kept and dropped with `map_nodes`
    // The track's drawn surfaces as the load left them, against every frame's.
    std::optional<scene::surface_look::DrawnWatch> drawn;
    std::optional<CarLook> car_look;
    std::optional<camera::AerialView> aerial_view;  // the camera rig, made at each track load
    // The car the camera followed this frame as it was drawn: the player's,
    // the watched driver's or the backdrop's; none while no run is shown.
    std::optional<camera::Focus> followed;
};

}  // namespace client::session
