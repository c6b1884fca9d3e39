#include "client/audio/voice/game_voice.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "client/app/game.hpp"
#include "client/audio/voice_table/tables.hpp"
#include "common/log.hpp"
#include "game/race/mode.hpp"

namespace client::audio::voice {

namespace {

constexpr std::string_view VOICE_LOG = "velarkin_client::voice";

void send_say(velarkin_client::Game& game, std::vector<Line> lines) {
    if (const VoiceLink* l = link(game)) l->say(std::move(lines));
}

// The HUD's record of the line heard now.
void show(velarkin_client::Game& game) {
    const VoiceLink* l = link(game);
    const std::optional<Line> saying = l ? l->saying() : std::nullopt;
    if (!saying) {
        game.hud_records.voice.reset();
        return;
    }
    const voice_table::Tables& tables = voice_table::tables();
    game.hud_records.voice =
        client::hud::VoiceShown{static_cast<std::uint8_t>(tables.graphic(*saying)),
                                std::string(tables.chunk(*saying, l->progress())), tables.words_of(*saying)};
}

}  // namespace

// On the main menu the game greets the driver once: 1 s into the menu song,
// 10 s into a menu whose song has not come yet, or at once with the music
// off; a driver with no account state at all hears it 3 s in at the earliest.
void greet(velarkin_client::Game& game) {
    GameVoice& v = game.voice;
    if (game.state != velarkin_client::GameState::MainMenu || !game.greeting_pending || !link(game)) return;
    if (!v.menu_entered_at) v.menu_entered_at = game.now;
    const bool song = game.music.menu_song_playing();
    if (song && !v.menu_song_at) v.menu_song_at = game.now;
    const double t_menu = game.now - *v.menu_entered_at;
    const double t_song = v.menu_song_at ? game.now - *v.menu_song_at : 0.0;
    const bool music_on = game.settings.master_volume * game.settings.music_volume > 0.0f;
    const bool song_expected = !song && music_on && game.music.playlist().menu.has_value();
    const bool ready = song ? t_song >= 1.0 : song_expected ? t_menu >= 10.0 : true;
    const auto& account = game.account_status;
    const bool signed_out = std::holds_alternative<::client::menu::seam::SignedOut>(account);
    if (signed_out ? !(t_menu >= 3.0 && ready) : !ready) return;
    const bool signed_in = std::holds_alternative<::client::menu::seam::SignedIn>(account);
    const Line line = signed_in ? Line::WelcomeBack : Line::Velarkin;
    send_say(game, {line});
    game.greeting_pending = false;
    if (game.scenario) {
        client::scenario::VoiceFacts& facts = game.scenario->facts.voice;
        facts.greeting = {line, static_cast<float>(game.now)};
        if (v.menu_song_at) facts.greeting_into_song = static_cast<float>(t_song);
    }
    common::log::info(VOICE_LOG, "the announcer greets the driver: {}, {:.2} s after the menu's song started",
                      debug_name(line), t_song);
}

const VoiceLink* link(const velarkin_client::Game& game) {
    if (game.audio_output) return &game.audio_output->voice_link();
    if (game.voice.own) return &game.voice.own->first;
    return nullptr;
}

void step(velarkin_client::Game& game, float dt) {
    // Silent in the background when the player asked for that.
    const float gain = client::app::mix_gains(client::app::gain_facts(game)).voice;
    if (game.audio_output) {
        const auto& shared = game.audio_output->params();
        const std::lock_guard lock(shared->mutex);
        shared->params.voice_level = gain;
    }
    if (!game.audio_output && game.voice.own) {
        VoiceMix& mix = game.voice.own->second;
        mix.begin_block(gain, game.sound_tune.voice_crush_hz, game.sound_tune.voice_crush_bits);
        const std::uint32_t n = client::app::held_frames(dt);
        game.held_mixes.voice = n;
        std::optional<Line> before = mix.current();
        for (std::uint32_t i = 0; i < n; ++i) {
            (void)mix.frame();
            const std::optional<Line> now = mix.current();
            if (now && now != before) {
                game.voice.heard.emplace_back(*now, game.now + i / 48000.0);
                if (game.scenario)
                    game.scenario->facts.voice.heard.emplace_back(
                        *now, static_cast<float>(game.voice.heard.back().second));
                common::log::info(VOICE_LOG, "the announcer says {} at {:.2} s", debug_name(*now),
                                  game.voice.heard.back().second);
            }
            before = now;
        }
    }
    show(game);
}

void run_started(velarkin_client::Game& game) {
    send_say(game, {});
}

void green_light(velarkin_client::Game& game) {
    send_say(game, {Line::Go});
    if (game.scenario) game.scenario->facts.voice.went(static_cast<float>(game.now));
}

void crossed_line(velarkin_client::Game& game, const game::track::Track& track) {
    (void)track;
    velarkin_client::session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    if (!run.finish_time) return;
    announcer::Announcer& a = game.voice.announcer;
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
    std::vector<Line> lines = announcer::finish_lines(a, facts, standings, game.settings.player_name);
    if (game.scenario) game.scenario->facts.voice.finished(lines, static_cast<float>(game.now));
    send_say(game, std::move(lines));
}

}  // namespace client::audio::voice
