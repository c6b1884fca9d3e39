// The event kinds: siren, thunder, beeper, clank, bell, boom, hoot, cry,
// splash, horn and drip. Each is silent until `start`, then makes one sound
// of about the row's length; `sounding` tells the mix when it has died away.

#include <array>
#include <cmath>
#include <memory>
#include <span>

#include "client/audio/ambience/voices.hpp"

namespace client::audio::ambience::voices {
namespace {

// The parts every event kind shares: its clock, length, rate and parameters.
class EventVoice : public Gen {
public:
    explicit EventVoice(const Setup& s) : v_(s.voice), rate_(s.rate), length_(s.voice.length_secs) {}
    void start() override { clock_.start(); }
    bool sounding() const override { return clock_.playing; }

protected:
    VoiceParams v_;
    float rate_;
    float length_;
    EventClock clock_;
};

class SirenVoice final : public EventVoice {
public:
    explicit SirenVoice(Setup& s) : EventVoice(s), band_(s.band) {}
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        const float f = v_.low_hz + (v_.high_hz - v_.low_hz) * (0.5f - 0.5f * std::cos(tau * v_.rate_hz * t));
        phase_ = fraction(phase_ + f / rate_);
        const float theta = tau * phase_;
        const float tone =
            band_.run(std::sin(theta) + 0.3f * std::sin(3.0f * theta) + 0.12f * std::sin(5.0f * theta));
        return smoothstep(std::min(t, 1.0f) * std::clamp((length_ - t) / 1.5f, 0.0f, 1.0f)) * tone;
    }

private:
    Band band_;
    float phase_ = 0;
};

class ThunderVoice final : public EventVoice {
public:
    explicit ThunderVoice(Setup& s) : EventVoice(s), a_(s.a), b_(s.b), band_(s.band) {
        rumble_ = Stage::at(5.0f, root_two, rate_);
        crack_decay_ = decay_for(0.25f, rate_);
    }
    void start() override {
        clock_.start();
        crack_ = 1.0f;
    }
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        const float m = std::max(2.5f * rumble_.low(a_.w()) + 1.0f, 0.0f);
        const float brown = brown_.step(b_.w());
        const float rumble = m * 3.5f * brown * std::exp(-3.0f * t / length_);
        const float crack = 0.5f * crack_ * b_.w();
        crack_ *= crack_decay_;
        const float shape =
            smoothstep(std::min(t / 0.3f, 1.0f) * std::clamp((length_ - t) / 0.8f, 0.0f, 1.0f));
        return band_.run(rumble * shape + crack);
    }

private:
    Stream a_, b_;
    Band band_;
    Stage rumble_;
    Brown brown_;
    float crack_ = 0, crack_decay_ = 0;
};

class BeeperVoice final : public EventVoice {
public:
    explicit BeeperVoice(Setup& s) : EventVoice(s) {}
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        phase_ = fraction(phase_ + v_.pitch_hz / rate_);
        const float sine = std::sin(tau * phase_);
        const float wave = 0.4f * sine + 0.6f * (std::signbit(sine) ? -1.0f : 1.0f);
        const float c = fraction(t * v_.rate_hz);
        const float ramp = 0.005f * v_.rate_hz;
        float down = std::clamp((0.5f - c) / ramp, 0.0f, 1.0f);
        float up = std::min(c / ramp, 1.0f);
        if (std::isnan((0.5f - c) / ramp)) down = 1.0f;
        if (std::isnan(c / ramp)) up = 1.0f;
        return std::min(down, up) * wave;
    }

private:
    float phase_ = 0;
};

struct Partial {
    float ratio, amplitude, decay;
};
constexpr std::array<Partial, 4> clank_partials{
    {{1, 1, 1}, {2.76f, 0.6f, 0.6f}, {5.4f, 0.4f, 0.35f}, {8.93f, 0.25f, 0.2f}}};
constexpr std::array<Partial, 5> bell_partials{
    {{0.5f, 0.6f, 1}, {1, 1, 0.8f}, {1.19f, 0.5f, 0.6f}, {1.5f, 0.35f, 0.5f}, {2, 0.3f, 0.4f}}};

// clank and bell: struck partials that ring out after the event.
class StruckVoice final : public EventVoice {
public:
    StruckVoice(Setup& s, bool bell) : EventVoice(s), a_(s.a) {
        partials_ = bell ? std::span<const Partial>(bell_partials) : std::span<const Partial>(clank_partials);
        strikes_ = bell ? std::max(v_.rate_hz, 0.05f) : 1.0f;
        jitter_ = bell ? 0.05f : 0.0f;
        // A clank is struck once per event whatever the row's rate.
        rate_hz_ = bell ? v_.rate_hz : 0.0f;
    }
    void start() override {
        clock_.start();
        countdown_ = 1.0f / std::max(rate_hz_, 0.001f);
        strike();
    }
    float sample() override {
        if (clock_.playing) {
            const float t = clock_.tick(length_, rate_);
            if (rate_hz_ > 0 && t < 0.6f * length_) {
                countdown_ -= 1.0f / rate_;
                if (countdown_ <= 0) {
                    countdown_ += (1.0f + jitter_ * a_.w()) / strikes_;
                    strike();
                }
            }
        }
        return ring_.sample();
    }
    bool sounding() const override { return clock_.playing || ring_.above(0.001f); }

private:
    void strike() {
        const float ring = rate_hz_ > 0 ? std::min(length_, 2.0f / rate_hz_) : length_;
        for (const auto& p : partials_) {
            const float increment = (0.995f + 0.00999999f * a_.u()) * p.ratio * v_.pitch_hz / rate_;
            ring_.note(increment, 1.0f, decay_for(std::max(p.decay * ring, 0.0001f), rate_), p.amplitude);
        }
    }

    Stream a_;
    std::span<const Partial> partials_;
    RingBank ring_;
    float strikes_ = 1, jitter_ = 0, rate_hz_ = 0, countdown_ = 0;
};

// A sine whose pitch glides and whose level decays, struck by `start`.
struct Thump {
    float amplitude = 0, decay = 0, phase = 0, increment = 0, glide = 0;
    float sample() {
        if (amplitude < 0.00001f) return 0;
        const float x = amplitude * std::sin(tau * phase);
        amplitude *= decay;
        phase = fraction(phase + increment);
        increment *= glide;
        return x;
    }
};

class BoomVoice final : public EventVoice {
public:
    explicit BoomVoice(Setup& s) : EventVoice(s), b_(s.b), band_(s.band) {}
    void start() override {
        clock_.start();
        thump_ = {1.5f, decay_for(0.5f, rate_), 0.0f, 80.0f / rate_,
                  std::pow(0.4375f, 1.0f / (0.4f * rate_))};
    }
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        const float brown = brown_.step(b_.w());
        float body = smoothstep(std::min(t / 0.05f, 1.0f) * std::clamp(2.0f * (length_ - t), 0.0f, 1.0f)) *
                     std::exp(-4.0f * t / length_) * 3.5f * brown;
        body += thump_.sample();
        return band_.run(body);
    }

private:
    Stream b_;
    Band band_;
    Brown brown_;
    Thump thump_;
};

class HootVoice final : public EventVoice {
public:
    explicit HootVoice(Setup& s) : EventVoice(s) {}
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        const float half = 0.5f * length_;
        const bool first = t < half;
        const float f = first ? t : t - half;
        const float d = 0.3f * length_;
        if (f > d) return 0;
        const float pitch = (first ? v_.pitch_hz : 0.9f * v_.pitch_hz) * (1.0f - 0.05f * f / d);
        phase_ = fraction(phase_ + pitch / rate_);
        // Rounding may take the sine a hair below 0 at the hoot's end, where a
        // fractional power would not be a number.
        return std::pow(std::max(std::sin(pi * f / d), 0.0f), 0.7f) * std::sin(tau * phase_);
    }

private:
    float phase_ = 0;
};

class CryVoice final : public EventVoice {
public:
    explicit CryVoice(Setup& s) : EventVoice(s), b_(s.b) {}
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        const float x = t / length_;
        const float lo = std::max(v_.low_hz, 1.0f), hi = std::max(v_.high_hz, 1.0f);
        const float f = hi * std::pow(lo / hi, std::pow(x, 0.7f)) * (1.0f + 0.02f * std::sin(175.9292f * t));
        phase_ = fraction(phase_ + f / rate_);
        return std::pow(1.0f - x, 1.5f) * std::min(12.0f * x, 1.0f) *
               (std::sin(tau * phase_) + 0.1f * b_.w());
    }

private:
    Stream b_;
    float phase_ = 0;
};

class SplashVoice final : public EventVoice {
public:
    explicit SplashVoice(Setup& s) : EventVoice(s), a_(s.a), b_(s.b), band_(s.band) {
        droplet_decay_ = decay_for(0.03f, rate_);
    }
    float sample() override {
        if (!clock_.playing) return droplets_.sample();
        const float t = clock_.tick(length_, rate_);
        if (a_.u() < 40.0f / rate_) {
            const float increment = (800.0f + 2200.0f * a_.u()) / rate_;
            droplets_.note(increment, 1.0003f, droplet_decay_, 0.2f + 0.4f * a_.u());
        }
        const float n = band_.run(b_.w());
        const float x = t / length_;
        return droplets_.sample() + (1.0f - x) * (1.0f - x) * std::min(60.0f * x, 1.0f) * n;
    }
    bool sounding() const override { return clock_.playing || droplets_.above(0.0001f); }

private:
    Stream a_, b_;
    Band band_;
    RingBank droplets_;
    float droplet_decay_ = 0;
};

class HornVoice final : public EventVoice {
public:
    explicit HornVoice(Setup& s) : EventVoice(s), band_(s.band) {}
    float sample() override {
        if (!clock_.playing) return 0;
        const float t = clock_.tick(length_, rate_);
        low_ = fraction(low_ + v_.pitch_hz / rate_);
        high_ = fraction(high_ + 1.26f * v_.pitch_hz / rate_);
        const float x = band_.run((2.0f * low_ - 1.0f) + (2.0f * high_ - 1.0f));
        return smoothstep(std::min(t / 0.03f, 1.0f) * std::clamp((length_ - t) / 0.2f, 0.0f, 1.0f)) * x;
    }

private:
    Band band_;
    float low_ = 0, high_ = 0.3f;
};

class DripVoice final : public EventVoice {
public:
    explicit DripVoice(Setup& s) : EventVoice(s) {}
    void start() override {
        clock_.start();
        drop_ = {1.0f, decay_for(std::max(std::min(length_, 0.12f), 0.0001f), rate_), 0.0f,
                 v_.pitch_hz / rate_, std::pow(1.6f, 1.0f / (0.03f * rate_))};
    }
    float sample() override {
        if (clock_.playing) clock_.tick(length_, rate_);
        return drop_.sample();
    }

private:
    Thump drop_;
};

}  // namespace

std::unique_ptr<Gen> event_voice(Synth kind, Setup& s) {
    switch (kind) {
        case Synth::siren:
            return std::make_unique<SirenVoice>(s);
        case Synth::thunder:
            return std::make_unique<ThunderVoice>(s);
        case Synth::beeper:
            return std::make_unique<BeeperVoice>(s);
        case Synth::clank:
            return std::make_unique<StruckVoice>(s, false);
        case Synth::bell:
            return std::make_unique<StruckVoice>(s, true);
        case Synth::boom:
            return std::make_unique<BoomVoice>(s);
        case Synth::hoot:
            return std::make_unique<HootVoice>(s);
        case Synth::cry:
            return std::make_unique<CryVoice>(s);
        case Synth::splash:
            return std::make_unique<SplashVoice>(s);
        case Synth::horn:
            return std::make_unique<HornVoice>(s);
        case Synth::drip:
            return std::make_unique<DripVoice>(s);
        default:
            return nullptr;
    }
}

}  // namespace client::audio::ambience::voices
