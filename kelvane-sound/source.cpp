#include "kelvane-sound/source.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_sound::source {

namespace kv = kelvane_core::visitor;
using buffer::SoundBuffer;

namespace {

// The loaded sound buffer behind a held header lock, or null.
SoundBuffer* loaded_buffer(kelvane_resource::ResourceHeader& header) {
    if (!header.state.is_ok()) return nullptr;
    return dynamic_cast<SoundBuffer*>(header.state.data());
}

float clamped(float value, float low, float high) {
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, low, high);
}

}  // namespace

BufferHold& BufferHold::operator=(const BufferHold& other) {
    if (this != &other) {
        release();
        buffer = other.buffer;
    }
    return *this;
}

BufferHold& BufferHold::operator=(BufferHold&& other) noexcept {
    if (this != &other) {
        release();
        buffer = std::exchange(other.buffer, std::nullopt);
    }
    return *this;
}

void BufferHold::release() {
    if (!buffer) return;
    auto guard = buffer->untyped.lock();
    if (auto* data = loaded_buffer(*guard)) {
        if (auto* streaming = data->streaming(); streaming != nullptr && streaming->use_count > 0) {
            --streaming->use_count;
        }
    }
}

std::expected<std::optional<SoundBufferResource>, SoundError> SoundSource::set_buffer(
    std::optional<SoundBufferResource> buffer) {
    buf_read_pos_ = 0;
    playback_pos_ = 0;
    buffer_.release();
    if (buffer) {
        auto guard = buffer->untyped.lock();
        auto* data = loaded_buffer(*guard);
        if (data == nullptr) return std::unexpected(SoundError::of(SoundError::Kind::BufferFailedToLoad));
        if (data->duration() == std::chrono::nanoseconds(0)) {
            return std::unexpected(SoundError::math_error("Zero duration buffer: " + data->debug()));
        }
        if (auto* streaming = data->streaming()) {
            if (streaming->use_count != 0) {
                return std::unexpected(SoundError::of(SoundError::Kind::StreamingBufferAlreadyInUse));
            }
            streaming->use_count = 1;
        }
        resampling_multiplier_ = static_cast<double>(data->sample_rate()) / 44'100.0;
    }
    return std::exchange(buffer_.buffer, std::move(buffer));
}

void SoundSource::set_playback_time(std::chrono::nanoseconds time) {
    if (!buffer_.buffer) return;
    auto guard = buffer_.buffer->untyped.lock();
    auto* data = loaded_buffer(*guard);
    if (data == nullptr) return;
    const std::size_t frames = data->channel_duration_in_samples();
    if (frames == 0) return;
    // At or past the end: the last frame.
    const std::uint64_t frame =
        std::min<std::uint64_t>(time_to_frames(time, data->sample_rate()), static_cast<std::uint64_t>(frames - 1));
    playback_pos_ = static_cast<double>(frame);
    auto* streaming = data->streaming();
    if (streaming == nullptr) {
        buf_read_pos_ = playback_pos_;
        return;
    }
    // A stream reads from the start of the block that holds the frame, so
    // the frame is where the source reads in that block.
    const std::uint64_t block_start = frame - frame % buffer::streaming_block_frames;
    if (streaming->streaming_source.decoder) {
        if (auto moved = streaming->streaming_source.decoder->seek_to_frame(block_start); !moved) {
            kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Warning,
                                            "error while setting decoder position");
        }
    }
    streaming->read_next_block();
    const std::size_t channels = std::max<std::size_t>(streaming->generic.channel_count, 1);
    const std::size_t block_frames = streaming->generic.samples.data.size() / channels;
    const std::uint64_t in_block = frame - block_start;
    // A short block (a damaged stream) holds fewer frames than asked.
    buf_read_pos_ = block_frames == 0 ? 0.0 : static_cast<double>(std::min<std::uint64_t>(in_block, block_frames - 1));
}

std::chrono::nanoseconds SoundSource::playback_time() const {
    if (!buffer_.buffer) return std::chrono::nanoseconds(0);
    auto guard = buffer_.buffer->untyped.lock();
    const auto* data = loaded_buffer(*guard);
    if (data == nullptr || data->sample_rate() == 0) return std::chrono::nanoseconds(0);
    const double seconds = playback_pos_ / static_cast<double>(data->sample_rate());
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

std::expected<void, SoundError> SoundSource::stop() {
    status_ = Status::Stopped;
    buf_read_pos_ = 0;
    playback_pos_ = 0;
    if (!buffer_.buffer) return {};
    auto guard = buffer_.buffer->untyped.lock();
    auto* data = loaded_buffer(*guard);
    if (data == nullptr) return {};
    auto* streaming = data->streaming();
    if (streaming == nullptr || !streaming->streaming_source.decoder) return {};
    auto rewound = streaming->streaming_source.decoder->seek_to_frame(0);
    streaming->read_next_block();
    return rewound;
}

void SoundSource::set_panning(float panning) {
    panning_ = clamped(panning, -1.0f, 1.0f);
}
void SoundSource::set_pitch(double pitch) {
    pitch_ = std::isnan(pitch) ? 0.0 : std::abs(pitch);
}
void SoundSource::set_spatial_blend(float blend) {
    spatial_blend_ = clamped(blend, 0.0f, 1.0f);
}
void SoundSource::set_reverb_send(float send) {
    reverb_send_ = clamped(send, 0.0f, 1.0f);
}
void SoundSource::set_lowpass_cutoff_hz(float hz) {
    lowpass_cutoff_hz_ = std::isnan(hz) || hz < 0.0f ? 0.0f : hz;
}

kv::VisitResult SoundSource::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name_, "Name", visitor); !r) return r;
    // A loaded buffer is stored as read: the use count is not raised, but
    // the buffer it replaces is let go.
    if (visitor.is_reading()) buffer_.release();
    if (auto r = visit_buffer_reference(buffer_.buffer, "Buffer", visitor); !r) return r;
    if (auto r = kv::visit(buf_read_pos_, "BufReadPos", visitor); !r) return r;
    if (auto r = kv::visit(playback_pos_, "PlaybackPos", visitor); !r) return r;
    if (auto r = kv::visit(panning_, "Panning", visitor); !r) return r;
    if (auto r = kv::visit(pitch_, "Pitch", visitor); !r) return r;
    if (auto r = kv::visit(gain_, "Gain", visitor); !r) return r;
    if (auto r = kv::visit(looping_, "Looping", visitor); !r) return r;
    if (auto r = kv::visit(spatial_blend_, "SpatialBlend", visitor); !r) return r;
    if (auto r = kv::visit(resampling_multiplier_, "ResamplingMultiplier", visitor); !r) return r;
    {
        auto status_region = visitor.enter_region("Status");
        if (!status_region) return kv::fail(std::move(status_region.error()));
        auto id = static_cast<std::uint32_t>(status_);
        if (auto r = kv::visit(id, "Id", visitor); !r) return r;
        if (id > 2) return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `Status`: `{}`", id)));
        status_ = static_cast<Status>(id);
    }
    // Saved before these three existed: the defaults stay.
    (void)kv::visit(bus_, "Bus", visitor);
    if (auto r = kv::visit(play_once_, "PlayOnce", visitor); !r) return r;
    if (auto r = kv::visit(radius_, "Radius", visitor); !r) return r;
    if (auto r = kv::visit(position_, "Position", visitor); !r) return r;
    if (auto r = kv::visit(max_distance_, "MaxDistance", visitor); !r) return r;
    if (auto r = kv::visit(rolloff_factor_, "RolloffFactor", visitor); !r) return r;
    (void)kv::visit(reverb_send_, "ReverbSend", visitor);
    (void)kv::visit(lowpass_cutoff_hz_, "LowpassCutoffHz", visitor);
    return {};
}

namespace {

std::string optional_text(const std::optional<float>& value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

}  // namespace

std::string SoundSource::debug() const {
    return fmt::format(
        "SoundSource {{ name: {}, buffer: {}, buf_read_pos: {}, playback_pos: {}, panning: {}, pitch: {}, gain: {}, "
        "looping: {}, spatial_blend: {}, resampling_multiplier: {}, status: {}, bus: {}, play_once: {}, "
        "last_left_gain: {}, last_right_gain: {}, last_aux_left_gain: {}, last_aux_right_gain: {}, "
        "frame_samples: [{} frames], prev_buffer_sample: ({}, {}), radius: {}, position: [{}, {}, {}], "
        "max_distance: {}, rolloff_factor: {}, reverb_send: {}, lowpass_cutoff_hz: {}, lpf_l: {}, lpf_r: {}, "
        "lpf_tuned_cutoff_hz: {}, prev_left_samples: [{} samples], prev_right_samples: [{} samples], "
        "prev_sampling_vector: [{}, {}, {}], prev_distance_gain: {} }}",
        kelvane_sound::quoted(name_), buffer_.buffer ? "Some(" + buffer_.buffer->debug() + ")" : std::string("None"), buf_read_pos_,
        playback_pos_, panning_, pitch_, gain_, looping_, spatial_blend_, resampling_multiplier_, name_of(status_),
        kelvane_sound::quoted(bus_), play_once_, optional_text(last_left_gain), optional_text(last_right_gain),
        optional_text(last_aux_left_gain), optional_text(last_aux_right_gain), frame_samples.size(),
        prev_buffer_sample.first, prev_buffer_sample.second, radius_, position_.x, position_.y, position_.z,
        max_distance_, rolloff_factor_, reverb_send_, lowpass_cutoff_hz_, dsp::debug_text(lpf_l),
        dsp::debug_text(lpf_r), lpf_tuned_cutoff_hz, prev_left_samples.size(), prev_right_samples.size(),
        prev_sampling_vector.x, prev_sampling_vector.y, prev_sampling_vector.z, optional_text(prev_distance_gain));
}

}  // namespace kelvane_sound::source

namespace kelvane_sound::source {

kelvane_core::visitor::VisitResult visit_buffer_reference(std::optional<SoundBufferResource>& buffer,
                                                          std::string_view name,
                                                          kelvane_core::visitor::Visitor& visitor) {
    return kelvane_core::visitor::visit(buffer, name, visitor);
}

}  // namespace kelvane_sound::source
