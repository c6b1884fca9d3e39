#pragma once
// The session's duties in a tick of play, each over the records it reads and
// writes: the tick's table (app/tick_rows.hpp) names them with those records,
// and its gates hand the rows after them what they found (the session on a
// loaded track, the run the tick drives, what the race step was handed).
//
//   gate<&on_a_track>,  // the rows after it take `Session` or its own records (`RoomSide`, ...)
//   gate<&has_run>,                    // ... and `Driven`

#include <cstdint>
#include <memory>
#include <optional>

#include "client/audio/game_audio.hpp"
#include "client/session/camera/camera_records.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/of_session.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "common/step_rows.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/controls/car_input.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"

namespace client::session {

// The tick's clock: the client's running time (s) and the clock's rate.
struct TickClock {
    double now = 0.0;
    std::uint32_t rate = 1;
};

// What the tick drives: the track, held for the whole tick whatever the
// finish path does to the session, and the player's run.
struct Driven {
    std::shared_ptr<const game::track::Track> track;
    game::race::RunState& run;
};

// What the race step was handed and noted: the player's run before its
// step, the ghost's and the backdrop run's inputs, the player's decoded input.
struct RaceStepped {
    frame::BeforeStep before{};
    frame::TickRuns runs{};
    game::sim::CarInput decoded{};
};

// A run off stock marks the player's run tuned (`OwnRun::tuned`).
void mark_tuned(const client::settings::tune_panel::TuningRecords& tuning, std::optional<Session>& session);

// The session, while it is on a loaded track; none ends the tick.
std::optional<SessionHanded> on_a_track(std::optional<Session>& session);

// In a room the car drives only while the room lets it, or while its finish
// is still awaited.
common::steps::Goes room_lets_drive(const RoomSide& room);

// The player's run with its track; none ends the tick.
std::optional<Driven> has_run(Session& session);

// The player's, the ghost's and the backdrop's runs stepped together on
// `wire`; none when the player's run asked to start over.
std::optional<RaceStepped> step_race(Session& session, const client::settings::tune_panel::TuningRecords& tuning,
                                     const Driven& driven, const game::wire::WireInput& wire,
                                     SessionRecords& records, const client::audio::GameAudio& sound);

void respawn(Session& session, const Driven& driven, const RaceStepped& stepped, const game::wire::WireInput& wire);
void wheel_effects(Session& session, const Driven& driven, const client::settings::tune_panel::TuningRecords& tuning,
                   const client::audio::GameAudio& sound);
// The first half of the checkpoints and the finish: the checkpoints the step collected.
void checkpoints(Session& session, const TickClock& clock, const Driven& driven, const RaceStepped& stepped);
void water_rings(Session& session, const Driven& driven, const client::settings::tune_panel::TuningRecords& tuning,
                 const TickClock& clock);
void backdrop_run(Session& session, const Driven& driven, const client::settings::tune_panel::TuningRecords& tuning,
                  SessionRecords& records, const client::audio::GameAudio& sound, const RaceStepped& stepped);

// The finish path may have started the session over: the run that is still
// the session's after it, none when there is none.
game::race::RunState* run_after_finish(std::optional<Session>& session);

// The music's cues of the drive after the tick, on the track the tick drove.
void music_cues(frame::MusicCues& cues, const Session& session, const Driven& driven,
                const game::race::RunState& run, const client::audio::GameAudio& sound, const TickClock& clock);

// The car's sound after the tick, with the throttle the race step was handed.
void car_sound(client::audio::GameAudio& sound, const Session& session, const game::race::RunState& run,
               const client::settings::tune_panel::TuningRecords& tuning, SessionRecords& records,
               const camera::CameraRecords& cameras, const client::settings::GameSettings& settings,
               const RaceStepped& stepped);

}  // namespace client::session
