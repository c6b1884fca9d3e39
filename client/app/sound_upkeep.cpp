#include "client/app/sound_upkeep.hpp"

#include <utility>

#include "client/app/announcer_lines.hpp"
#include "client/app/game.hpp"
#include "client/app/mix_levels.hpp"
#include "client/audio/ambience/game_ambience.hpp"
#include "client/audio/held_mix.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/life/scene_sounds.hpp"
#include "client/scenario/audio_facts.hpp"
#include "game/race/clock.hpp"
#include "game/race/mode.hpp"

namespace client::app {

namespace {

// Where the player is as the music hears it: racing the live run, over its
// finish, or on any other menu.
scenario::MusicPlace music_place(const Game& game) {
    const auto& s = game.session;
    if (game.state != GameState::Playing || !s || s->backdrop || !s->run) return scenario::MusicPlace::Menu;
    return s->run->phase == game::race::Phase::Finished ? scenario::MusicPlace::FinishMenu
                                                        : scenario::MusicPlace::Racing;
}

// A held music block under a scenario: what it played, and how the drive shaped it.
void note_music_block(Game& game, float dt, float peak, const client::audio::MusicReaction& shape) {
    scenario::MusicStep step{.dt = dt,
                             .now = game.now,
                             .peak = peak,
                             .main_menu = game.state == GameState::MainMenu,
                             .place = music_place(game),
                             .song = std::nullopt,
                             .reaction = shape,
                             .airborne = game.frame_records.music_cues.airborne,
                             .air_time = game.frame_records.music_cues.air_time,
                             .height = game.frame_records.music_cues.height};
    const std::uint64_t id = game.sound.own_music->second.current_id();
    if (const auto song = audio::music::song_played(game.sound.music, id))
        step.song = scenario::MusicStep::Song{song->title, id, song->menu_song};
    scenario::note_music(game.scenario->facts.music, game.scenario->facts.voice, step);
}

// The HUD's record of the line heard now.
void show_saying(Game& game) {
    const std::optional<audio::voice::Saying> saying = audio::voice::saying(voice_link(game));
    if (!saying) {
        game.hud_records.voice.reset();
        return;
    }
    game.hud_records.voice = client::hud::VoiceShown{saying->graphic, saying->chunk, saying->words};
}

const client::audio::AudioOutput* output_of(const Game& game) {
    return game.sound.audio_output ? &*game.sound.audio_output : nullptr;
}

}  // namespace

audio::ambience::Listener listener_of(const Game& game) {
    const auto& chase = game.cameras.chase_camera;
    return {{chase.eye.x, chase.eye.y, chase.eye.z}, {chase.heading.x, chase.heading.y, chase.heading.z}};
}

audio::ambience::TrackScene track_scene(const Game& game, const kelvane_impl::scene::SceneContainer& scenes) {
    const auto& session = game.session;
    if (!session || !session->map_nodes || !game.scene) return {};
    const client::life::Swarms* swarms = session->map_extras ? session->map_extras->swarms.get() : nullptr;
    return {.scene = client::life::scene_sounds(*session->map_nodes, swarms, &scenes[*game.scene].graph),
            .track = session->track.get(),
            .run = session->run ? &*session->run : nullptr};
}

void hear_ambience(Game& game, const kelvane_impl::scene::SceneContainer& scenes, float dt) {
    namespace ambience = audio::ambience;
    auto& amb = game.sound.ambience;
    const ambience::AmbienceLink* link = ambience::link(output_of(game), amb);
    if (link) link->release_spent();

    const ambience::Listener listener = listener_of(game);
    const ambience::Surroundings around = ambience::surroundings(track_scene(game, scenes), listener);
    const auto cues = ambience::hear(amb.state, around, listener, link, game.sound.sound_tune);
    // The stadium's nearness reaches the audio output with the step's other
    // levels; the held mix takes the same value.
    const HandOff hand_off = hand_off_of(game, mix_gains(gain_facts(game)));
    const float stadium = hand_off.stadium_nearness;
    if (game.sound.audio_output) {
        ambience::hand_cues(*game.sound.audio_output, cues);
        return;
    }

    const bool voice_busy = game.sound.voice.own && game.sound.voice.own->second.ducking();
    std::optional<ambience::AmbienceBlock> block;
    if (amb.own)
        block = ambience::hold_block(amb, cues, game.sound.sound_tune, hand_off.ambience_level, stadium,
                                     voice_busy, audio::held_frames(dt));
    if (game.scenario)
        scenario::note_ambience(game.scenario->facts.ambience,
                                {.dt = dt,
                                 .playing = game.state == GameState::Playing,
                                 .voice_busy = voice_busy,
                                 .in_stadium = stadium > 0.5f,
                                 .engine = {game.settings.master_volume, game.settings.engine_volume},
                                 .block = std::move(block)});
}

audio::music::ReactionFacts music_reaction_facts(const Game& game) {
    audio::music::ReactionFacts facts;
    facts.effects_on = game.settings.music_fx;
    facts.live_run = game.state == GameState::Playing && game.session && !game.session->backdrop;
    facts.menu_song = game.sound.music.menu_song_playing();
    facts.muffle = game.frame_records.music_cues.muffle;
    facts.kick = game.frame_records.music_cues.kick;
    facts.rise = game.frame_records.music_cues.countdown;
    facts.speed_kmh = game.frame_records.music_cues.speed;
    return facts;
}

void step_music(Game& game, float dt) {
    namespace music = audio::music;
    // This step's level, silent in the background when the player asked for that.
    const float level = mix_gains(gain_facts(game)).music;
    game.sound.music.update(level, music::link(output_of(game), game.sound.own_music));
    // Shaped after the update, so a song it just handed over (the menu's own
    // song, say) is shaped as what it is from its first block on.
    const client::audio::MusicReaction shape =
        music::reaction(music_reaction_facts(game), game.sound.sound_tune);
    if (game.sound.audio_output) {
        music::hand_off(*game.sound.audio_output, level, shape, game.sound.sound_tune);
        return;
    }
    if (!game.sound.own_music) return;
    const std::uint32_t n = audio::held_frames(dt);
    const float peak = music::hold_block(game.sound.own_music->second, n, shape, game.sound.sound_tune);
    game.sound.held_mixes.music = n;
    if (game.scenario) note_music_block(game, dt, peak, shape);
}

const audio::voice::VoiceLink* voice_link(const Game& game) {
    return audio::voice::link(output_of(game), game.sound.voice);
}

void greet(Game& game) {
    const audio::voice::VoiceLink* link = voice_link(game);
    if (game.state != GameState::MainMenu || !game.sound.voice.greeting_pending || !link) return;
    const bool song = game.sound.music.menu_song_playing();
    const bool music_on = game.settings.master_volume * game.settings.music_volume > 0.0f;
    const audio::voice::GreetFacts facts{
        .now = game.now,
        .song = song,
        .song_expected = !song && music_on && game.sound.music.playlist().menu.has_value(),
        .signed_out = std::holds_alternative<::client::menu::seam::SignedOut>(game.menus.account_status),
        .signed_in = std::holds_alternative<::client::menu::seam::SignedIn>(game.menus.account_status)};
    const std::optional<audio::voice::Greeting> said = audio::voice::greet(game.sound.voice, *link, facts);
    if (!said) return;
    game.sound.voice.greeting_pending = false;
    if (game.scenario) {
        scenario::VoiceFacts& noted = game.scenario->facts.voice;
        noted.greeting = {said->line, static_cast<float>(game.now)};
        if (said->into_song) noted.greeting_into_song = static_cast<float>(*said->into_song);
    }
}

void announce(Game& game, float dt) {
    const audio::voice::VoiceLink* link = voice_link(game);
    std::optional<VoiceChannel> channel;
    if (link)
        channel = VoiceChannel{.send = [link](audio::voice::Order order) { link->send(std::move(order)); },
                               .busy = link->saying().has_value()};
    const VoiceChannel* through = channel ? &*channel : nullptr;
    if (game.session) {
        const double rate = static_cast<double>(game.config.clock_rate.value_or(1));
        hold_countdown(*game.session, game.now, rate, through, game.sound.voice.held);
        say_countdown(*game.session, game.now, rate, through);
        room_cues({.session = &*game.session,
                   .playing = game.state == GameState::Playing,
                   .now = game.now,
                   .now_ms = game::race::clock::current().now_ms(),
                   .clock_rate = rate},
                  game.sound.voice.announcer, game.sound.voice.held, through);
    }
    step_voice(game, dt);
}

void step_voice(Game& game, float dt) {
    // Silent in the background when the player asked for that.
    const float gain = mix_gains(gain_facts(game)).voice;
    if (game.sound.audio_output) audio::voice::hand_level(*game.sound.audio_output, gain);
    if (!game.sound.audio_output && game.sound.voice.own) {
        const audio::voice::HeldVoice held = audio::voice::step_own_mix(
            game.sound.voice, gain, game.sound.sound_tune, audio::held_frames(dt), game.now);
        game.sound.held_mixes.voice = held.frames;
        if (game.scenario)
            for (const auto& [line, at] : held.started)
                game.scenario->facts.voice.heard.emplace_back(line, static_cast<float>(at));
    }
    show_saying(game);
}

void voice_run_started(Game& game) {
    audio::voice::say(voice_link(game), {});
}

void voice_green_light(Game& game) {
    audio::voice::say(voice_link(game), {audio::voice::Line::Go});
    if (game.scenario) game.scenario->facts.voice.went(static_cast<float>(game.now));
}

void voice_crossed_line(Game& game, const game::track::Track& track) {
    namespace announcer = audio::announcer;
    (void)track;
    session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    if (!run.finish_time) return;
    announcer::Announcer& a = game.sound.voice.announcer;
    if (s.room_state) a.finished_in_race = s.room_state->first.race;
    announcer::FinishFacts facts;
    facts.time = *run.finish_time;
    facts.medals = s.medals;
    facts.personal_best = !s.personal_best || *run.finish_time < *s.personal_best;
    facts.board_held = s.board_track.has_value();
    if (!game.hud_records.board.empty()) facts.board_best = game.hud_records.board.front().time;
    const game::wire::messages::Standings* standings =
        game.hud_records.standings ? &*game.hud_records.standings : nullptr;
    facts.race_mode = standings &&
                      standings->mode != static_cast<std::uint8_t>(game::race::modes::Mode::TimeAttack) &&
                      standings->mode != static_cast<std::uint8_t>(game::race::modes::Mode::Cup);
    std::vector<audio::voice::Line> lines =
        announcer::finish_lines(a, facts, standings, game.settings.player_name);
    if (game.scenario) game.scenario->facts.voice.finished(lines, static_cast<float>(game.now));
    audio::voice::say(voice_link(game), std::move(lines));
}

}  // namespace client::app
