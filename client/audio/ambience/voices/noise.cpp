// The continuous kinds made of shaped noise: wind, leaves, rain, surf, hiss,
// jet, burner, crackle and whoosh. Noise comes from stream B, timing from A.

#include <cmath>
#include <memory>

#include "client/audio/ambience/voices.hpp"

namespace client::audio::ambience::voices {
float wind_centre_hz(const VoiceParams& v, float gust) {
    const float lo = std::max(v.low_hz, 20.0f);
    const float hi = std::isnan(v.high_hz) ? 2.0f * lo : std::max(2.0f * lo, v.high_hz);
    return lo * std::pow(hi / lo, 0.6f * gust + 0.2f);
}

namespace {

class WindVoice final : public Gen {
public:
    explicit WindVoice(Setup& s) : v_(s.voice), rate_(s.rate), a_(s.a), b_(s.b) {
        if (v_.low_hz > 0) high_pass_ = Stage::at(0.5f * v_.low_hz, root_two, rate_);
        if (v_.high_hz > 0) low_pass_ = Stage::at(2.0f * v_.high_hz, root_two, rate_);
        centre_ = Stage::at(1000.0f, 0.71428573f, rate_);
        const float interval = std::max(s.gust, 0.05f);
        gusts_ = Wander::of(interval, interval / 2.0f, rate_, a_);
    }
    float sample() override {
        const float g = 0.5f * gusts_.step(a_, rate_) + 0.5f;
        if (count_++ % 32 == 0) centre_.tune(wind_centre_hz(v_, g), rate_);
        const float brown = brown_.step(b_.w());
        const float pink = pink_.step(b_.w());
        const float x = 2.1f * brown + 0.1f * pink;
        const float y = low_pass_.low(high_pass_.high(centre_.run(x).band));
        return (0.35f + 0.65f * g) * y;
    }

private:
    VoiceParams v_;
    float rate_;
    Stream a_, b_;
    Stage high_pass_, low_pass_, centre_;
    Wander gusts_;
    Brown brown_;
    Pink pink_;
    std::uint32_t count_ = 0;
};

class LeavesVoice final : public Gen {
public:
    explicit LeavesVoice(Setup& s) : rate_(s.rate), a_(s.a), b_(s.b), band_(s.band) {
        flutter_ = Stage::at(std::max(s.voice.rate_hz, 1.0f), root_two, rate_);
        const float interval = std::max(s.gust, 0.05f);
        gusts_ = Wander::of(interval, interval / 2.0f, rate_, a_);
    }
    float sample() override {
        const float g = 0.5f * gusts_.step(a_, rate_) + 0.5f;
        const float m = flutter_.low(b_.w());
        const float n = band_.run(b_.w());
        return ((6.0f * std::fabs(m)) * g + 0.15f) * n;
    }

private:
    float rate_;
    Stream a_, b_;
    Band band_;
    Stage flutter_;
    Wander gusts_;
};

class RainVoice final : public Gen {
public:
    explicit RainVoice(Setup& s) : rate_(s.rate), a_(s.a), b_(s.b), band_(s.band) {
        drop_rate_ = std::max(s.voice.rate_hz, 0.1f);
        countdown_ = a_.u() / drop_rate_;
    }
    float sample() override {
        countdown_ -= 1.0f / rate_;
        if (countdown_ <= 0) {
            countdown_ = -std::log(std::max(a_.u(), 0.000001f)) / drop_rate_;
            const float increment = (1500.0f + 3500.0f * a_.u()) / rate_;
            drops_.note(increment, 1.0f, decay_for(0.012f, rate_), 0.2f + 0.8f * a_.u());
        }
        const float n = band_.run(b_.w());
        return 0.5f * drops_.sample() + n;
    }

private:
    float rate_;
    Stream a_, b_;
    Band band_;
    RingBank drops_;
    float drop_rate_ = 0.1f, countdown_ = 0;
};

class SurfVoice final : public Gen {
public:
    explicit SurfVoice(Setup& s) : v_(s.voice), rate_(s.rate), a_(s.a), b_(s.b), band_(s.band) {
        wave_ = Stage::at(s.centre, root_two, rate_);
        x_ = a_.u();
        period_ = 1.0f / std::max(v_.rate_hz, 0.01f);
    }
    float sample() override {
        x_ += 1.0f / (period_ * rate_);
        if (x_ >= 1.0f) {
            x_ -= 1.0f;
            period_ = (0.7f + 0.6f * a_.u()) / std::max(v_.rate_hz, 0.01f);
        }
        const float w = x_ < 0.35f ? std::pow(0.5f - 0.5f * std::cos(pi * x_ / 0.35f), 1.5f)
                                   : std::exp(-4.0f * (x_ - 0.35f));
        if (count_++ % 32 == 0)
            wave_.tune((0.75f * w + 0.25f) * (v_.high_hz > 0 ? v_.high_hz : 4000.0f), rate_);
        const float pink = pink_.step(b_.w());
        const float in = 0.175f * pink + 0.3f * b_.w();
        const float y = wave_.low(band_.run(in));
        return (w + 0.08f) * y;
    }
    void prime() override { x_ = 0; }

private:
    VoiceParams v_;
    float rate_;
    Stream a_, b_;
    Band band_;
    Stage wave_;
    Pink pink_;
    float x_ = 0, period_ = 1;
    std::uint32_t count_ = 0;
};

class HissVoice final : public Gen {
public:
    explicit HissVoice(Setup& s) : b_(s.b), band_(s.band) {}
    float sample() override { return band_.run(b_.w()); }

private:
    Stream b_;
    Band band_;
};

class JetVoice final : public Gen {
public:
    explicit JetVoice(Setup& s) : b_(s.b), band_(s.band) {}
    float sample() override {
        const float brown = brown_.step(b_.w());
        const float pink = pink_.step(b_.w());
        return band_.run(2.1f * brown + 0.1f * pink);
    }

private:
    Stream b_;
    Band band_;
    Brown brown_;
    Pink pink_;
};

class BurnerVoice final : public Gen {
public:
    explicit BurnerVoice(Setup& s) : b_(s.b), band_(s.band) { flicker_ = Stage::at(30.0f, root_two, s.rate); }
    float sample() override {
        const float m = flicker_.low(b_.w());
        const float pink = pink_.step(b_.w());
        const float x = 0.15f * pink + 0.4f * b_.w();
        return (3.0f * m + 1.0f) * band_.run(x);
    }

private:
    Stream b_;
    Band band_;
    Stage flicker_;
    Pink pink_;
};

class CrackleVoice final : public Gen {
public:
    explicit CrackleVoice(Setup& s) : rate_(s.rate), a_(s.a), b_(s.b), band_(s.band) {
        crackle_rate_ = std::max(s.voice.rate_hz, 0.1f);
        countdown_ = a_.u() / crackle_rate_;
    }
    float sample() override {
        countdown_ -= 1.0f / rate_;
        if (countdown_ <= 0) {
            countdown_ = -std::log(std::max(a_.u(), 0.000001f)) / crackle_rate_;
            envelope_ = std::min(0.15f / std::max(a_.u(), 0.02f), 1.0f);
            decay_ = decay_for(std::max(0.002f + 0.018f * a_.u(), 0.0001f), rate_);
        }
        const float y = band_.run(b_.w() * envelope_);
        envelope_ *= decay_;
        return y;
    }
    void prime() override { countdown_ = 0; }

private:
    float rate_;
    Stream a_, b_;
    Band band_;
    float crackle_rate_ = 0.1f, countdown_ = 0, envelope_ = 0, decay_ = 0;
};

class WhooshVoice final : public Gen {
public:
    explicit WhooshVoice(Setup& s) : b_(s.b), band_(s.band) {
        swish_ = Stage::at(s.centre, 1.25f, s.rate);
        phase_ = s.a.u();
        increment_ = 0.5f * s.voice.rate_hz / s.rate;
    }
    float sample() override {
        float level = 1.0f;
        if (increment_ > 0) {
            phase_ = fraction(phase_ + increment_);
            const float swing = std::sin(pi * phase_);
            level = 0.7f * swing * swing + 0.3f;
        }
        const float y = band_.run(swish_.band(0.25f * pink_.step(b_.w())));
        return level * y;
    }

private:
    Stream b_;
    Band band_;
    Stage swish_;
    Pink pink_;
    float phase_ = 0, increment_ = 0;
};

}  // namespace

std::unique_ptr<Gen> noise_voice(Synth kind, Setup& s) {
    switch (kind) {
        case Synth::wind:
            return std::make_unique<WindVoice>(s);
        case Synth::leaves:
            return std::make_unique<LeavesVoice>(s);
        case Synth::rain:
            return std::make_unique<RainVoice>(s);
        case Synth::surf:
            return std::make_unique<SurfVoice>(s);
        case Synth::hiss:
            return std::make_unique<HissVoice>(s);
        case Synth::jet:
            return std::make_unique<JetVoice>(s);
        case Synth::burner:
            return std::make_unique<BurnerVoice>(s);
        case Synth::crackle:
            return std::make_unique<CrackleVoice>(s);
        case Synth::whoosh:
            return std::make_unique<WhooshVoice>(s);
        default:
            return nullptr;
    }
}

}  // namespace client::audio::ambience::voices
