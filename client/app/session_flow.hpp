#pragma once
// What the session component (session/session_flow.hpp) reads of the game
// beyond its records, gathered by the game's side of its hooks.
//
//   session::drive_own_best(*game.session, client::app::flow_options(game.config));

#include <optional>

#include "client/app/game_fwd.hpp"
#include "client/app/start/config.hpp"
#include "client/audio/game_audio.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/session_flow.hpp"

namespace client::app {

// The command line's choices the session's way reads.
client::session::FlowOptions flow_options(const ClientConfig& config);

// What a running scenario hears of the session's way, and the voice hushed
// at a run's start; without a scenario only the voice. `now` is read when
// a hook is called.
client::session::FlowHooks flow_hooks(client::audio::GameAudio& sound,
                                      std::optional<client::scenario::ScenarioRunner>& scenario,
                                      const double& now);

// The game scene `scene` in `scenes`; none before it is made or once its handle is stale.
kelvane_impl::scene::Scene* game_scene(const std::optional<kelvane_impl::scene::SceneHandle>& scene,
                                       kelvane_impl::scene::SceneContainer& scenes);

}  // namespace client::app
