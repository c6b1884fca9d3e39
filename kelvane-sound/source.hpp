#pragma once
// A sound source: one voice of a sound context. It refers to a sound buffer
// resource and holds its playback state, its position in the sound, its
// loudness, pitch, panning, spatial parameters and the name of the bus it is
// routed to. Nothing here mixes: the working-state fields are what a mixer
// keeps between blocks, reset and copied but read by nothing in this
// library.
//
// A streaming buffer serves one source at a time: taking it raises its use
// count from 0 to 1, letting it go (another buffer, none, or the source
// dropped) lowers it again.

#include <chrono>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-resource/untyped.hpp"
#include "kelvane-sound/buffer/buffer.hpp"
#include "kelvane-sound/dsp/biquad.hpp"
#include "kelvane-sound/error.hpp"
#include "kelvane-sound/status.hpp"

namespace kelvane_sound::source {

using SoundBufferResource = kelvane_resource::Resource<buffer::SoundBuffer>;

// A source's hold on its buffer. Dropping it, or writing another over it,
// lets a streaming buffer go (lowers its use count); a copy shares the
// buffer and leaves the count alone; a move hands the hold over.
class BufferHold {
public:
    BufferHold() = default;
    BufferHold(const BufferHold&) = default;
    BufferHold& operator=(const BufferHold& other);
    BufferHold(BufferHold&& other) noexcept : buffer(std::exchange(other.buffer, std::nullopt)) {}
    BufferHold& operator=(BufferHold&& other) noexcept;
    ~BufferHold() { release(); }

    // Lowers the use count of a loaded streaming buffer, under its lock; the
    // buffer stays assigned.
    void release();

    std::optional<kelvane_resource::Resource<buffer::SoundBuffer>> buffer;
};

class SoundSource {
public:

    // Takes a buffer (or none): both positions go to 0, the old buffer is let
    // go, and the new one must be loaded, last longer than nothing and, when
    // streaming, be free. Gives back the previous buffer. On an error the
    // source keeps its previous buffer (already let go) at position 0.
    std::expected<std::optional<SoundBufferResource>, SoundError> set_buffer(
        std::optional<SoundBufferResource> buffer);
    const std::optional<SoundBufferResource>& buffer() const { return buffer_.buffer; }

    // Moves to the time: at or past the end, to the last frame. A stream
    // seeks to the start of the block that holds the frame and reads it.
    void set_playback_time(std::chrono::nanoseconds time);
    // The playback position in time; 0 without a loaded buffer.
    std::chrono::nanoseconds playback_time() const;

    void play() { status_ = Status::Playing; }
    void pause() { status_ = Status::Paused; }
    // Stops at the start; a stream is rewound and reads its first block
    // again. The source is stopped even when the rewind fails.
    std::expected<void, SoundError> stop();
    Status status() const { return status_; }

    void set_panning(float panning);        // −1 … 1
    void set_pitch(double pitch);           // its absolute value
    void set_spatial_blend(float blend);    // 0 … 1
    void set_reverb_send(float send);       // 0 … 1
    void set_lowpass_cutoff_hz(float hz);   // below 0 and not-a-number: 0
    void set_gain(float gain) { gain_ = gain; }
    void set_looping(bool looping) { looping_ = looping; }
    void set_radius(float radius) { radius_ = radius; }
    void set_position(glm::vec3 position) { position_ = position; }
    void set_max_distance(float distance) { max_distance_ = distance; }
    void set_rolloff_factor(float factor) { rolloff_factor_ = factor; }
    void set_name(std::string name) { name_ = std::move(name); }
    void set_play_once(bool play_once) { play_once_ = play_once; }
    void set_bus(std::string bus) { bus_ = std::move(bus); }

    const std::string& name() const { return name_; }
    double buf_read_pos() const { return buf_read_pos_; }
    double playback_pos() const { return playback_pos_; }
    float panning() const { return panning_; }
    double pitch() const { return pitch_; }
    float gain() const { return gain_; }
    bool looping() const { return looping_; }
    float spatial_blend() const { return spatial_blend_; }
    double resampling_multiplier() const { return resampling_multiplier_; }
    const std::string& bus() const { return bus_; }
    bool play_once() const { return play_once_; }
    float radius() const { return radius_; }
    glm::vec3 position() const { return position_; }
    float max_distance() const { return max_distance_; }
    float rolloff_factor() const { return rolloff_factor_; }
    float reverb_send() const { return reverb_send_; }
    float lowpass_cutoff_hz() const { return lowpass_cutoff_hz_; }

    // Saving and loading. Loading stores the buffer as read, without
    // raising a streaming buffer's use count.
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    std::string debug() const;

    // Working state of a mixer (see the header comment).
    std::optional<float> last_left_gain;
    std::optional<float> last_right_gain;
    std::optional<float> last_aux_left_gain;
    std::optional<float> last_aux_right_gain;
    std::vector<std::pair<float, float>> frame_samples;
    std::pair<float, float> prev_buffer_sample{0.0f, 0.0f};
    dsp::Biquad lpf_l = dsp::Biquad::pass_through();
    dsp::Biquad lpf_r = dsp::Biquad::pass_through();
    float lpf_tuned_cutoff_hz = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> prev_left_samples;
    std::vector<float> prev_right_samples;
    glm::vec3 prev_sampling_vector{0.0f, 0.0f, 1.0f};
    std::optional<float> prev_distance_gain;

private:
    std::string name_;
    BufferHold buffer_;
    double buf_read_pos_ = 0;
    double playback_pos_ = 0;
    float panning_ = 0;
    double pitch_ = 1;
    float gain_ = 1;
    bool looping_ = false;
    float spatial_blend_ = 1;
    double resampling_multiplier_ = 1;
    Status status_ = Status::Stopped;
    std::string bus_ = "Master";
    bool play_once_ = false;
    float radius_ = 1;
    glm::vec3 position_{0.0f, 0.0f, 0.0f};
    float max_distance_ = std::numeric_limits<float>::max();
    float rolloff_factor_ = 1;
    float reverb_send_ = 1;
    float lowpass_cutoff_hz_ = std::numeric_limits<float>::infinity();
};

// Visits a buffer reference: region `name` with "IsSome" and, when set, the
// resource reference under "Data".
kelvane_core::visitor::VisitResult visit_buffer_reference(std::optional<SoundBufferResource>& buffer,
                                                          std::string_view name,
                                                          kelvane_core::visitor::Visitor& visitor);

}  // namespace kelvane_sound::source
