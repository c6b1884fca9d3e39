// The session's rows of the drawn frame.
#include "client/session/frame/frame_rows.hpp"

#include "client/audio/output.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/frame/remote_cars.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/session/remote/session_remotes.hpp"

namespace client::session::frame {

namespace {

client::audio::AudioOutput* output_heard(client::audio::GameAudio& sound) {
    return sound.audio_output ? &*sound.audio_output : nullptr;
}

}  // namespace

bool over_track(const FrameShown& shown, const SessionView& seen) {
    return (shown.playing || shown.main_menu) && seen.track != nullptr;
}

Session* over_track(const FrameShown& shown, std::optional<Session>& session) {
    if (!session || !over_track(shown, view_of(*session))) return nullptr;
    return &*session;
}

std::optional<SessionHanded> on_the_track(const FrameShown& shown, std::optional<Session>& session) {
    Session* over = over_track(shown, session);
    if (over == nullptr) return std::nullopt;
    return handed(*over);
}

game::race::RunState* paused_run(const FrameShown& shown, Session& session) {
    if (shown.playing || session.backdrop.on || !session.run) return nullptr;
    return &*session.run;
}

game::race::RunState* run_of(Session& session) {
    return session.run ? &*session.run : nullptr;
}

common::steps::Goes behind_the_menu(const FrameShown& shown, const Session& session) {
    return shown.playing || session.backdrop.on ? common::steps::Goes::on : common::steps::Goes::ends;
}

void start_hold(Session& session, FrameNow now) {
    session.effects.water_rings.clear();
    follow_room_hold(session, now.s);
}

void grid_revs(Session& session, const client::settings::tune_panel::TuningRecords& tuning,
               const SessionRecords& records, GridThrottle throttle, ClockRate rate, FrameNow now,
               client::audio::GameAudio& sound) {
    rev_on_the_grid(session, tuning.car_params, throttle.throttle, records.watch_replay.has_value(),
                    rate.rate, now.s, output_heard(sound));
}

void remote_runs(Session& session, const client::settings::tune_panel::TuningRecords& tuning,
                 const FrameDriver& driver, const client::hud::HudRecords& hud_records,
                 const SessionRecords& records, ClockRate rate, client::audio::GameAudio& sound) {
    if (!session.room.net) return;
    remote::step_remotes(session, tuning.car_params, driver.clock.now(), rate.rate,
                         remote_lead_of(session, hud_records.standings ? &*hud_records.standings : nullptr,
                                        records.watch_replay.has_value(), rate.rate),
                         &sound.sound_tune);
}

void clocks(Session& session, const FrameScene& scene, FrameNow now) {
    if (kelvane_impl::scene::Scene* drawn = scene.scene()) dress_frame_clocks(session, *drawn, now.s);
}

void dress_track(Session& session, kelvane_impl::scene::Scene& scene, const camera::CameraRecords& cameras,
                 const client::audio::GameAudio& sound, double now) {
    dress_track(session, scene,
                {now, cameras.camera, cameras.chase_camera.eye,
                 sound.audio_output ? &sound.audio_output->piece_links() : nullptr, sound.sound_tune});
}

void track_effects(Session& session, const FrameScene& scene, const camera::CameraRecords& cameras,
                   const client::audio::GameAudio& sound, FrameNow now) {
    if (kelvane_impl::scene::Scene* drawn = scene.scene())
        dress_track(session, *drawn, cameras, sound, now.s);
}

}  // namespace client::session::frame
