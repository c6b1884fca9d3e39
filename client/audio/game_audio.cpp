#include "client/audio/game_audio.hpp"

#include <cmath>

#include "client/audio/held_mix.hpp"

namespace client::audio {

namespace {

// The player's live run on a track, not the menu's backdrop: a session with
// a run while playing.
bool racing(const SoundFacts& f) {
    return f.playing && f.session && f.run && !f.backdrop;
}

HandOff hand_off_of(const SoundFacts& f, const MixGains& gains, const SoundTune& tune) {
    // Away from a race the ambience sits at its paused level.
    const float away = std::pow(10.0f, tune.ambience_pause_db / 20.0f);
    HandOff h;
    h.gains = gains;
    h.ambience_level = (racing(f) ? 1.0f : away) * gains.ambience;
    // The walls close the ambience in around a camera within the track's stadium.
    h.stadium_nearness = f.stadium ? ambience::stadium_nearness(f.listener.position, *f.stadium, tune) : 0.0f;
    // The car is heard while playing, and behind the menu while the
    // backdrop drives a run of its own.
    const bool backdrop_drives = f.main_menu && f.session && f.backdrop && f.run && !f.left_track;
    h.car_silent = !f.playing && !backdrop_drives;
    h.loading = f.loading;
    return h;
}

music::ReactionFacts reaction_facts(const SoundFacts& f, bool menu_song) {
    return {.effects_on = f.music_fx,
            .live_run = f.playing && f.session && !f.backdrop,
            .menu_song = menu_song,
            .muffle = f.muffle,
            .kick = f.kick,
            .rise = f.rise,
            .speed_kmh = f.speed_kmh};
}

}  // namespace

std::optional<HeldMusic> GameAudio::update(const SoundFacts& f, float dt) {
    // The music pump and the voice note what their held mixes run.
    held_mixes = {};
    const MixGains gains = mix_gains(f.gains);
    music.update(gains.music, music::link(output(), own_music));
    // Shaped after the pump, so a song it just handed over (the menu's own
    // song, say) is shaped as what it is from its first block on.
    const MusicReaction shape = music::reaction(reaction_facts(f, music.menu_song_playing()), sound_tune);

    const ambience::AmbienceLink* link = ambience::link(output(), ambience);
    if (link) link->release_spent();
    const ambience::Surroundings around = ambience::surroundings(f.track, f.listener);
    const std::array<SourceCue, 8> cues =
        ambience::hear(ambience.state, around, f.listener, link, sound_tune);

    handed = hand_off_of(f, gains, sound_tune);
    handed.music_shape = shape;
    handed.ambience = cues;
    if (audio_output) {
        audio_output->write_params([&](AudioParams& params) {
            write_hand_off(params, handed);
            params.tune = sound_tune;
        });
        return std::nullopt;
    }
    if (!own_music) return std::nullopt;
    const std::uint32_t n = held_frames(dt);
    HeldMusic held{.peak = music::hold_block(own_music->second, n, shape, sound_tune),
                   .shape = shape,
                   .song_id = own_music->second.current_id(),
                   .song = std::nullopt};
    held_mixes.music = n;
    held.song = music::song_played(music, held.song_id);
    return held;
}

std::optional<voice::Greeting> GameAudio::greet(const SoundFacts& f) {
    const voice::VoiceLink* link = voice_link();
    if (!f.main_menu || !voice.greeting_pending || !link) return std::nullopt;
    const bool song = music.menu_song_playing();
    const bool music_on = f.gains.master_volume * f.gains.music_volume > 0.0f;
    const voice::GreetFacts facts{.now = f.now,
                                  .song = song,
                                  .song_expected = !song && music_on && music.playlist().menu.has_value(),
                                  .signed_out = f.signed_out,
                                  .signed_in = f.signed_in};
    std::optional<voice::Greeting> said = voice::greet(voice, *link, facts);
    if (said) voice.greeting_pending = false;
    return said;
}

std::optional<announcer::Countdown> GameAudio::announce(const SoundFacts& f, std::uint64_t now_ms) {
    if (!f.session) return std::nullopt;
    const voice::VoiceLink* link = voice_link();
    std::optional<announcer::VoiceChannel> channel;
    if (link)
        channel =
            announcer::VoiceChannel{.send = [link](voice::Order order) { link->send(std::move(order)); },
                                    .busy = link->saying().has_value()};
    const announcer::VoiceChannel* through = channel ? &*channel : nullptr;
    announcer::Countdown countdown = f.countdown;
    announcer::hold_countdown(countdown, f.now, f.clock_rate, through, voice.held);
    announcer::say_countdown(countdown, f.run, f.now, f.clock_rate, through);
    announcer::room_cues({.countdown = &countdown,
                          .run = f.run,
                          .room_state = f.room_state,
                          .playing = f.playing,
                          .now = f.now,
                          .now_ms = now_ms,
                          .clock_rate = f.clock_rate},
                         voice.announcer, voice.held, through);
    return countdown;
}

HeldStep GameAudio::step_held_mixes(const SoundFacts& f, float dt) {
    HeldStep step;
    // The ambience ducks under a line heard as the step's frames begin.
    const bool voice_busy = voice.own && voice.own->second.ducking();
    if (!audio_output && voice.own) {
        voice::HeldVoice held =
            voice::step_own_mix(voice, mix_gains(f.gains).voice, sound_tune, held_frames(dt), f.now);
        held_mixes.voice = held.frames;
        step.started = std::move(held.started);
    }
    if (!audio_output) {
        HeldAmbience& heard = step.ambience.emplace();
        heard.voice_busy = voice_busy;
        heard.in_stadium = handed.stadium_nearness > 0.5f;
        if (ambience.own)
            heard.block = ambience::hold_block(ambience, handed.ambience, sound_tune, handed.ambience_level,
                                               handed.stadium_nearness, voice_busy, held_frames(dt));
    }
    step.saying = voice::saying(voice_link());
    return step;
}

void GameAudio::run_started() {
    voice::say(voice_link(), {});
}

void GameAudio::hush_car() {
    if (!audio_output) return;
    audio_output->write_params([](AudioParams& params) {
        params.car_level = 0.0f;
        params.car_near = 0.0f;
    });
}

void GameAudio::green_light() {
    voice::say(voice_link(), {voice::Line::Go});
}

std::vector<voice::Line> GameAudio::crossed_line(const announcer::FinishFacts& facts,
                                                 std::optional<std::uint32_t> race,
                                                 const game::wire::messages::Standings* standings,
                                                 std::string_view player_name) {
    announcer::Announcer& a = voice.announcer;
    if (race) a.finished_in_race = *race;
    std::vector<voice::Line> lines = announcer::finish_lines(a, facts, standings, player_name);
    voice::say(voice_link(), lines);
    return lines;
}

const voice::VoiceLink* GameAudio::voice_link() const {
    return voice::link(output(), voice);
}

}  // namespace client::audio
