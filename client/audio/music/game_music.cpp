#include "client/audio/music/game_music.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "client/app/game.hpp"
#include "client/scenario/audio_facts.hpp"

namespace client::audio::music {

::audio::MusicReaction reaction(const ReactionFacts& f, const ::audio::SoundTune& tune) {
    if (!f.effects_on) return {};
    if (f.live_run) {
        const float span = tune.music_speed_full_kmh - tune.music_speed_from_kmh;
        const float lift =
            span != 0.0f ? std::clamp((f.speed_kmh - tune.music_speed_from_kmh) / span, 0.0f, 1.0f) : 0.0f;
        return {f.muffle, lift * tune.music_speed_db, f.kick, f.rise, 1.0f};
    }
    if (f.menu_song) return {};
    return {tune.music_pause_muffle, tune.music_pause_dip_db, 0.0f, 0.0f, 0.0f};
}

ReactionFacts reaction_facts(const velarkin_client::Game& game) {
    ReactionFacts facts;
    facts.effects_on = game.settings.music_fx;
    facts.live_run =
        game.state == velarkin_client::GameState::Playing && game.session && !game.session->backdrop;
    facts.menu_song = game.music.menu_song_playing();
    facts.muffle = game.music_cues.muffle;
    facts.kick = game.music_cues.kick;
    facts.rise = game.music_cues.countdown;
    facts.speed_kmh = game.music_cues.speed;
    return facts;
}

namespace {

// Where the player is as the music hears it: racing the live run, over its
// finish, or on any other menu.
client::scenario::MusicPlace place_of(const velarkin_client::Game& game) {
    const auto& s = game.session;
    if (game.state != velarkin_client::GameState::Playing || !s || s->backdrop || !s->run)
        return client::scenario::MusicPlace::Menu;
    return s->run->phase == game::race::Phase::Finished ? client::scenario::MusicPlace::FinishMenu
                                                        : client::scenario::MusicPlace::Racing;
}

// A held block under a scenario: what it played, and how the drive shaped it.
void note_block(velarkin_client::Game& game, float dt, float peak, const ::audio::MusicReaction& shape) {
    client::scenario::MusicStep step{.dt = dt,
                                     .now = game.now,
                                     .peak = peak,
                                     .main_menu = game.state == velarkin_client::GameState::MainMenu,
                                     .place = place_of(game),
                                     .song = std::nullopt,
                                     .reaction = shape,
                                     .airborne = game.music_cues.airborne,
                                     .air_time = game.music_cues.air_time,
                                     .height = game.music_cues.height};
    const std::uint64_t id = game.own_music->second.current_id();
    if (const std::optional<Sent> sent = id != 0 ? game.music.sent(id) : std::nullopt) {
        const Playlist& playlist = game.music.playlist();
        const bool menu = sent->kind == SongKind::Menu;
        const SongInfo* info =
            menu ? (playlist.menu ? &*playlist.menu : nullptr)
                 : (sent->index < playlist.songs.size() ? &playlist.songs[sent->index] : nullptr);
        if (info) step.song = client::scenario::MusicStep::Song{info->title, id, menu};
    }
    client::scenario::note_music(game.scenario->facts.music, game.scenario->facts.voice, step);
}

}  // namespace

void step_music(velarkin_client::Game& game, float dt) {
    // This step's level, silent in the background when the player asked for that.
    const float level = client::app::mix_gains(client::app::gain_facts(game)).music;
    const MusicLink* link = nullptr;
    if (game.audio_output)
        link = &game.audio_output->music_link();
    else if (game.own_music)
        link = &game.own_music->first;
    game.music.update(level, link);
    // Shaped after the update, so a song it just handed over (the menu's own
    // song, say) is shaped as what it is from its first block on.
    const ::audio::MusicReaction shape = reaction(reaction_facts(game), game.sound_tune);
    if (game.audio_output) {
        const auto& shared = game.audio_output->params();
        const std::lock_guard lock(shared->mutex);
        shared->params.music_level = level;
        shared->params.music_shape = shape;
        shared->params.tune = game.sound_tune;
        return;
    }
    if (!game.own_music) return;
    MusicMix& mix = game.own_music->second;
    const std::uint32_t n = client::app::held_frames(dt);
    mix.begin_block(n, shape, game.sound_tune, 1.0f);
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Stereo s = mix.frame();
        // A not-a-number sample leaves the peak as it was.
        peak = std::max(peak, std::max(std::fabs(s.left), std::fabs(s.right)));
    }
    game.held_mixes.music = n;
    if (game.scenario) note_block(game, dt, peak, shape);
}

}  // namespace client::audio::music
