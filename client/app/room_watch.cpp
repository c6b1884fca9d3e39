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

void follow_room(Game& game, const std::optional<game::wire::messages::Standings>& standings) {
    if (!game.session) return;
    const std::optional<spectate::GridStart> start = spectate::grid_start(*game.session, standings);
    if (!start) return;
    game.start_run();
    if (!game.session) common::panic("checked");
    spectate::meet_green_light(*game.session, *start, game.now);
    client::scenario::race_started(walker(game), start->race, start->green_ms);
}

void watch_room(Game& game) {
    if (!game.session) return;
    client::session::Session& s = *game.session;
    const std::optional<spectate::WatchStatus> status = spectate::watch_status(
        spectate::watch_facts(s, game.hud_records.standings, game.room_link.room.own_id));
    if (!status) {
        const spectate::BackTo back = spectate::stop_watching(s);
        if (back != spectate::BackTo::nothing) game.cameras.chase_camera.place_afresh();
        if (back == spectate::BackTo::room_race)
            follow_room(game, game.hud_records.standings);
        else if (back == spectate::BackTo::fresh_run)
            game.start_run();
    } else {
        const std::int32_t step = watch_step(game.inputs.input);
        const spectate::WatchTurn turn = spectate::watch(s, *status, step, static_cast<float>(game.now));
        if (turn.began) hush_own_car(game.sound, game.frame_records.music_cues);
        if (turn.camera_afresh) game.cameras.chase_camera.place_afresh();
    }
    if (game.session && spectate::fresh_run_due(*game.session)) game.start_run();
}

}  // namespace client::app
