#include "client/session/tick_duties.hpp"

#include "client/session/finish_path.hpp"

namespace client::session {

using common::steps::Goes;

void mark_tuned(const client::settings::tune_panel::TuningRecords& tuning, std::optional<Session>& session) {
    if (tuning.off_stock() && session) session->own.tuned = true;
}

std::optional<SessionHanded> on_a_track(std::optional<Session>& session) {
    if (!session || !session->track) return std::nullopt;
    return handed(*session);
}

Goes room_lets_drive(const RoomSide& room) {
    return room.status && !room.waiting_on_finish() ? Goes::ends : Goes::on;
}

std::optional<Driven> has_run(Session& session) {
    if (!session.run) return std::nullopt;
    return Driven{session.track, *session.run};
}

std::optional<RaceStepped> step_race(Session& session, const client::settings::tune_panel::TuningRecords& tuning,
                                     const Driven& driven, const game::wire::WireInput& wire,
                                     SessionRecords& records, const client::audio::GameAudio& sound) {
    RaceStepped stepped{.before = frame::note_before_step(session, wire),
                        .runs = frame::ready_runs(session, tuning.car_params, *driven.track,
                                                  records.backdrop.shown_ear, sound.sound_tune),
                        .decoded = wire.decode()};
    if (frame::step_tick_runs(session, tuning.car_params, *driven.track, stepped.decoded, stepped.runs))
        return std::nullopt;
    return stepped;
}

void respawn(Session& session, const Driven& driven, const RaceStepped& stepped, const game::wire::WireInput& wire) {
    frame::after_respawn(session, driven.run, stepped.before, wire);
}

void wheel_effects(Session& session, const Driven& driven, const client::settings::tune_panel::TuningRecords& tuning,
                   const client::audio::GameAudio& sound) {
    frame::step_wheel_effects(session, driven.run, *driven.track, tuning.car_params, sound.sound_tune);
}

void checkpoints(Session& session, const TickClock& clock, const Driven& driven, const RaceStepped& stepped) {
    finish_path::checkpoints(session, clock.now, driven.run, stepped.before.collected);
}

void water_rings(Session& session, const Driven& driven, const client::settings::tune_panel::TuningRecords& tuning,
                 const TickClock& clock) {
    frame::ring_water(session.effects, driven.run, tuning.car_params, clock.now);
}

void backdrop_run(Session& session, const Driven& driven, const client::settings::tune_panel::TuningRecords& tuning,
                  SessionRecords& records, const client::audio::GameAudio& sound, const RaceStepped& stepped) {
    frame::follow_backdrop_run(session, *driven.track, tuning.car_params, records.backdrop.shown_ear, sound.sound_tune,
                               stepped.runs);
}

game::race::RunState* run_after_finish(std::optional<Session>& session) {
    return session && session->run ? &*session->run : nullptr;
}

void music_cues(frame::MusicCues& cues, const Session& session, const Driven& driven,
                const game::race::RunState& run, const client::audio::GameAudio& sound, const TickClock& clock) {
    frame::step_music_cues_of(cues, session, *driven.track, run, sound.sound_tune, clock.rate, clock.now);
}

void car_sound(client::audio::GameAudio& sound, const Session& session, const game::race::RunState& run,
               const client::settings::tune_panel::TuningRecords& tuning, SessionRecords& records,
               const camera::CameraRecords& cameras, const client::settings::GameSettings& settings,
               const RaceStepped& stepped) {
    frame::sound_the_car(sound.audio_output ? &*sound.audio_output : nullptr, session.backdrop, run,
                         tuning.car_params, records.backdrop.shown_ear,
                         {cameras.chase_camera.eye, settings.engine_volume, sound.sound_tune},
                         static_cast<float>(stepped.decoded.throttle.to_f64()));
}

}  // namespace client::session
