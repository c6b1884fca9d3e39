#include "client/app/mix_levels.hpp"

#include <cmath>
#include <mutex>

#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/audio/ambience/game_ambience.hpp"

namespace client::app {

MixGains mix_gains(const GainFacts& facts) {
    const bool silenced =
        !facts.scenario && facts.mute_in_background && !facts.focused && !facts.background_window;
    const float master = silenced ? 0.0f : facts.master_volume;
    return {std::max(master * facts.music_volume, 0.0f), std::max(master * facts.voice_volume, 0.0f),
            std::max(master * facts.ambience_volume, 0.0f)};
}

GainFacts gain_facts(const Game& game) {
    const auto& s = game.settings;
    return {.master_volume = s.master_volume,
            .music_volume = s.music_volume,
            .voice_volume = s.voice_volume,
            .ambience_volume = s.ambience_volume,
            .mute_in_background = s.mute_in_background,
            .focused = game.inputs.window.window_focused,
            .scenario = game.scenario.has_value(),
            .background_window = game.config.background_window};
}

HandOff hand_off_of(const Game& game, const MixGains& gains) {
    const auto& session = game.session;
    const bool racing = game.state == GameState::Playing && session && session->run && !session->backdrop;
    // Away from a race the ambience sits at its paused level.
    const float away = std::pow(10.0f, game.sound.sound_tune.ambience_pause_db / 20.0f);
    HandOff h;
    h.gains = gains;
    h.ambience_level = (racing ? 1.0f : away) * gains.ambience;
    // The walls close the ambience in around a camera within the track's stadium.
    const auto* stadium = session && session->map_nodes ? &session->map_nodes->stadium : nullptr;
    h.stadium_nearness = stadium ? client::audio::ambience::stadium_nearness(listener_of(game).position,
                                                                             *stadium, game.sound.sound_tune)
                                 : 0.0f;
    // The car is heard while playing, and behind the menu while the
    // backdrop drives a run of its own.
    const bool backdrop_drives = game.state == GameState::MainMenu && session && session->backdrop &&
                                 session->run && !game.frame_records.left_track;
    h.car_silent = game.state != GameState::Playing && !backdrop_drives;
    h.loading = game.state == GameState::Loading;
    return h;
}

void write_hand_off(client::audio::AudioParams& p, const HandOff& h) {
    if (h.loading) {
        // Nothing of the last track's car may sound over the loading screen.
        p.rpm = p.effective_throttle = p.throttle_input = p.squeal = p.scrape = p.slip_speed = p.speed = 0.0f;
        p.impact = p.landing = p.landing_sing = p.knock = 0.0f;
        p.remote_rpm = {};
        p.remote_near = {};
        p.rumble = p.wash = p.ski_hiss = p.ski_edge = p.ski_grind = p.mud = 0.0f;
        for (client::audio::SourceCue& slot : p.ambience_scene) slot = client::audio::SourceCue{};
        p.idle_rpm = 2300.0f;
        p.limiter_rpm = 20000.0f;
        p.limiter_active = false;
        p.finished = false;
        p.airborne = false;
        p.clutch_locked = true;
    }
    p.muted = h.car_silent;
    p.music_level = h.gains.music;
    p.voice_level = h.gains.voice;
    p.ambience_level = h.ambience_level;
    p.ambience_share = h.stadium_nearness;
}

void mix_and_hand_off(Game& game, float) {
    // The music pump and the announcer note what their held mixes run.
    game.sound.held_mixes = {};
    if (!game.sound.audio_output) return;
    const HandOff h = hand_off_of(game, mix_gains(gain_facts(game)));
    const auto& shared = game.sound.audio_output->params();
    const std::lock_guard lock(shared->mutex);
    write_hand_off(shared->params, h);
}

}  // namespace client::app
