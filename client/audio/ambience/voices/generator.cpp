// The factory of the ambience voices, the swell that turns a continuous kind
// into events, the calibrations of synthesized and recorded rows, the stereo
// band and the player of recordings.

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "client/audio/ambience/voices.hpp"
#include "common/panic.hpp"

namespace client::audio::ambience {

namespace voices {

Setup common_setup(const VoiceParams& voice, std::uint64_t seed, float rate) {
    Setup s;
    s.voice = voice;
    s.rate = rate;
    s.a = stream_a(seed);
    s.b = stream_b(seed);
    s.band = Band::of(voice.low_hz, voice.high_hz, rate);
    if (voice.low_hz > 0 && voice.high_hz > 0)
        s.centre = std::sqrt(voice.low_hz * voice.high_hz);
    else if (voice.low_hz > 0)
        s.centre = 2.0f * voice.low_hz;
    else if (voice.high_hz > 0)
        s.centre = 0.5f * voice.high_hz;
    else
        s.centre = 1000.0f;
    s.upper = voice.high_hz > 0 ? voice.high_hz : 2000.0f;
    s.gust = voice.sway_secs > 0 ? voice.sway_secs : 6.0f;
    return s;
}

namespace {

// A continuous voice played as events: silent until `start`, then a
// smoothstep rise over the first quarter of the length and a fall over the
// last 45 %.
class Swell final : public Gen {
public:
    Swell(std::unique_ptr<Gen> inner, float rate, float length)
        : inner_(std::move(inner)), rate_(rate), length_(length) {}
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        const float x = inner_->sample();
        const float attack = std::min(t / std::max(0.25f * length_, 0.0001f), 1.0f);
        const float release = std::clamp((length_ - t) / std::max(0.45f * length_, 0.0001f), 0.0f, 1.0f);
        return smoothstep(attack * release) * x;
    }
    void start() override {
        clock_.start();
        inner_->prime();
    }
    bool sounding() const override { return clock_.playing; }

private:
    std::unique_ptr<Gen> inner_;
    float rate_;
    float length_;
    EventClock clock_;
};

float rms_gain(double sum, std::uint64_t n, float level_db) {
    const float rms = std::max(
        static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::uint64_t>(n, 1)))), 0.000001f);
    return std::pow(10.0f, level_db / 20.0f) / rms;
}

// trunc(x) as a count; a negative or not-a-number product counts as 0.
std::uint64_t count_of(double x) {
    if (!(x > 0)) return 0;
    if (x >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

bool usable(float x) {
    return x > 0 && std::isfinite(x);
}

}  // namespace
}  // namespace voices

std::unique_ptr<Gen> generator(Synth kind, const VoiceParams& voice, std::uint64_t seed, bool events,
                               float rate) {
    auto setup = voices::common_setup(voice, seed, rate);
    if (tables::is_event(kind)) return voices::event_voice(kind, setup);
    auto gen = voices::noise_voice(kind, setup);
    if (!gen) gen = voices::tonal_voice(kind, setup);
    if (!gen) common::panic("every continuous ambience kind has a generator");
    if (!events) return gen;
    return std::make_unique<voices::Swell>(std::move(gen), rate, voice.length_secs);
}

float calibrate(Synth kind, const VoiceParams& voice, bool events, float rate) {
    auto gen = generator(kind, voice, 12648430, events, rate);
    double sum = 0;
    std::uint64_t n = 0;
    if (events) {
        gen->start();
        const std::uint64_t most = voices::count_of((static_cast<double>(voice.length_secs) + 4.0) * rate);
        while (gen->sounding() && n < most) {
            const double x = gen->sample();
            sum += x * x;
            ++n;
        }
    } else {
        gen->prime();
        float r = 0;
        if (voices::usable(voice.rate_hz)) r = voice.rate_hz;
        if (voices::usable(1.0f / voice.length_secs))
            r = r > 0 ? std::min(r, 1.0f / voice.length_secs) : 1.0f / voice.length_secs;
        float window = r > 0 ? std::clamp(3.0f / r, 2.0f, 30.0f) : 2.0f;
        if (voice.length_secs > 0 && voice.rate_hz > 0 && voice.length_secs * voice.rate_hz < 1.0f)
            window = voice.length_secs;
        n = voices::count_of(static_cast<double>(window) * rate);
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = gen->sample();
            sum += x * x;
        }
    }
    return voices::rms_gain(sum, n, voice.level_db);
}

StereoBand StereoBand::of(float low_hz, float high_hz, float rate) {
    return {voices::Band::of(low_hz, high_hz, rate), voices::Band::of(low_hz, high_hz, rate)};
}

Frame ClipPlayer::sample() {
    Frame out;
    const auto& frames = clip->frames;
    const double count = static_cast<double>(frames.size());
    Head* due = nullptr;
    for (Head* head : {&first, &second}) {
        if (!head->playing) continue;
        double gain = 1.0;
        if (fade > 0) {
            const double in = std::min((head->span - head->left) / fade, 1.0);
            const double outward = std::min(head->left / fade, 1.0);
            gain = std::sin(std::numbers::pi / 2.0 * std::min(in, outward));
        }
        const double at = std::floor(head->position);
        Frame a, b;
        const std::size_t i = at > 0 ? static_cast<std::size_t>(at) : 0;
        const double whole = at > 0 ? at : 0.0;
        if (whole < count) {
            a = frames[i];
            b = whole + 1 < count ? frames[i + 1] : a;
        }
        const auto part = static_cast<float>(head->position - whole);
        const Frame x{a.left + (b.left - a.left) * part, a.right + (b.right - a.right) * part};
        head->position += step;
        head->left -= step;
        if (!events && head->left <= fade && fade < head->left + step)
            due = head == &first ? &second : &first;
        head->playing = head->left > 0;
        out.left += static_cast<float>(x.left * gain);
        out.right += static_cast<float>(x.right * gain);
    }
    if (due) *due = {std::max(count - piece, 0.0) * rng.u(), piece, piece, true};
    return out;
}

ClipPlayer ClipPlayer::of(const std::shared_ptr<const Clip>& clip, const VoiceParams& voice, float rate,
                          float fade_secs) {
    const double frames = static_cast<double>(clip->frames.size());
    const double clip_rate = clip->rate;
    ClipPlayer player;
    player.piece = frames;
    if (voice.length_secs > 0) {
        const double wanted = static_cast<double>(voice.length_secs) * clip_rate;
        player.piece = std::isnan(wanted) ? frames : std::min(frames, wanted);
    }
    const double wanted_fade = static_cast<double>(fade_secs) * clip_rate;
    player.fade = std::isnan(wanted_fade) ? player.piece / 3.0 : std::min(player.piece / 3.0, wanted_fade);
    player.step = clip_rate / rate;
    player.clip = clip;
    return player;
}

void ClipPlayer::start_piece() {
    const double count = static_cast<double>(clip->frames.size());
    first = {std::max(count - piece, 0.0) * rng.u(), piece, piece, true};
}

float clip_gain(const std::shared_ptr<const Clip>& clip, const VoiceParams& voice, float rate,
                float fade_secs) {
    const double frames = static_cast<double>(clip->frames.size());
    const double clip_rate = clip->rate;
    ClipPlayer player = ClipPlayer::of(clip, voice, rate, fade_secs);
    player.rng = {0x03F721DFFE39B342ULL};
    player.first = {std::max(frames - player.piece, 0.0) * 0.052790820598602295, player.piece, player.piece,
                    true};
    auto band = StereoBand::of(voice.low_hz, voice.high_hz, rate);
    const std::uint64_t n = voices::count_of(static_cast<double>(rate) * std::min(frames / clip_rate, 20.0));
    double sum = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const Frame f = band.run(player.sample());
        sum += (static_cast<double>(f.left) * f.left + static_cast<double>(f.right) * f.right) / 2.0;
    }
    return voices::rms_gain(sum, n, voice.level_db);
}

}  // namespace client::audio::ambience
