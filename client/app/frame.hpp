#pragma once
// The game's drawn frame and its tick of play: `run_frame` and `run_tick`
// (flows.hpp; frame.cpp, tick.cpp) call the session's steps in the frame driver's
// and the tick's order, with a scripted run's hooks between them. The
// functions here hand a frame's or a tick's step what it reads of the
// records it is given; the scripted run takes part through its hooks only.

#include <cstdint>
#include <functional>
#include <optional>

#include "client/account/account_records.hpp"
#include "client/app/frame_records.hpp"
#include "client/app/start/config.hpp"
#include "client/audio/game_audio.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/camera_keys.hpp"
#include "client/input/input_records.hpp"
#include "client/net/room_link.hpp"
#include "client/session/camera/camera_records.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/frame/hud_placement.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/settings/game_settings.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/wire/wire_input.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::app {

// The frame's gap into the counters the next PERF line shows: the smoothed
// gap, and the worst gap and hitches since the last line.
void feed_perf(PerfCounters& perf, const client::session::frame::FrameDriver& driver,
               const client::session::frame::MeasuredFrame& measured);

// What the chase camera and the rig read of the game this frame.
client::session::CameraSetup camera_setup(const ClientConfig& config,
                                          const client::settings::GameSettings& settings,
                                          const client::session::camera::CameraRecords& cameras,
                                          const client::input::InputRecords& inputs);

// What the frame's placing reads of the game, the player's car drawn `alpha`
// of a tick past its last tick's start and the camera moved by the frame
// step `dt` (s).
client::session::FramePlacing frame_placing(
    const ClientConfig& config, const client::settings::GameSettings& settings,
    const game::sim::car::CarParams& car_params, const client::session::SessionRecords& session_records,
    const client::account::AccountRecords& account_records, const client::net::RoomLink& room_link,
    const client::session::camera::CameraRecords& cameras, const client::input::InputRecords& inputs,
    const FrameRecords& frame_records, client::audio::GameAudio& sound, double now, float alpha, float dt);

// The frame's cars and camera after its ticks (`session/car_placement.hpp`),
// placed as `placing()` says; the mouse's drag and wheel are spent. Without
// a run or the game's scene nothing moves, and the placing is not asked for.
// A template, so that the frame allocates nothing for it.
template <class Placing>
void place_cars_and_camera(client::session::Session& session, kelvane_impl::scene::Scene* scene,
                           client::session::camera::CameraRecords& cameras,
                           client::input::InputRecords& inputs, const Placing& placing,
                           const client::session::PlacingHooks& hooks) {
    if (!session.run || scene == nullptr) {
        session.drawing.followed.reset();
        return;
    }
    client::session::place_cars_and_camera(session, *scene, cameras.chase_camera, cameras.camera_check,
                                           placing(), hooks);
    client::input::spend_pointer(inputs.input);
}

// The frame's hand to the tick: the frame driver runs a tick of play
// through it as real time calls for (`run_tick` over the tick's records,
// which the frame's gathering hands in).
struct PlayTick {
    std::function<void()> run;
};

// What the end of the drawn frame reads beside the HUD: the session's ghosts
// and the run whose car the HUD shows (`session::shown_run`), each none
// without a session; the ghost's tag is named only while playing, and a
// scripted run's facts count its frames.
struct HudPlacing {
    const client::session::Ghosts* ghosts = nullptr;
    const game::race::RunState* shown = nullptr;
    const client::session::CarNodes* shown_car = nullptr;  // its built model
    bool playing = false;
    const client::account::DriverFlags& flags;
    const game::sim::car::CarParams& car_params;
    kelvane_impl::scene::node::NodeHandle camera_node;
    glm::vec2 screen_size{};
    client::session::frame::GhostTagFacts* facts = nullptr;
    const client::settings::GameSettings& settings;
};
// The end of the drawn frame: the game camera's matrices for the window,
// then the ghost's tag over the session's ghost as this frame drew it, and
// the HUD's tachometer (speed, gear and lamps) of the car as the frame's
// ticks left it.
void place_hud(client::hud::HudRecords& hud_records, kelvane_impl::scene::Scene& scene,
               kelvane_impl::engine::UserInterfaceContainer& interfaces, const HudPlacing& placing);

// Where a scripted run takes part in a tick's input: its driver's controls
// in place of the sampled ones, the room walk's recorded input (none when
// it drives nothing), and the word that a restart was refused. Empty ones
// take no part.
struct TickScript {
    std::function<game::sim::Controls(game::sim::Controls sampled)> drive;
    std::function<std::optional<game::wire::WireInput>(bool restart_pressed)> walk;
    std::function<void()> restart_refused;
};

// What the tick's input reads of the session: whether the car idles
// (behind the menu, or once the room's race ran out), whether the player
// flies the free camera, and the room's phase (none solo).
struct TickSeen {
    bool idle = false;
    bool flying = false;
    std::optional<game::wire::messages::RoomPhase> room_phase;
};
TickSeen tick_seen(const client::session::BackdropSide& backdrop, const client::session::ThisRun& this_run,
                   const client::session::TrackDrawing& drawing, const client::session::RoomSide& room);

// This tick's wire input: idle behind the menu and once the room's race ran
// out, the watched replay's while one is watched, else the driver's (or the
// scenario's driver's); then the room's and the run's restart rules, a
// refused restart told in `notices`. None when the press starts the run over.
using WireInput = game::wire::WireInput;
std::optional<WireInput> tick_input(const TickSeen& seen, client::session::Notices& notices,
                                    const game::race::RunState& run, client::input::InputRecords& inputs,
                                    const client::settings::GameSettings& settings,
                                    const game::sim::car::CarParams& car_params,
                                    const std::optional<game::race::Replay>& watch_replay,
                                    const TickScript& script, double now);

}  // namespace client::app
