#pragma once
// The decoder turns the encoded bytes of a data source into 32-bit float
// samples, interleaved frame by frame, one packet (one library read of at
// most 1,024 frames) at a time. Formats are told by content: Ogg Vorbis goes
// through libvorbisfile, which seeks sample-exactly (first logical stream
// only: a chained file's later streams may change the channel count);
// everything else libsndfile reads (WAV with PCM, float, ADPCM, µ-law or
// A-law data, FLAC, MP3), though the loader only offers WAV and Ogg files.
//
// Lengths are the frames the library says it holds, counted by reading when
// it does not know; no count read from a file ever sizes an allocation.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-sound/buffer/data_source.hpp"
#include "kelvane-sound/error.hpp"

namespace kelvane_sound {

// Frames in one packet: one read from the library.
inline constexpr std::size_t packet_frames = 1024;

// A time as frames at a rate, rounded to the nearest frame; negative times
// are frame 0.
std::uint64_t time_to_frames(std::chrono::nanoseconds time, std::uint64_t sample_rate);

// The decoding library behind a decoder (one per format family).
class DecodingFacility {
public:
    virtual ~DecodingFacility() = default;
    virtual std::size_t channel_count() const = 0;
    virtual std::size_t sample_rate() const = 0;
    // The frames the library says the stream holds, when it knows.
    virtual std::optional<std::uint64_t> stated_frames() = 0;
    // Appends at most `frames` frames to `out`; 0 at the end of the stream.
    virtual std::expected<std::size_t, std::string> read(std::vector<float>& out, std::size_t frames) = 0;
    virtual std::expected<void, std::string> seek(std::uint64_t frame) = 0;
};

class Decoder {
public:
    // Opens the stream, learns its channels, rate and length and decodes
    // the first packet; fails with `Io` (the source's position cannot be
    // read), `DecoderError` (no format recognised, a damaged header, a first
    // packet that does not decode or an empty stream) or `InvalidHeader` (no
    // sample rate).
    static std::expected<Decoder, SoundError> create(buffer::DataSource source);

    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    ~Decoder();

    // The interleaved samples of the next packet, or `DecoderError` when the
    // stream has ended or cannot be read further.
    std::expected<std::vector<float>, SoundError> samples();

    // Moves at most `count` samples to the end of `out`, decoding packets as
    // needed; stops early when the stream ends or fails (the error is
    // dropped: the sound ends there). Returns how many were moved.
    std::size_t take_samples(std::vector<float>& out, std::size_t count);

    // The next sample, or none at the end (a later call tries again).
    std::optional<float> next_sample();

    // Moves the stream to the frame (at most the length) and drops what was
    // left of the packet decoded before, so the next sample is that frame's.
    std::expected<void, SoundError> seek_to_frame(std::uint64_t frame);

    std::size_t channel_count() const { return channel_count_; }
    std::size_t sample_rate() const { return sample_rate_; }
    std::size_t channel_duration_in_samples() const { return channel_duration_in_samples_; }

    std::string debug() const;

private:
    Decoder() = default;

    std::unique_ptr<buffer::DataSource> source_;  // the facility reads it by address
    std::unique_ptr<DecodingFacility> facility_;
    std::vector<float> samples_;
    std::size_t cursor_ = 0;
    std::size_t channel_count_ = 0;
    std::size_t sample_rate_ = 0;
    std::size_t channel_duration_in_samples_ = 0;
};

}  // namespace kelvane_sound
