#include "client/audio/music/game_music.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "client/app/game.hpp"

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

void step_music(velarkin_client::Game& game, float dt) {
    // This step's level, silent in the background when the player asked for that.
    const float level = client::app::mix_gains(client::app::gain_facts(game)).music;
    const ::audio::MusicReaction shape = reaction(reaction_facts(game), game.sound_tune);
    const MusicLink* link = nullptr;
    if (game.audio_output) {
        const auto& shared = game.audio_output->params();
        {
            const std::lock_guard lock(shared->mutex);
            shared->params.music_level = level;
            shared->params.music_shape = shape;
            shared->params.tune = game.sound_tune;
        }
        link = &game.audio_output->music_link();
    } else if (game.own_music) {
        link = &game.own_music->first;
    }
    game.music.update(level, link);
    if (game.audio_output || !game.own_music) return;
    MusicMix& mix = game.own_music->second;
    const std::uint32_t n = client::app::held_frames(dt);
    mix.begin_block(n, shape, game.sound_tune, 1.0f);
    for (std::uint32_t i = 0; i < n; ++i) (void)mix.frame();
    game.held_mixes.music = n;
}

}  // namespace client::audio::music
