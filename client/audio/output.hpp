#pragma once
// The client's one output stream on the default ALSA device, and the thread
// "audio" that runs the whole mix into it. The game starts it once (unless
// sound is switched off) and keeps the handle; when no device or no usable
// configuration can be had the client runs silent and `start` gives nothing.

#include <concepts>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "client/audio/mix.hpp"

namespace client::audio {

class AudioOutput {
public:
    // Opens "default" and starts the stream; nothing (after a warning ending
    // in "running silent") when the client must run without sound.
    static std::optional<AudioOutput> start();
    // The same on a named device, with the record the mix starts from.
    static std::optional<AudioOutput> start_on(const std::string& device, const AudioParams& initial);

    AudioOutput(AudioOutput&&) noexcept;
    AudioOutput& operator=(AudioOutput&&) noexcept;
    ~AudioOutput();  // stops the stream and the thread

    // The hand-over: `write` runs on the record the mix reads, under its
    // lock (a blocking wait, held for the call only); the audio thread only
    // ever tries the lock. The game reads and writes the record through
    // this and nothing else.
    template <std::invocable<AudioParams&> Write>
    void write_params(Write&& write) const {
        const std::shared_ptr<SharedParams>& shared = shared_params();
        const std::lock_guard lock(shared->mutex);
        std::forward<Write>(write)(shared->params);
    }

    // Where the menu, the frame sync and the bumpers send their sounds.
    const PieceLinks& piece_links() const;
    // The game's half of the music mix.
    const client::audio::music::MusicLink& music_link() const;
    // The game's half of the voice mix.
    const client::audio::voice::VoiceLink& voice_link() const;
    // The game's half of the ambience mix.
    const client::audio::ambience::AmbienceLink& ambience_link() const;

    float sample_rate() const;
    std::size_t channels() const;
    std::size_t period_frames() const;
    std::size_t buffer_frames() const;

    struct Stream;

private:
    explicit AudioOutput(std::unique_ptr<Stream> stream);
    const std::shared_ptr<SharedParams>& shared_params() const;
    std::unique_ptr<Stream> stream_;
};

}  // namespace client::audio
