#pragma once
// The music's two halves. `MusicMix` plays on the thread that makes the
// sound (the audio output's, or the game's own when a scenario runs without
// a device): the switch between songs (the old one fades over 0.8 s), the
// player's level, ducking under voice lines, and the race reaction (a
// muffle low-pass, a resonant rise high-pass, a bass kick) with a beat
// detector whose value pumps the engine in time. `MusicLink` stays with the
// game's music manager: it sends songs and learns which one played to its end.
//
//   auto [link, mix] = MusicMix::make(48000.0f);
//   link.play(id, std::move(stream));            // game thread, never waits
//   mix.begin_block(frames, reaction, tune, level);  // audio thread
//   Stereo s = mix.frame();                      // once per frame
//
// A stream the mix lets go of (replaced, ended, dropped unplayed) goes back
// to the link, which frees it on the game's thread (`release_spent`), so
// the audio thread frees no song.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "client/audio/music/song_stream.hpp"
#include "client/audio/params.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::music {

using client::audio::MusicReaction;

// Song ids start at 1; 0 names none.
struct Song {
    std::uint64_t id = 0;
    std::unique_ptr<SongStream> stream;
};
// A song to play in place of the current one, or none: stop the music.
using SongMessage = std::optional<Song>;

namespace music_mix_detail {
// What both halves share: the last song played to its end and the streams
// waiting to be freed on the game's side.
struct Shared {
    std::atomic<std::uint64_t> finished{0};
    std::array<std::atomic<SongStream*>, 8> spent{};
    ~Shared();
};
}  // namespace music_mix_detail

class MusicLink {
public:
    // Never waits; a message to a mix that is gone is dropped.
    void play(std::uint64_t id, std::unique_ptr<SongStream> stream) const;
    void stop() const;
    // The id of the last song played to its end; 0 until one has.
    std::uint64_t finished() const;
    // Frees the streams the mix has let go of.
    void release_spent() const;

private:
    friend class MusicMix;
    MusicLink(kelvane_core::sync::Sender<SongMessage> sender,
              std::shared_ptr<music_mix_detail::Shared> shared);
    kelvane_core::sync::Sender<SongMessage> sender_;
    std::shared_ptr<music_mix_detail::Shared> shared_;
};

class MusicMix {
public:
    // `sink` takes the streams' warnings (the audio thread hands them on
    // without waiting); none writes them to the log.
    static std::pair<MusicLink, MusicMix> make(float rate, WarnSink sink = nullptr,
                                               void* sink_user = nullptr);

    MusicMix(MusicMix&&) noexcept = default;
    MusicMix& operator=(MusicMix&&) noexcept = default;
    ~MusicMix();

    void begin_block(std::uint32_t frames, const MusicReaction& reaction,
                     const client::audio::SoundTune& tune, float volume);
    Stereo frame();

    // Written by the caller before each frame: 1 while a voice line speaks.
    float duck = 0;
    // Read after each frame: how hard the bass kicks now, 0..1.
    float beat = 0;

    float rate() const { return rate_; }
    float smoothed_level() const { return level_; }
    float block_pump() const { return reaction_.pump; }
    // The id of the song playing, 0 for none.
    std::uint64_t current_id() const { return current_.id; }

private:
    struct Filter {
        float a1 = 0, a2 = 0, a3 = 0, k = 0;
        void set(float fc, float damping, float rate);
    };
    struct State {
        float s1 = 0, s2 = 0;
    };
    // One filter step: (low, band).
    static std::pair<float, float> run(const Filter& f, State& s, float x);

    MusicMix(kelvane_core::sync::Receiver<SongMessage> receiver,
             std::shared_ptr<music_mix_detail::Shared> shared, float rate, WarnSink sink, void* sink_user);
    void let_go(std::unique_ptr<SongStream> stream);
    float channel(float x, std::size_t c, float& bass_sum);

    kelvane_core::sync::Receiver<SongMessage> receiver_;
    std::shared_ptr<music_mix_detail::Shared> shared_;
    WarnSink sink_;
    void* sink_user_;
    Song current_;
    std::optional<SongMessage> pending_;
    std::vector<Stereo> block_;
    std::size_t read_ = 0;
    float rate_;
    client::audio::SoundTune tune_{};
    MusicReaction reaction_{};
    float muffle_ = 0, rise_ = 0, gain_ = 1.0f, kick_ = 0;
    Filter muffle_lp_, rise_hp1_, rise_hp2_, bass_lp_;
    // Per channel: the two muffle stages, the two rise stages, the bass.
    std::array<std::array<State, 5>, 2> states_{};
    std::uint32_t countdown_ = 0;
    float kick_boost_ = 0;
    float fast_ = 0, slow_ = 0;
    float fade_ = 1.0f, fade_step_;
    float target_ = 0, level_ = 0;
    float duck_smoothed_ = 0;
    float c25_, c4_, c2_, c80_, c500_, c30_, c20_, c300_;
};

}  // namespace client::audio::music
