#pragma once
// The whole mix of the audio thread, block by block and frame by frame: the
// parameter hand-over (a try of the lock, never a wait), the car synthesizer
// and the mixes beside it, the car's mute fade, the channel mapping and the
// soft limiter. Owned by the audio thread; tests drive it directly.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "client/audio/ambience/mix.hpp"
#include "client/audio/blip.hpp"
#include "client/audio/boom.hpp"
#include "client/audio/bumper.hpp"
#include "client/audio/flipper.hpp"
#include "client/audio/music/music_mix.hpp"
#include "client/audio/params.hpp"
#include "client/audio/synth/synth.hpp"
#include "client/audio/voice/voice_mix.hpp"

namespace client::audio {

namespace mix_detail {
struct Built;
}

// The game's ends of the piece mixes' channels: sending never waits.
struct PieceLinks {
    blip::Link blips;
    boom::Link booms;
    flipper::Link flippers;
    bumper::BumperLink bumpers;
};

// The parameters the game and the audio thread share.
struct SharedParams {
    std::mutex mutex;
    AudioParams params;
};

class MixState {
public:
    // `log` takes the lines the mix reports; on the audio thread it must not
    // block.
    MixState(std::shared_ptr<SharedParams> shared, std::size_t channels, float sample_rate,
             std::function<void(std::string)> log);

    // Fills `out` (interleaved, `channels` samples a frame; a shorter last
    // chunk still gets its frame).
    void block(std::span<float> out);

    // Copies of the senders for the menu, the frame sync and the bumpers.
    const PieceLinks& links() const { return links_; }
    // The game's half of the music.
    const client::audio::music::MusicLink& music_link() const { return music_pair_.first; }
    const client::audio::music::MusicMix& music() const { return music_pair_.second; }
    // The game's half of the announcer's voice.
    const client::audio::voice::VoiceLink& voice_link() const { return voice_pair_.first; }
    const client::audio::voice::VoiceMix& voice() const { return voice_pair_.second; }
    // The game's half of the ambience.
    const client::audio::ambience::AmbienceLink& ambience_link() const { return ambience_pair_.first; }
    const client::audio::ambience::AmbienceMix& ambience() const { return ambience_pair_.second; }

    // The music mix hands its warnings to `log` with a pointer to this mix.
    MixState(const MixState&) = delete;
    MixState& operator=(const MixState&) = delete;

    std::uint32_t lock_misses() const { return lock_misses_; }
    float fade() const { return fade_; }
    float peak() const { return peak_; }
    // The record this block plays with.
    const AudioParams& last_block() const { return block_; }

private:
    MixState(std::shared_ptr<SharedParams> shared, std::size_t channels, float sample_rate,
             std::function<void(std::string)> log, std::unique_ptr<mix_detail::Built> links);
    void frame(std::span<float> chunk);
    static void music_warning(std::string_view line, void* user);

    synth::Synth synth_;
    AudioParams params_;
    AudioParams block_{};
    std::shared_ptr<SharedParams> shared_;
    std::size_t channels_;
    std::uint32_t lock_misses_ = 0;
    std::uint32_t frames_since_report_ = 0;
    float sample_rate_;
    std::uint32_t blocks_since_report_ = 0;
    float peak_ = 0;
    float fade_ = 1.0f;
    float fade_step_;
    bool first_block_logged_ = false;
    std::pair<client::audio::music::MusicLink, client::audio::music::MusicMix> music_pair_;
    std::pair<client::audio::voice::VoiceLink, client::audio::voice::VoiceMix> voice_pair_;
    std::pair<client::audio::ambience::AmbienceLink, client::audio::ambience::AmbienceMix> ambience_pair_;
    blip::BlipMix blips_;
    boom::BoomMix booms_;
    flipper::FlipperMix flippers_;
    bumper::BumperMix bumpers_;
    PieceLinks links_;
    std::function<void(std::string)> log_;
};

}  // namespace client::audio
