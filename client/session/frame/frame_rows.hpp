#pragma once
// The session's rows of the drawn frame (the frame's table is in
// app/frame.cpp), and the plain values the frame's rows take, each a record
// of its own so that a row names it like any other:
//
//   gate<&frame::on_the_track>,  // hands on the `Session` and its own records
//   row<&frame::start_hold>,
//   ...
//
// Each row takes the records it reads and writes: the session the frame is
// drawn over comes from the gate, so none of them can stand above it. The
// ticks the frame runs leave the session where it is (a run starts over in
// it, the session stays), so the rows after them take it from the same gate.

#include <cstdint>
#include <optional>

#include "client/audio/game_audio.hpp"
#include "client/hud/hud_records.hpp"
#include "client/session/camera/camera_records.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/of_session.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "common/step_rows.hpp"
#include "game/race/run_state.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session::frame {

// ---- the frame's plain values ----

// The client's running time the frame is drawn at (s).
struct FrameNow {
    double s = 0.0;
};

// The shared clock's rate (1 at real time).
struct ClockRate {
    std::uint32_t rate = 1;
};

// The app state the frame is drawn in: in play, or in the main menu (over
// its backdrop or a paused run); neither while connecting or loading.
struct FrameShown {
    bool playing = false;
    bool main_menu = false;
};

// The game's scene as the frame finds it: none before the game made it.
struct FrameScene {
    const std::optional<kelvane_impl::scene::SceneHandle>& handle;
    kelvane_impl::scene::SceneContainer& scenes;

    kelvane_impl::scene::Scene* scene() const { return handle ? &scenes[*handle] : nullptr; }
};

// The throttle the car waiting on the grid revs with, as the player holds it.
struct GridThrottle {
    float throttle = 0.0f;
};

// ---- the gates ----

// The session the frame is drawn over: in play or behind the menu, with its
// track loaded; none ends the frame.
Session* over_track(const FrameShown& shown, std::optional<Session>& session);
// Whether the frame is drawn over the track `seen` plays.
bool over_track(const FrameShown& shown, const SessionView& seen);
// The same as the frame's gate: the session and its own records
// (`SessionHanded`), so that a row after it takes the one it reads.
std::optional<SessionHanded> on_the_track(const FrameShown& shown, std::optional<Session>& session);

// The run standing paused behind the menu (not the backdrop's drive), whose
// HUD is still placed; none in play, behind the backdrop or without a run.
game::race::RunState* paused_run(const FrameShown& shown, Session& session);

// The session's run, whose HUD the frame places last; none without one.
game::race::RunState* run_of(Session& session);

// ---- the rows ----

// Behind the menu only the backdrop drives on: a paused run stands, and the
// frame ends there.
common::steps::Goes behind_the_menu(const FrameShown& shown, const Session& session);

// The water's rings of the last frame go, and a room's start hold keeps the
// countdown to the room's green light.
void start_hold(Session& session, FrameNow now);

// The car waiting on the grid revs with the player's throttle.
void grid_revs(Session& session, const client::settings::tune_panel::TuningRecords& tuning,
               const SessionRecords& records, GridThrottle throttle, ClockRate rate, FrameNow now,
               client::audio::GameAudio& sound);

// The other drivers' cars, once a drawn frame, toward network time;
// predicted ahead while a room race is live. Nothing solo.
void remote_runs(Session& session, const client::settings::tune_panel::TuningRecords& tuning,
                 const FrameDriver& driver, const client::hud::HudRecords& hud_records,
                 const SessionRecords& records, ClockRate rate, client::audio::GameAudio& sound);

// The sky and the water on the frame's clock, the water with the rings the
// ticks raised; nothing without the game's scene.
void clocks(Session& session, const FrameScene& scene, FrameNow now);

// The frame's track effects over the game scene, heard where the camera
// stands (`track_effects` without a scene does nothing).
void dress_track(Session& session, kelvane_impl::scene::Scene& scene, const camera::CameraRecords& cameras,
                 const client::audio::GameAudio& sound, double now);
void track_effects(Session& session, const FrameScene& scene, const camera::CameraRecords& cameras,
                   const client::audio::GameAudio& sound, FrameNow now);

}  // namespace client::session::frame
