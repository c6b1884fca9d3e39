#include "client/audio/music/music_mix.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace client::audio::music {

namespace music_mix_detail {

Shared::~Shared() {
    for (auto& slot : spent) delete slot.exchange(nullptr);
}

float smoothing(float tau_s, float rate) {
    return 1.0f - std::exp(-1.0f / (tau_s * rate));
}

float flushed(float v) {
    return std::fabs(v) < 1e-20f ? 0.0f : v;
}

}  // namespace music_mix_detail

MusicLink::MusicLink(kelvane_core::sync::Sender<SongMessage> sender,
                     std::shared_ptr<music_mix_detail::Shared> shared)
    : sender_(std::move(sender)), shared_(std::move(shared)) {}

void MusicLink::play(std::uint64_t id, std::unique_ptr<SongStream> stream) const {
    (void)sender_.send(SongMessage(Song{id, std::move(stream)}));
}
void MusicLink::stop() const {
    (void)sender_.send(SongMessage{});
}
std::uint64_t MusicLink::finished() const {
    return shared_->finished.load(std::memory_order_relaxed);
}
void MusicLink::release_spent() const {
    for (auto& slot : shared_->spent) delete slot.exchange(nullptr, std::memory_order_acquire);
}

std::pair<MusicLink, MusicMix> MusicMix::make(float rate, WarnSink sink, void* sink_user) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<SongMessage>();
    auto shared = std::make_shared<music_mix_detail::Shared>();
    return {MusicLink(std::move(tx), shared), MusicMix(std::move(rx), shared, rate, sink, sink_user)};
}

MusicMix::MusicMix(kelvane_core::sync::Receiver<SongMessage> receiver,
                   std::shared_ptr<music_mix_detail::Shared> shared, float rate, WarnSink sink,
                   void* sink_user)
    : receiver_(std::move(receiver)),
      shared_(std::move(shared)),
      sink_(sink),
      sink_user_(sink_user),
      rate_(rate),
      fade_step_(1.0f / (0.8f * rate)) {
    using music_mix_detail::smoothing;
    c25_ = smoothing(0.025f, rate), c4_ = smoothing(0.004f, rate), c2_ = smoothing(0.002f, rate);
    c80_ = smoothing(0.080f, rate), c500_ = smoothing(0.5f, rate), c30_ = smoothing(0.030f, rate);
    c20_ = smoothing(0.020f, rate), c300_ = smoothing(0.3f, rate);
    const float top = 0.45f * rate;
    const float root2 = std::numbers::sqrt2_v<float>;
    bass_lp_.set(std::min(110.0f, top), root2, rate);
    muffle_lp_.set(std::min(20000.0f, top), root2, rate);
    rise_hp1_.set(std::min(40.0f, top), root2, rate);
    rise_hp2_.set(std::min(40.0f, top), root2, rate);
    block_.reserve(SongStream::block_reserve);
}

MusicMix::~MusicMix() {
    // The mix ends with its thread; what it still holds goes back to the
    // game's side when that side is still there.
    if (!shared_) return;
    let_go(std::move(current_.stream));
    if (pending_ && *pending_) let_go(std::move((*pending_)->stream));
}

void MusicMix::Filter::set(float fc, float damping, float rate) {
    const float g = std::tan(std::numbers::pi_v<float> * fc / rate);
    k = damping;
    a1 = 1.0f / (1.0f + g * (g + damping));
    a2 = g * a1;
    a3 = g * a2;
}

std::pair<float, float> MusicMix::run(const Filter& f, State& s, float x) {
    const float w = x - s.s2;
    const float band = f.a1 * s.s1 + f.a2 * w;
    const float low = s.s2 + f.a2 * s.s1 + f.a3 * w;
    s.s1 = music_mix_detail::flushed(2.0f * band - s.s1);
    s.s2 = music_mix_detail::flushed(2.0f * low - s.s2);
    return {low, band};
}

void MusicMix::let_go(std::unique_ptr<SongStream> stream) {
    if (!stream) return;
    SongStream* raw = stream.release();
    for (auto& slot : shared_->spent) {
        SongStream* empty = nullptr;
        if (slot.compare_exchange_strong(empty, raw, std::memory_order_release)) return;
    }
    // The game has not come for the last eight: free it here rather than keep it.
    delete raw;
}

void MusicMix::begin_block(std::uint32_t frames, const MusicReaction& reaction,
                           const client::audio::SoundTune& tune, float volume) {
    tune_ = tune;
    while (auto message = receiver_.try_recv()) {
        if (pending_ && *pending_) let_go(std::move((*pending_)->stream));
        if (*message && (*message)->stream) {
            SongStream& s = *(*message)->stream;
            s.step = s.rate / static_cast<double>(rate_);
            s.set_warn_sink(sink_, sink_user_);
        }
        pending_ = std::move(message);
    }
    if (pending_ && (!current_.stream || fade_ <= 0.0f)) {
        let_go(std::move(current_.stream));
        current_ = {};
        if (*pending_) current_ = std::move(**pending_);
        pending_.reset();
        fade_ = 1.0f;
    }
    block_.assign(frames, Stereo{});
    read_ = 0;
    if (current_.stream && !current_.stream->fill(block_)) {
        shared_->finished.store(current_.id, std::memory_order_relaxed);
        let_go(std::move(current_.stream));
        current_ = {};
    }
    target_ = volume;
    reaction_ = reaction;
}

float MusicMix::channel(float x, std::size_t c, float& bass_sum) {
    auto& st = states_[c];
    const float muffle_weight = std::min(3.0f * muffle_, 1.0f);
    const float rise_weight = std::min(20.0f * rise_, 1.0f);
    const float m = run(muffle_lp_, st[1], run(muffle_lp_, st[0], x).first).first;
    const float y = x + (m - x) * muffle_weight;
    const auto high = [](const Filter& f, State& s, float in) {
        const auto [low, band] = run(f, s, in);
        return in - f.k * band - low;
    };
    const float h = high(rise_hp2_, st[3], high(rise_hp1_, st[2], y));
    const float z = y + (h - y) * rise_weight;
    const float b = run(bass_lp_, st[4], z).first;
    bass_sum += b;
    return (z + kick_boost_ * b * kick_) * gain_;
}

Stereo MusicMix::frame() {
    duck_smoothed_ += (duck - duck_smoothed_) * (duck > duck_smoothed_ ? c20_ : c300_);
    level_ += (target_ - level_) * c30_;
    if (pending_) fade_ = std::max(fade_ - fade_step_, 0.0f);
    Stereo in = read_ < block_.size() ? block_[read_] : Stereo{};
    ++read_;
    const float g = std::pow(10.0f, duck_smoothed_ * tune_.music_duck_db / 20.0f) * level_ * fade_;
    in.left *= g;
    in.right *= g;

    const auto& r = reaction_;
    muffle_ += (r.muffle - muffle_) * c25_;
    rise_ += (r.rise - rise_) * (r.rise < rise_ ? c4_ : c25_);
    gain_ += (std::pow(10.0f, r.level_db / 20.0f) - gain_) * c25_;
    kick_ += (r.kick - kick_) * c25_;

    if (countdown_ > 0) {
        --countdown_;
    } else {
        const float top = 0.45f * rate_;
        const auto limited = [top](float fc) { return std::isnan(fc) ? top : std::min(fc, top); };
        const float muffle_hz = limited(20000.0f * std::pow(tune_.music_muffled_hz / 20000.0f, muffle_));
        const float rise_hz = limited(40.0f * std::pow(tune_.music_rise_to_hz / 40.0f, rise_));
        const float root2 = std::numbers::sqrt2_v<float>;
        muffle_lp_.set(muffle_hz, root2, rate_);
        rise_hp1_.set(rise_hz, root2, rate_);
        rise_hp2_.set(rise_hz, 1.0f / tune_.music_rise_q, rate_);
        kick_boost_ = std::pow(10.0f, tune_.music_kick_db / 20.0f) - 1.0f;
        countdown_ = 15;
    }

    float bass_sum = 0;
    const Stereo out{channel(in.left, 0, bass_sum), channel(in.right, 1, bass_sum)};

    const float l = std::fabs(0.5f * bass_sum);
    fast_ += (l - fast_) * (l > fast_ ? c2_ : c80_);
    slow_ += (fast_ - slow_) * c500_;
    if (slow_ > 1e-4f) {
        const float x = std::clamp((fast_ / slow_ - 1.4f) / 1.1f, 0.0f, 1.0f);
        beat = x * x * (3.0f - 2.0f * x);
    } else {
        beat = 0;
    }
    return out;
}

}  // namespace client::audio::music
