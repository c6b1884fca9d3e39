#include "client/app/room_watch.hpp"

#include "client/app/game.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/spectate/spectate.hpp"
#include "client/session/spectate/watching.hpp"
#include "common/panic.hpp"

namespace client::app {

namespace {

namespace spectate = client::session::spectate;

// The gear keys step through the drivers watched.
std::int32_t watch_step(client::input::InputState& input) {
    if (input.take(client::settings::Action::ShiftUp)) return 1;
    if (input.take(client::settings::Action::ShiftDown)) return -1;
    return 0;
}

// Watching began: the player's car is heard no more, and the music forgets
// the drive.
void hush_own_car(client::audio::GameAudio& sound, client::session::frame::MusicCues& music_cues) {
    sound.hush_car();
    music_cues = {};
}

}  // namespace

void follow_room(const RoomFollow& r, const std::optional<game::wire::messages::Standings>& standings, Now now) {
    SessionSlot& session = r.get<SessionSlot>();
    if (!session) return;
    const std::optional<spectate::GridStart> start = spectate::grid_start(*session, standings);
    if (!start) return;
    start_run(r, now);
    if (!session) common::panic("checked");
    spectate::meet_green_light(*session, *start, now.s);
    client::scenario::race_started(walker(r), start->race, start->green_ms);
}

void watch_room(const RoomWatch& r, Now now) {
    SessionSlot& session = r.get<SessionSlot>();
    if (!session) return;
    client::session::Session& s = *session;
    const client::hud::HudRecords& hud_records = r.get<client::hud::HudRecords>();
    client::session::camera::CameraRecords& cameras = r.get<client::session::camera::CameraRecords>();
    const std::optional<spectate::WatchStatus> status = spectate::watch_status(
        spectate::watch_facts(s, hud_records.standings, r.get<client::net::RoomLink>().room.own_id));
    if (!status) {
        const spectate::BackTo back = spectate::stop_watching(s);
        if (back != spectate::BackTo::nothing) cameras.chase_camera.place_afresh();
        if (back == spectate::BackTo::room_race)
            follow_room(r, hud_records.standings, now);
        else if (back == spectate::BackTo::fresh_run)
            start_run(r, now);
    } else {
        const std::int32_t step = watch_step(r.get<client::input::InputRecords>().input);
        const spectate::WatchTurn turn = spectate::watch(s, *status, step, static_cast<float>(now.s));
        if (turn.began) hush_own_car(r.get<client::audio::GameAudio>(), r.get<FrameRecords>().music_cues);
        if (turn.camera_afresh) cameras.chase_camera.place_afresh();
    }
    if (session && spectate::fresh_run_due(*session)) start_run(r, now);
}

}  // namespace client::app
