#include "client/audio/mix.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "common/log.hpp"

namespace client::audio {

namespace mix_detail {

// Each piece mix with the game's end of its channel kept aside.
template <class Pair>
auto mix_keeping(Pair pair, auto& link) {
    link.emplace(std::move(pair.first));
    return std::move(pair.second);
}

struct Built {
    std::optional<blip::Link> blips;
    std::optional<boom::Link> booms;
    std::optional<flipper::Link> flippers;
    std::optional<bumper::BumperLink> bumpers;
};

}  // namespace mix_detail

MixState::MixState(std::shared_ptr<SharedParams> shared, std::size_t channels, float sample_rate,
                   std::function<void(std::string)> log)
    : MixState(std::move(shared), channels, sample_rate, std::move(log),
               std::make_unique<mix_detail::Built>()) {}

MixState::MixState(std::shared_ptr<SharedParams> shared, std::size_t channels, float sample_rate,
                   std::function<void(std::string)> log, std::unique_ptr<mix_detail::Built> b)
    : synth_(sample_rate),
      shared_(std::move(shared)),
      channels_(std::max<std::size_t>(channels, 1)),
      sample_rate_(sample_rate),
      fade_step_(1.0f / (0.01f * sample_rate)),
      music_pair_(client::audio::music::MusicMix::make(sample_rate, &MixState::music_warning, this)),
      voice_pair_(client::audio::voice::VoiceMix::make(sample_rate)),
      ambience_pair_(client::audio::ambience::AmbienceMix::make(sample_rate)),
      blips_(mix_detail::mix_keeping(blip::make_mix(sample_rate), b->blips)),
      booms_(mix_detail::mix_keeping(boom::make_mix(sample_rate), b->booms)),
      flippers_(mix_detail::mix_keeping(flipper::make_mix(sample_rate), b->flippers)),
      bumpers_(mix_detail::mix_keeping(bumper::make_mix(sample_rate), b->bumpers)),
      links_{std::move(*b->blips), std::move(*b->booms), std::move(*b->flippers), std::move(*b->bumpers)},
      log_(std::move(log)) {}

void MixState::music_warning(std::string_view line, void* user) {
    static_cast<MixState*>(user)->log_(std::string(line));
}

void MixState::block(std::span<float> out) {
    std::unique_lock lock(shared_->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        params_ = shared_->params;
        shared_->params.clear_events();
        lock.unlock();
        block_ = params_;
    } else {
        // The game holds the record: play on with the last one, its events
        // already heard.
        ++lock_misses_;
        block_ = params_;
        block_.clear_events();
    }

    const auto frames = static_cast<std::uint32_t>((out.size() + channels_ - 1) / channels_);
    frames_since_report_ += frames;
    if (frames_since_report_ >= static_cast<std::uint32_t>(30.0f * sample_rate_)) {
        if (common::log::enabled("velarkin_client::audio", common::log::Level::info))
            log_(fmt::format(
                "audio: {} blocks in 30 s, peak {:.3}, {} lock misses, rpm {:.0}, master {:.2}, muted {}, "
                "music {:.2}",
                blocks_since_report_, peak_, lock_misses_, block_.rpm, block_.master, block_.muted,
                block_.music_level));
        blocks_since_report_ = 0;
        peak_ = 0;
        lock_misses_ = 0;
        frames_since_report_ = 0;
    }
    synth_.begin_block(block_);
    music_pair_.second.begin_block(frames, block_.music_shape, block_.tune, block_.music_level);
    ambience_pair_.second.begin_block(block_.ambience_scene, block_.tune, block_.ambience_level,
                                      block_.ambience_share);
    voice_pair_.second.begin_block(block_.voice_level, block_.tune.voice_crush_hz,
                                   block_.tune.voice_crush_bits);
    blips_.begin_block(block_.tune, block_.master);
    booms_.begin_block(block_.tune, block_.master);
    flippers_.begin_block(block_.tune, block_.master);
    bumpers_.begin_block(block_.tune, block_.master);
    ++blocks_since_report_;
    if (!first_block_logged_) {
        first_block_logged_ = true;
        log_(fmt::format("audio: first block, {} frames", out.size() / channels_));
    }
    for (std::size_t at = 0; at < out.size(); at += channels_)
        frame(out.subspan(at, std::min(channels_, out.size() - at)));
}

void MixState::frame(std::span<float> chunk) {
    if (block_.muted)
        fade_ = std::max(fade_ - fade_step_, 0.0f);
    else
        fade_ = std::min(fade_ + fade_step_, 1.0f);
    auto& voice_mix = voice_pair_.second;
    auto& music_mix = music_pair_.second;
    // The music and the ambience duck while a line is heard.
    auto& ambience_mix = ambience_pair_.second;
    music_mix.duck = voice_mix.ducking() ? 1.0f : 0.0f;
    ambience_mix.duck = music_mix.duck;
    const float voice = voice_mix.frame();
    const float blip = blips_.frame();
    const auto music = music_mix.frame();
    const auto ambience = ambience_mix.frame();
    const auto bumper = bumpers_.frame();
    const auto boom = booms_.frame();
    const auto flipper = flippers_.frame();
    float car = synth_.sample() * block_.master * fade_;
    // The engine pumps in time with the music's kick.
    const float kick = music_mix.beat * music_mix.block_pump() * std::min(music_mix.smoothed_level(), 1.0f);
    if (kick > 0.0f) car *= std::pow(10.0f, kick * block_.tune.music_pump_db / 20.0f);
    const float center = voice + blip + car;
    const float left = music.left + ambience.left + bumper.left + boom.left + flipper.left;
    const float right = music.right + ambience.right + bumper.right + boom.right + flipper.right;
    const float down = (left + right) / 2.0f + center;
    float loudest = 0;
    for (std::size_t c = 0; c < chunk.size(); ++c) {
        float x = down;
        if (chunk.size() > 1 && c == 0) x = left + center;
        if (chunk.size() > 1 && c == 1) x = right + center;
        const float y = synth::limit(x);
        chunk[c] = y;
        if (std::fabs(y) > loudest) loudest = std::fabs(y);
    }
    if (loudest > peak_) peak_ = loudest;
}

}  // namespace client::audio
