#include "client/audio/voice/voice_mix.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/audio/music/song_stream.hpp"
#include "client/audio/voice/recordings.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace client::audio::voice {

VoiceLink::VoiceLink(kelvane_core::sync::Sender<Order> sender, std::shared_ptr<voice_mix_detail::Cells> cells)
    : sender_(std::move(sender)), cells_(std::move(cells)) {}

void VoiceLink::say(std::vector<Line> lines) const {
    send(Order{Order::Kind::Say, std::move(lines)});
}

void VoiceLink::then(Line line) const {
    send(Order{Order::Kind::Then, {line}});
}

void VoiceLink::send(Order order) const {
    (void)sender_.send(std::move(order));
}

std::uint64_t VoiceLink::saying_cell() const {
    return cells_->saying.load(std::memory_order_relaxed);
}

std::uint32_t VoiceLink::progress_cell() const {
    return cells_->progress.load(std::memory_order_relaxed);
}

std::optional<Line> VoiceLink::saying() const {
    const std::uint64_t cell = saying_cell();
    if (cell == 0 || cell > LINE_COUNT) return std::nullopt;
    return static_cast<Line>(cell - 1);
}

float VoiceLink::progress() const {
    return static_cast<float>(progress_cell()) / 1000.0f;
}

common::Result<LineSamples> decode_lines(float rate,
                                         std::span<const std::span<const std::uint8_t>> recordings) {
    LineSamples out;
    constexpr std::size_t BLOCK = 512;
    std::vector<music::Stereo> block(BLOCK);
    for (std::size_t i = 0; i < std::min(recordings.size(), LINE_COUNT); ++i) {
        const std::string_view name = file(ALL[i]);
        auto stream = music::SongStream::open({recordings[i].begin(), recordings[i].end()});
        if (!stream)
            return common::fail(fmt::format("voice line data/voice/{}.ogg does not decode: {}", name,
                                            stream.error().message));
        stream->step = stream->rate / static_cast<double>(rate);
        std::vector<float>& samples = out[i];
        for (;;) {
            const bool more = stream->fill(block);
            for (const music::Stereo& frame : block) samples.push_back(frame.left);
            if (!more) break;
        }
        if (stream->damaged != 0)
            return common::fail(fmt::format("voice line data/voice/{}.ogg is damaged", name));
        while (!samples.empty() && samples.back() == 0.0f) samples.pop_back();
        if (samples.empty()) return common::fail(fmt::format("voice line data/voice/{}.ogg is silent", name));
        samples.shrink_to_fit();
    }
    return out;
}

std::pair<VoiceLink, VoiceMix> VoiceMix::make(float rate) {
    std::array<std::span<const std::uint8_t>, LINE_COUNT> recordings;
    for (Line line : ALL) recordings[index(line)] = recording(line);
    auto samples = decode_lines(rate, recordings);
    if (!samples) common::panic(samples.error().message);
    return with_samples(rate, std::move(*samples));
}

std::pair<VoiceLink, VoiceMix> VoiceMix::with_samples(float rate, LineSamples samples) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<Order>();
    auto cells = std::make_shared<voice_mix_detail::Cells>();
    return {VoiceLink(std::move(tx), cells), VoiceMix(std::move(rx), cells, rate, std::move(samples))};
}

VoiceMix::VoiceMix(kelvane_core::sync::Receiver<Order> receiver,
                   std::shared_ptr<voice_mix_detail::Cells> cells, float rate, LineSamples samples)
    : receiver_(std::move(receiver)),
      cells_(std::move(cells)),
      samples_(std::move(samples)),
      gap_(common::saturating_cast<std::uint64_t>(0.12 * static_cast<double>(rate))),
      fade_step_(1.0f / (0.01f * rate)),
      smoothing_(1.0f - std::exp(-1.0f / (0.03f * rate))),
      rate_(rate),
      crush_rate_(rate) {}

void VoiceMix::begin_block(float gain, float crush_hz, float crush_bits) {
    if (!(rate_ >= 1.0f)) common::panic("a voice mix runs at 1 Hz or more");
    crush_rate_ = std::clamp(crush_hz, 1.0f, rate_);
    levels_ = std::exp2(std::clamp(crush_bits, 1.0f, 16.0f) - 1.0f);
    target_gain_ = gain;
    while (auto order = receiver_.try_recv()) {
        // Said while the voice is muted: lost, not kept for later.
        if (!(gain > 0.0f)) continue;
        if (order->kind == Order::Kind::Then) {
            for (Line line : order->lines) queue_.push(line);
        } else {
            queue_.clear();
            for (Line line : order->lines) queue_.push(line);
            gap_left_ = 0;
            if (current_) fading_ = true;
        }
    }
}

void VoiceMix::end_line() {
    current_.reset();
    position_ = 0;
    cells_->saying.store(0, std::memory_order_relaxed);
    fading_ = false;
    fade_ = 1.0f;
}

float VoiceMix::frame() {
    gain_ += (target_gain_ - gain_) * smoothing_;
    if (fading_) {
        fade_ -= fade_step_;
        // No gap follows a line cut short.
        if (fade_ <= 0.0f) end_line();
    }
    if (!current_) {
        if (gap_left_ > 0) {
            --gap_left_;
            return 0.0f;
        }
        if (queue_.size == 0) return 0.0f;
        current_ = queue_.pop();
        position_ = 0;
        cells_->saying.store(index(*current_) + 1, std::memory_order_relaxed);
    }
    const std::vector<float>& line = samples_[index(*current_)];
    float sample = 0.0f;
    if (position_ < line.size()) sample = line[position_];
    ++position_;
    const std::uint64_t length = std::max<std::uint64_t>(line.size(), 1);
    cells_->progress.store(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(position_, length) * 1000 / length),
        std::memory_order_relaxed);
    if (position_ >= line.size()) {
        // The last sample still plays; then 0.12 s before the next line.
        end_line();
        gap_left_ = gap_;
    }
    hold_phase_ += crush_rate_ / rate_;
    if (hold_phase_ >= 1.0f) {
        hold_phase_ -= 1.0f;
        held_ = std::round(sample * levels_) / levels_;
    }
    return held_ * gain_ * fade_;
}

}  // namespace client::audio::voice
