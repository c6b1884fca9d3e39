#include "client/app/sound_upkeep.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "client/app/game.hpp"
#include "client/life/scene_sounds.hpp"
#include "client/scenario/audio_facts.hpp"
#include "game/race/mode.hpp"

namespace client::app {

namespace {

// Where the player is as the music hears it: racing the live run, over its
// finish, or on any other menu.
scenario::MusicPlace music_place(const audio::SoundFacts& heard) {
    if (!heard.playing || !heard.session || heard.backdrop || !heard.run) return scenario::MusicPlace::Menu;
    return heard.run->phase == game::race::Phase::Finished ? scenario::MusicPlace::FinishMenu
                                                           : scenario::MusicPlace::Racing;
}

}  // namespace

audio::ambience::Listener listener_of(const session::camera::CameraRecords& cameras) {
    const auto& chase = cameras.chase_camera;
    return {{chase.eye.x, chase.eye.y, chase.eye.z}, {chase.heading.x, chase.heading.y, chase.heading.z}};
}

audio::ambience::TrackScene track_scene(const session::SessionView& session,
                                        const kelvane_impl::scene::SceneContainer& scenes,
                                        const std::optional<kelvane_impl::scene::SceneHandle>& scene) {
    if (!session.exists() || !session.drawing->map_nodes || !scene) return {};
    const session::TrackDrawing& drawing = *session.drawing;
    const client::life::Swarms* swarms = drawing.map_extras ? drawing.map_extras->swarms.get() : nullptr;
    return {.scene = client::life::scene_sounds(*drawing.map_nodes, swarms, &scenes[*scene].graph),
            .track = session.track.get(),
            .run = session.run};
}

audio::SoundFacts sound_facts(GameState state, double now, const session::SessionView& session,
                              const FrameRecords& frame, const session::camera::CameraRecords& cameras,
                              const settings::GameSettings& settings, const input::WindowInput& window,
                              const ClientConfig& config, bool scenario,
                              const ::client::menu::neighbours::AccountStatus& account,
                              audio::ambience::TrackScene track) {
    const auto& cues = frame.music_cues;
    audio::SoundFacts f{.gains = {.master_volume = settings.master_volume,
                                  .music_volume = settings.music_volume,
                                  .voice_volume = settings.voice_volume,
                                  .ambience_volume = settings.ambience_volume,
                                  .mute_in_background = settings.mute_in_background,
                                  .focused = window.window_focused,
                                  .scenario = scenario,
                                  .background_window = config.background_window},
                        .now = now,
                        .main_menu = state == GameState::MainMenu,
                        .playing = state == GameState::Playing,
                        .loading = state == GameState::Loading,
                        .left_track = frame.left_track,
                        .listener = listener_of(cameras),
                        .track = std::move(track),
                        .music_fx = settings.music_fx,
                        .muffle = cues.muffle,
                        .kick = cues.kick,
                        .rise = cues.countdown,
                        .speed_kmh = cues.speed,
                        .countdown = {},
                        .clock_rate = static_cast<double>(config.clock_rate.value_or(1)),
                        .signed_out = std::holds_alternative<::client::menu::neighbours::SignedOut>(account),
                        .signed_in = std::holds_alternative<::client::menu::neighbours::SignedIn>(account)};
    if (session.exists()) {
        f.session = true;
        f.backdrop = session.backdrop;
        f.run = session.run;
        f.stadium = session.drawing->map_nodes ? &session.drawing->map_nodes->stadium : nullptr;
        const session::Countdown& countdown = *session.countdown;
        f.countdown = {.until = countdown.until,
                       .showing = countdown.running,
                       .held = countdown.in_room,
                       .said = countdown.shown};
        f.room_state = session.room->room_state ? &*session.room->room_state : nullptr;
    }
    return f;
}

void note_music(std::optional<scenario::ScenarioRunner>& scenario, const audio::SoundFacts& heard,
                const FrameRecords& frame, float dt, const std::optional<audio::HeldMusic>& held) {
    if (!scenario || !held) return;
    scenario::MusicStep step{.dt = dt,
                             .now = heard.now,
                             .peak = held->peak,
                             .main_menu = heard.main_menu,
                             .place = music_place(heard),
                             .song = std::nullopt,
                             .reaction = held->shape,
                             .airborne = frame.music_cues.airborne,
                             .air_time = frame.music_cues.air_time,
                             .height = frame.music_cues.height};
    if (held->song)
        step.song = scenario::MusicStep::Song{held->song->title, held->song_id, held->song->menu_song};
    scenario::note_music(scenario->facts.music, scenario->facts.voice, step);
}

void note_greeting(std::optional<scenario::ScenarioRunner>& scenario, double now,
                   const std::optional<audio::voice::Greeting>& said) {
    if (!scenario || !said) return;
    scenario::VoiceFacts& noted = scenario->facts.voice;
    noted.greeting = {said->line, static_cast<float>(now)};
    if (said->into_song) noted.greeting_into_song = static_cast<float>(*said->into_song);
}

void put_countdown(session::Countdown* session_countdown,
                   const std::optional<audio::announcer::Countdown>& countdown) {
    if (!session_countdown || !countdown) return;
    session_countdown->until = countdown->until;
    session_countdown->in_room = countdown->held;
    session_countdown->shown = countdown->said;
}

void pass_on(hud::HudRecords& hud, std::optional<scenario::ScenarioRunner>& scenario,
             const audio::SoundFacts& heard, const settings::GameSettings& settings, float dt,
             audio::HeldStep&& held) {
    if (scenario) {
        for (const auto& [line, at] : held.started)
            scenario->facts.voice.heard.emplace_back(line, static_cast<float>(at));
        if (held.ambience)
            scenario::note_ambience(scenario->facts.ambience,
                                    {.dt = dt,
                                     .playing = heard.playing,
                                     .voice_busy = held.ambience->voice_busy,
                                     .in_stadium = held.ambience->in_stadium,
                                     .engine = {settings.master_volume, settings.engine_volume},
                                     .block = std::move(held.ambience->block)});
    }
    if (!held.saying) {
        hud.voice.reset();
        return;
    }
    // The announcer's words can name drivers, whose names the room sent.
    hud.voice = client::hud::VoiceShown{held.saying->graphic, common::ShownText::cut(held.saying->chunk),
                                        common::ShownText::cut(held.saying->words)};
}

audio::announcer::FinishFacts finish_facts(game::race::RaceTime time, const session::TrackIdentity& identity,
                                           const session::Board& board, const hud::HudRecords& hud) {
    audio::announcer::FinishFacts facts;
    facts.time = time;
    facts.medals = identity.medals;
    facts.personal_best = session::new_personal_best(identity, time);
    // Only a board that arrived tells: before it, the record is unknown,
    // which is not the same as a track nobody has driven.
    facts.board_held = board.taken;
    if (!board.rows.empty()) facts.board_best = board.rows.front().second;
    const game::wire::messages::Standings* standings = hud.standings ? &*hud.standings : nullptr;
    facts.race_mode = standings &&
                      standings->mode != static_cast<std::uint8_t>(game::race::modes::Mode::TimeAttack) &&
                      standings->mode != static_cast<std::uint8_t>(game::race::modes::Mode::Cup);
    return facts;
}

void voice_crossed_line(audio::GameAudio& sound, const CrossedLine& crossed, const hud::HudRecords& hud,
                        std::string_view player_name, std::optional<scenario::ScenarioRunner>& scenario,
                        double now) {
    const game::race::RunState& run = crossed.run;
    if (!run.finish_time) return;
    const session::TrackIdentity& identity = crossed.identity;
    const session::RoomSide& room = crossed.room;
    const audio::announcer::FinishFacts facts = finish_facts(*run.finish_time, identity, crossed.board, hud);
    const game::wire::messages::Standings* standings = hud.standings ? &*hud.standings : nullptr;
    const std::optional<std::uint32_t> race =
        room.room_state ? std::optional<std::uint32_t>{room.room_state->first.race} : std::nullopt;
    const std::vector<audio::voice::Line> lines = sound.crossed_line(facts, race, standings, player_name);
    // The scenario judges these lines against what it knows of the run
    // itself; the board it counts is the one it saw arrive, not the session's.
    if (scenario)
        scenario->facts.voice.finished(
            lines,
            {.time = facts.time,
             .medals = identity.medals,
             .best_before = session::best_before(identity),
             .race_mode = facts.race_mode,
             .board_of = identity.board_track
                             ? std::optional<scenario::BoardOf>({room.created_at, *identity.board_track})
                             : std::nullopt},
            static_cast<float>(now));
}

}  // namespace client::app
