#pragma once
// The game's drawn frame and its tick of play: `Game::before_rendering` and
// `Game::tick` (frame.cpp) call the session's steps in the frame driver's
// and the tick's order, with a scripted run's hooks between them. The
// functions here hand a frame's step what it reads of the game.

#include "client/app/game_fwd.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::app {

// The frame's cars and camera after its ticks (`session/car_placement.hpp`),
// the player's car drawn `alpha` of a tick past its last tick's start and
// the camera moved by the frame step `dt` (s); the mouse's drag and wheel
// are spent. Without a session's run or the game's scene nothing moves.
void place_cars_and_camera(Game& game, kelvane_impl::scene::SceneContainer& scenes, float alpha, float dt);

// The frame's track effects over the game scene, heard where the camera stands.
void dress_track(Game& game, kelvane_impl::scene::Scene& scene);

// The start of the drawn frame: every HUD line's flag pictures.
void place_flags(Game& game, kelvane_impl::engine::PluginContext& context);
// The end of the drawn frame: the game camera's matrices for the window,
// then the ghost's tag over the session's ghost as this frame drew it.
void place_hud(Game& game, kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
