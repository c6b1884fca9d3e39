#pragma once
// The session's share of a drawn frame and of a tick of play, one step a
// function in the order the frame driver and the tick take them. Each takes
// the records it changes and the plain values it reads; where the game must
// carry something further (start the run over, call the green light, run
// the finish), the step answers it.
//
//   frame:  count_settle_frame, measure_drawn_frame, follow_room_hold, ...,
//           rev_on_the_grid
//   tick:   note_race_close, note_before_step, ready_runs, step_tick_runs,
//           after_respawn, step_wheel_effects, ring_water, follow_backdrop_run,
//           green_light_due, finished_now, step_music_cues_of, sound_the_car

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <glm/vec3.hpp>

#include "client/audio/params.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/hud/hud.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/frame/tick_effects.hpp"
#include "client/session/session.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::audio {
class AudioOutput;
}

namespace client::session::frame {

// ---- the frame ----

// Everything the scenes draw made on the GPU at once, so that the first
// frames of a track do not each stall on their uploads and shader builds:
// the scenes, the session's wheel effects (none without them) and the HUD's
// pictures, glyphs and fonts (none without a HUD). False, with nothing
// done, while the graphics context or its renderer is not there yet.
bool preload_frame(kelvane_impl::engine::PluginContext& context,
                   const effects::wheel_effects::WheelEffects* effects, const hud::Hud* hud);

// The frames just after play begins draw the track without moving it: one
// of `settle_frames` is counted off, and when the last goes the start
// countdown (the session's, none without one) waits the time since play
// began at `play_began_at` (s of `now`).
void count_settle_frame(std::uint8_t& settle_frames, Countdown* countdown, double now, double play_began_at);

// A drawn frame as measured: the gap since the last drawn frame (none on the
// first), the hitches it added, and the frame step the cars and the camera
// move by (s): the gap, or 1/60 s without one.
struct MeasuredFrame {
    std::optional<float> gap;  // ms
    std::uint32_t new_hitches = 0;
    float step = 1.0f / 60.0f;
};

// Every drawn frame is measured, the still menu's too. A frame drawn over a
// track (`over_track`) after one without, or the other way round, measures
// no gap: the track's load or the pause took it. `sampled` frames feed the
// graphics check, the others start it over; `frame_cap` is the cap in force
// (0 none), `load` the one-minute load average for a hitch's line.
MeasuredFrame measure_drawn_frame(FrameDriver& driver, const kelvane_impl::engine::PluginContext& context,
                                  bool over_track, bool sampled, std::uint32_t frame_cap,
                                  const std::function<std::optional<float>()>& load);

// A room's start hold keeps the countdown to the room's green light while it
// runs; once it has run out the hold is let go.
void follow_room_hold(Session& session, double now);

// While the run waits at the start its copy revs with `throttle`, and the
// car sound of `audio` (none while silent) follows the copy. Watching (the
// backdrop, a replay or another driver) drops the copy.
void rev_on_the_grid(Session& session, const game::sim::car::CarParams& params, float throttle,
                     bool watching_replay, std::uint32_t rate, double now, client::audio::AudioOutput* audio);

// ---- the tick ----

// Once the room's race has run out the run drives on idle, its time the one
// it had at the close.
void note_race_close(Session& session);

// The notice of a restart in a room's race: the car goes back, the clock runs on.
void show_back_to_start(Notices& notices, double now);

// What the tick notes of the player's run before it steps it, once the
// tick's input is kept with the run's inputs.
struct BeforeStep {
    game::race::Phase phase = game::race::Phase::Countdown;
    std::size_t collected = 0;  // checkpoints collected
    std::uint32_t respawns = 0;
};
BeforeStep note_before_step(Session& session, const game::wire::WireInput& wire);

// The ghost and the backdrop run as this tick steps them, each with its
// recorded input (none for an absent run).
struct TickRuns {
    TickRun ghost;
    TickRun shown;
};

// The ghost's and the backdrop run's inputs of the tick; the backdrop run is
// there exactly while the aerial view shows a recording behind the menu or
// after the player's finish, started afresh (heard afresh in `shown_ear`,
// the player's marks wiped) when it comes.
TickRuns ready_runs(Session& session, const game::sim::car::CarParams& params,
                    const game::track::Track& track, client::audio::AudioParams& shown_ear,
                    const client::audio::SoundTune& tune);

// Steps the tick's runs together (the player's with `input`), rings the
// bumpers the runs hit (the player's not behind the menu), and drops the
// ghost or the backdrop run that asked to start over. True when the player's
// run asked to: the game starts it over and the tick ends.
bool step_tick_runs(Session& session, const game::sim::car::CarParams& params,
                    const game::track::Track& track, game::sim::CarInput input, TickRuns& runs);

// A respawn jumps the car: it is drawn where it went from this tick on, and
// back at the start its marks and dust start afresh.
void after_respawn(Session& session, const game::race::RunState& run, const BeforeStep& before,
                   const game::wire::WireInput& wire);

// The wheels' dust and marks follow the tick they came from, the pieces'
// smoke with them on the features' clock; they only read the run.
void step_wheel_effects(Session& session, const game::race::RunState& run, const game::track::Track& track,
                        const game::sim::car::CarParams& params, const client::audio::SoundTune& tune);

// The player's wheels dipping into water ring it at `now`: the rings join
// the effects' for this frame.
void ring_water(Effects& effects, const game::race::RunState& run, const game::sim::car::CarParams& params,
                double now);

// After its step: the recording's end noted, its new start 3 s later, and
// its car heard in `shown_ear`. Nothing without a backdrop run.
void follow_backdrop_run(Session& session, const game::track::Track& track,
                         const game::sim::car::CarParams& params, client::audio::AudioParams& shown_ear,
                         const client::audio::SoundTune& tune, const TickRuns& runs);

// The green light is called only for a run that counted down to it, and
// not behind the menu.
bool green_light_due(const Countdown& countdown, const BackdropSide& backdrop,
                     const game::race::RunState& run, const BeforeStep& before);

// The player's own finish, to be carried through: not once the room's race
// ran out, nor behind the menu.
bool finished_now(const Session& session, const game::race::RunState& run, const BeforeStep& before);

// The music's cues of the drive after the tick, not behind the menu.
void step_music_cues_of(MusicCues& cues, const Session& session, const game::track::Track& track,
                        const game::race::RunState& run, const client::audio::SoundTune& tune,
                        std::uint32_t rate, double now);

// What the car sound takes from the game: where the listener stands, the
// engine's volume setting and the knobs.
struct CarHearing {
    glm::dvec3 listener{0.0};
    float engine_volume = 1.0f;
    const client::audio::SoundTune& tune;
};

// The car sound after the tick: the recording shown behind the menu is heard
// where it drives (its cues taken from `shown_ear`), the player's car where
// the camera is. Nothing while silent.
void sound_the_car(client::audio::AudioOutput* audio, const BackdropSide& backdrop,
                   const game::race::RunState& run, const game::sim::car::CarParams& params,
                   client::audio::AudioParams& shown_ear, const CarHearing& hearing, float throttle);

}  // namespace client::session::frame
