#pragma once
// Where the client's own code meets a running scenario: each hook returns at
// once without a runner, so normal play carries one guarded call per moment.

#include <cstdint>
#include <string>

#include "client/app/game_fwd.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/wire/messages/server_message.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace client::app::scenario_hooks {

// Track loaded: starts its racing-line thread; true while play must wait for it.
bool hold_for_line(Game& game);
// Every update while loading: once the line is ready, play begins.
void poll_line(Game& game);

// Every update in play, first: the scenario's key script asks for presses,
// which are carried out in order, and for finish-menu keys, each handed on
// only while the finish menu takes keys.
void key_script(Game& game, kelvane_impl::engine::PluginContext& context);

// One tick of the player's run: the tick is counted and the scenario's
// driver gives the controls in place of the player's `sampled` ones.
game::sim::Controls drive(Game& game, game::sim::Controls sampled);
// After the tick's run was stepped: the tick's facts.
void after_tick(Game& game);
// The player's run finished: its replay is driven again and compared.
void on_finish(Game& game);

// What the room server said.
void on_welcome(Game& game);
void on_server_finish(Game& game, const game::wire::messages::server::Finished& finished);
void on_run_rejected(Game& game, const game::wire::messages::server::RunRejected& rejected);

// After the camera check judged a drawn chase or far frame: the scenario's
// chase facts follow it, the first frame that looked through kept with the
// client's clock.
void chase_frame(Game& game);

// The clock the scenarios' own timelines run on (the car-look walk, the
// mirror box's choreography): seconds since the client started, on the
// monotonic clock. The running time `now` drops what the engine cannot step
// (four steps of 1/120 s a frame at most), so at a few frames a second it
// falls to a sixth of real time, while the race's ticks, and with them the
// scenario's tick limit, keep real time up to 40 a frame: a timeline on `now`
// would be cut short by the limit it was written against.
float timeline_clock(const Game& game);

// Every update in the main menu and in play: the verdict when it is due
// (`scenario::walk_judged`), then the linger and the end of the process.
void scenario_step(Game& game, kelvane_impl::scene::SceneContainer& scenes);
// In play, after the room walk, for a scenario that asserts `CarLooksLive`:
// the next step of the car-look walk; its last photograph ends the walk.
void car_look_step(Game& game, kelvane_impl::engine::PluginContext& context);
// The scenario's track did not load (`cause` says why): nothing is left to
// judge, so the failure line and status 1 at once.
void track_refused(Game& game, const std::string& cause);

// In the frame tail of play, before the HUD is written for this step: what
// the HUD shows now into the scenario's HUD facts.
void hud_seen(Game& game, kelvane_impl::engine::PluginContext& context);

}  // namespace client::app::scenario_hooks
