#pragma once
// A drawn frame's placing of the cars and the camera alone, as
// `Game::before_rendering` does it after its ticks, for tests that step the
// ticks and the frames themselves: the player's car `alpha` of a tick past
// its last tick's start, the camera moved by `dt` (s), no scripted run's hooks.

#include "client/app/frame.hpp"
#include "client/app/game.hpp"

namespace client::testing {

inline void place_cars_and_camera(client::app::Game& game, kelvane_impl::scene::SceneContainer& scenes,
                                  float alpha, float dt) {
    if (!game.session) return;
    client::app::place_cars_and_camera(
        *game.session, game.scene ? &scenes[*game.scene] : nullptr, game.cameras, game.inputs,
        [&] {
            return client::app::frame_placing(game.config, game.settings, game.tuning.car_params,
                                              game.session_records, game.account_records, game.room_link,
                                              game.cameras, game.inputs, game.frame_records, game.sound,
                                              game.now, alpha, dt);
        },
        {});
}

}  // namespace client::testing
