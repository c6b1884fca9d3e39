#pragma once
// What the game keeps of its sound between steps: the audio output that
// runs the whole mix on its own thread, the music, the announcer and the
// ambience (each with the mix the game steps itself when a scripted run has
// no device), the menu sounds' channel, the sound knobs, and what the last
// step handed to the mixes. Its hooks are the update step's sound duties in
// their order; what they read of the game above the audio folder comes in
// as `SoundFacts`, and what the HUD and a scenario are to be told comes back.
//
//   const auto music = sound.update(facts, dt);            // gains, music, ambience, hand-off
//   const auto greeting = sound.greet(facts);              // on the main menu
//   const auto countdown = sound.announce(facts, now_ms);  // the countdown and the room's cues
//   const auto held = sound.step_held_mixes(facts, dt);    // the voice and ambience mixes held

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/audio/ambience/game_ambience.hpp"
#include "client/audio/ambience/surroundings.hpp"
#include "client/audio/announcer/announcer.hpp"
#include "client/audio/announcer/announcer_lines.hpp"
#include "client/audio/blip.hpp"
#include "client/audio/mix_levels.hpp"
#include "client/audio/music/game_music.hpp"
#include "client/audio/music/music.hpp"
#include "client/audio/music/music_mix.hpp"
#include "client/audio/output.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "game/race/run_state.hpp"
#include "game/race/clock.hpp"
#include "game/wire/messages/room_state.hpp"

namespace client::audio {

// The frames each held mix ran in the last step; none for a mix the game
// does not hold.
struct HeldMixSteps {
    std::optional<std::uint32_t> music;
    std::optional<std::uint32_t> voice;
};

// What the step's sound reads of the game: the app state, the session's
// run and track, the camera, the drive as the music hears it, the player's
// volumes and the account. Gathered once before the sound's first duty;
// the pointers hold for the step.
struct SoundFacts {
    GainFacts gains;   // the player's volumes and the window
    double now = 0.0;  // s of the game's running time
    bool main_menu = false;
    bool playing = false;
    bool loading = false;
    bool session = false;                       // a session exists; none of the rest below without one
    bool backdrop = false;                      // it is the menu's backdrop
    const game::race::RunState* run = nullptr;  // the player's run
    const std::optional<ambience::StadiumOutline>* stadium = nullptr;  // the shown map's
    bool left_track = false;      // the track was left and the backdrop has not started since
    ambience::Listener listener;  // the camera as the last drawn frame left it
    ambience::TrackScene track;   // the running track as the ambience hears it
    // The music's effects on, and the drive's cues as the last ticks left them.
    bool music_fx = true;
    float muffle = 0.0f, kick = 0.0f, rise = 0.0f, speed_kmh = 0.0f;
    announcer::Countdown countdown;  // the session's start countdown
    // The room's last state and the shared clock's ms it came at; none solo.
    const std::pair<game::wire::messages::RoomState, game::race::GameMs>* room_state = nullptr;
    double clock_rate = 1.0;  // the countdown's clock against real time
    bool signed_out = false;  // the driver has no account state at all
    bool signed_in = false;
};

// A block of the game's own music mix: its loudest sample, its shape, and
// the song it plays (by the music's list of songs sent).
struct HeldMusic {
    float peak = 0.0f;
    MusicReaction shape;
    std::uint64_t song_id = 0;
    std::optional<music::SongPlayed> song;
};

// What the held ambience mix played this step and what it was played against.
struct HeldAmbience {
    bool voice_busy = false;                       // a voice line was heard as the block began
    bool in_stadium = false;                       // the camera stands within the walls
    std::optional<ambience::AmbienceBlock> block;  // none while the game holds no ambience mix
};

// The voice and ambience mixes' step, and the line heard now.
struct HeldStep {
    std::vector<std::pair<voice::Line, double>> started;  // lines the own voice mix started
    std::optional<HeldAmbience> ambience;                 // none with an audio output
    std::optional<voice::Saying> saying;                  // the line heard now, for the HUD
};

struct GameAudio {
    std::optional<AudioOutput> audio_output;
    music::Music music;
    // The music mix the game steps itself: a scenario run without a device.
    std::optional<std::pair<music::MusicLink, music::MusicMix>> own_music;
    voice::GameVoice voice;           // the announcer, its held lines and the own voice mix
    ambience::GameAmbience ambience;  // what is heard around the camera, and the own mix
    // The menu-sound channel of the audio output; none while the game is silent.
    std::optional<blip::Link> menu_sounds;
    SoundTune sound_tune;     // the sound knobs
    HeldMixSteps held_mixes;  // the frames the game's own mixes ran this step
    HandOff handed;           // what this step handed to the mixes

    // The step's gains, the music pump at the music's gain, the drive's
    // shape of the music, the ambience heard at the camera, then all of it
    // handed to the audio output under its lock; without one, the music
    // mix the game holds runs the step's frames (unheard, so songs still
    // end and follow each other) and the block comes back.
    std::optional<HeldMusic> update(const SoundFacts& facts, float dt);
    // The greeting on the main menu, once the menu song (or its absence)
    // and the account allow it; the greeting said.
    std::optional<voice::Greeting> greet(const SoundFacts& facts);
    // The countdown's hold and numbers, then the room's cues with the
    // waiting lines; the session's countdown as they left it (none without
    // a session). `now_ms` is the shared clock.
    std::optional<announcer::Countdown> announce(const SoundFacts& facts, std::uint64_t now_ms);
    // The voice mix and then the ambience mix the game holds run the
    // step's frames; and the line heard now.
    HeldStep step_held_mixes(const SoundFacts& facts, float dt);

    // A run starts: the voice hushes.
    void run_started();
    // Watching began: the player's car is heard no more.
    void hush_car();
    // The player's run leaves its countdown.
    void green_light();
    // The player's run crossed the line (`race`: the room's race it was
    // driven in); the lines said.
    std::vector<voice::Line> crossed_line(const announcer::FinishFacts& facts,
                                          std::optional<std::uint32_t> race,
                                          const game::wire::messages::Standings* standings,
                                          std::string_view player_name);

    // The sender the game's orders to the announcer go through; none
    // without any mix.
    const voice::VoiceLink* voice_link() const;
    const AudioOutput* output() const { return audio_output ? &*audio_output : nullptr; }
};

}  // namespace client::audio
