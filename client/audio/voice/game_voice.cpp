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

// On the main menu, once the menu song has been heard for 1 s (or 3 s into
// a menu without music), the game greets the driver: welcome back when signed in.
void greet(velarkin_client::Game& game) {
    GameVoice& v = game.voice;
    if (game.state != velarkin_client::GameState::MainMenu || !game.greeting_pending || !link(game)) return;
    const bool song = game.music.menu_song_playing();
    if (song && !v.menu_song_at) v.menu_song_at = game.now;
    const bool music_on = game.settings.master_volume * game.settings.music_volume > 0.0f;
    const double into_song = v.menu_song_at ? game.now - *v.menu_song_at : 0.0;
    // Without a song the greeting waits 3 s, or 10 s for a song that may still come.
    const double waited = game.now;  // the game opened on the menu
    const bool ready = v.menu_song_at ? into_song >= 1.0 : waited >= (music_on ? 10.0 : 3.0);
    if (!ready) return;
    const bool signed_in = std::holds_alternative<::client::menu::seam::SignedIn>(game.account_status);
    const Line line = signed_in ? Line::WelcomeBack : Line::Velarkin;
    send_say(game, {line});
    game.greeting_pending = false;
    common::log::info(VOICE_LOG, "the announcer greets the driver: {}, {:.2} s after the menu's song started",
                      debug_name(line), into_song);
}

}  // namespace

const VoiceLink* link(const velarkin_client::Game& game) {
    if (game.audio_output) return &game.audio_output->voice_link();
    if (game.voice.own) return &game.voice.own->first;
    return nullptr;
}

void step(velarkin_client::Game& game, float dt) {
    const float gain = std::max(game.settings.master_volume * game.settings.voice_volume, 0.0f);
    if (game.audio_output) {
        const auto& shared = game.audio_output->params();
        const std::lock_guard lock(shared->mutex);
        shared->params.voice_level = gain;
    }
    greet(game);
    if (!game.audio_output && game.voice.own) {
        VoiceMix& mix = game.voice.own->second;
        mix.begin_block(gain, game.sound_tune.voice_crush_hz, game.sound_tune.voice_crush_bits);
        const double frames = std::floor(48000.0 * static_cast<double>(dt));
        const auto n = frames > 0.0 ? static_cast<std::uint32_t>(std::min(frames, 4294967295.0)) : 0u;
        std::optional<Line> before = mix.current();
        for (std::uint32_t i = 0; i < n; ++i) {
            (void)mix.frame();
            const std::optional<Line> now = mix.current();
            if (now && now != before) {
                game.voice.heard.emplace_back(*now, game.now + i / 48000.0);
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
    send_say(game, std::move(lines));
}

}  // namespace client::audio::voice
