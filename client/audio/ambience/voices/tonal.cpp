// The continuous kinds with a pitch or a rhythm: hum, the engine voice of
// prop and motor, drone, whir, rotor, traffic, stamp, clock, crickets, frogs,
// bubbles and chimes. Their rhythms start at a random point of the first
// period so that layers started together do not beat in step.

#include <array>
#include <cmath>
#include <memory>

#include "client/audio/ambience/voices.hpp"

namespace client::audio::ambience::voices {
namespace {

float harmonics3(float theta, float second, float third) {
    return std::sin(theta) + second * std::sin(2.0f * theta) + third * std::sin(3.0f * theta);
}

class HumVoice final : public Gen {
public:
    explicit HumVoice(Setup& s) : rate_(s.rate), a_(s.a), b_(s.b), band_(s.band) {
        increment_ = s.voice.pitch_hz / rate_;
        pitch_ = Wander::of(3.0f, 1.5f, rate_, a_);
    }
    float sample() override {
        const float e = band_.run(3.5f * brown_.step(b_.w()));
        if (increment_ <= 0) return e;
        const float v = pitch_.step(a_, rate_);
        phase_ = fraction(phase_ + increment_ * (1.0f + 0.002f * v));
        return e + 0.35f * harmonics3(tau * phase_, 0.5f, 0.3f);
    }

private:
    float rate_;
    Stream a_, b_;
    Band band_;
    Wander pitch_;
    Brown brown_;
    float phase_ = 0, increment_ = 0;
};

// prop and motor: pulses of sin^n at the firing rate.
class EngineVoice final : public Gen {
public:
    EngineVoice(Setup& s, int power) : rate_(s.rate), a_(s.a), b_(s.b), band_(s.band), power_(power) {
        increment_ = std::max(s.voice.pitch_hz, 5.0f) / rate_;
        pitch_ = Wander::of(2.0f, 1.0f, rate_, a_);
    }
    float sample() override {
        const float v = pitch_.step(a_, rate_);
        phase_ = fraction(phase_ + increment_ * (1.0f + 0.015f * v));
        const float pulse = std::pow(std::sin(pi * phase_), static_cast<float>(power_));
        const float x = 0.075f * pink_.step(b_.w()) + pulse - 0.3f;
        return band_.run(x);
    }

private:
    float rate_;
    Stream a_, b_;
    Band band_;
    int power_;
    Wander pitch_;
    Pink pink_;
    float phase_ = 0, increment_ = 0;
};

class DroneVoice final : public Gen {
public:
    explicit DroneVoice(Setup& s) : b_(s.b), band_(s.band) {
        const float p = std::max(s.voice.pitch_hz, 20.0f);
        const float beat = s.voice.rate_hz;
        increments_ = {p / s.rate, (p + beat) / s.rate, (1.5f * p + 0.5f * beat) / s.rate};
        for (auto& phase : phases_) phase = s.a.u();
    }
    float sample() override {
        for (std::size_t i = 0; i < 3; ++i) phases_[i] = fraction(phases_[i] + increments_[i]);
        const float n = band_.run(0.25f * pink_.step(b_.w()));
        return 0.5f * std::sin(tau * phases_[0]) + 0.5f * std::sin(tau * phases_[1]) +
               0.35f * std::sin(tau * phases_[2]) + 0.4f * n;
    }

private:
    Stream b_;
    Band band_;
    Pink pink_;
    std::array<float, 3> phases_{}, increments_{};
};

class WhirVoice final : public Gen {
public:
    explicit WhirVoice(Setup& s) : b_(s.b), band_(s.band), increment_(s.voice.pitch_hz / s.rate) {}
    float sample() override {
        phase_ = fraction(phase_ + increment_);
        const float e = band_.run(b_.w());
        const float theta = tau * phase_;
        return e + 0.5f * (std::sin(theta) + 0.4f * std::sin(2.0f * theta));
    }

private:
    Stream b_;
    Band band_;
    float increment_, phase_ = 0;
};

class RotorVoice final : public Gen {
public:
    explicit RotorVoice(Setup& s)
        : b_(s.b),
          band_(s.band),
          blade_step_(std::max(s.voice.rate_hz, 1.0f) / s.rate),
          whine_step_(s.voice.pitch_hz / s.rate) {}
    float sample() override {
        blade_ = fraction(blade_ + blade_step_);
        whine_ = fraction(whine_ + whine_step_);
        const float e = band_.run(b_.w());
        const float off = 7.0f * (blade_ - 0.5f);
        const float thump = std::exp(-(off * off));
        return 0.1f * std::sin(tau * whine_) + (thump + 0.2f) * e;
    }

private:
    Stream b_;
    Band band_;
    float blade_step_, whine_step_, blade_ = 0, whine_ = 0;
};

class TrafficVoice final : public Gen {
public:
    explicit TrafficVoice(Setup& s) : v_(s.voice), rate_(s.rate), a_(s.a), b_(s.b), band_(s.band) {
        upper_ = Stage::at(s.upper, root_two, rate_);
        arrivals_ = std::max(v_.rate_hz, 0.001f);
        countdown_ = a_.u() / arrivals_;
    }
    float sample() override {
        countdown_ -= 1.0f / rate_;
        if (countdown_ <= 0) {
            countdown_ = -std::log(std::max(a_.u(), 0.000001f)) / arrivals_;
            for (auto& car : cars_) {
                if (car.active) continue;
                begin(car);
                break;
            }
        }
        const float h = band_.run(0.25f * pink_.step(b_.w()));
        float sum = 0;
        for (auto& car : cars_) {
            if (!car.active) continue;
            const float p = car.progress;
            car.phase = fraction(car.phase + car.pitch * (1.0f + 0.06f * (0.5f - p)) / rate_);
            car.progress = p + car.step;
            car.active = car.progress < 1.0f;
            const float swell = std::sin(pi * p);
            sum += swell * swell * (0.25f * (2.0f * car.phase - 1.0f) + h);
        }
        return upper_.low(sum);
    }
    void prime() override {
        for (auto& car : cars_) car.active = false;
        begin(cars_[0]);
    }

private:
    struct Car {
        float progress = 0, step = 0, phase = 0, pitch = 0;
        bool active = false;
    };
    void begin(Car& car) {
        const float pass = (0.7f + 0.6f * a_.u()) * std::max(v_.length_secs, 1.0f);
        car = {0.0f, 1.0f / (rate_ * pass), 0.0f, (0.8f + 0.45f * a_.u()) * v_.pitch_hz, true};
    }

    VoiceParams v_;
    float rate_;
    Stream a_, b_;
    Band band_;
    Stage upper_;
    Pink pink_;
    std::array<Car, 4> cars_{};
    float arrivals_ = 0.001f, countdown_ = 0;
};

class StampVoice final : public Gen {
public:
    explicit StampVoice(Setup& s) : v_(s.voice), rate_(s.rate), a_(s.a), b_(s.b), band_(s.band) {
        beats_ = std::max(v_.rate_hz, 0.05f);
        countdown_ = a_.u() / beats_;
        noise_decay_ = decay_for(0.06f, rate_);
    }
    float sample() override {
        countdown_ -= 1.0f / rate_;
        if (countdown_ <= 0) {
            countdown_ += (1.0f + 0.1f * a_.w()) / beats_;
            phase_ = 0;
            increment_ = std::max(v_.pitch_hz, 30.0f) / rate_;
            decay_ = decay_for(0.25f, rate_);
            amplitude_ = 0.8f + 0.2f * a_.u();
            noise_ = amplitude_;
        }
        float e = 0;
        if (amplitude_ >= 0.00001f) {
            e = amplitude_ * std::sin(tau * phase_);
            amplitude_ *= decay_;
            phase_ = fraction(phase_ + increment_);
            increment_ *= 0.99995f;
        }
        const float n = 0.6f * b_.w() * noise_;
        noise_ *= noise_decay_;
        return band_.run(n + e);
    }
    void prime() override { countdown_ = 0; }

private:
    VoiceParams v_;
    float rate_;
    Stream a_, b_;
    Band band_;
    float beats_ = 0.05f, countdown_ = 0;
    float phase_ = 0, increment_ = 0, decay_ = 0, amplitude_ = 0;
    float noise_ = 0, noise_decay_ = 0;
};

class ClockVoice final : public Gen {
public:
    explicit ClockVoice(Setup& s) : rate_(s.rate), a_(s.a) {
        const float pitch = std::max(s.voice.pitch_hz, 200.0f);
        resonators_ = {Stage::at(pitch, 0.083333336f, rate_), Stage::at(0.8f * pitch, 0.083333336f, rate_)};
        ticks_ = std::max(s.voice.rate_hz, 0.1f);
        countdown_ = a_.u() / ticks_;
        excitation_decay_ = decay_for(0.001f, rate_);
        click_decay_ = decay_for(0.025f, rate_);
    }
    float sample() override {
        countdown_ -= 1.0f / rate_;
        if (countdown_ <= 0) {
            countdown_ += 1.0f / ticks_;
            a_.next();  // the tick's jitter draw; the jitter is 0
            toggle_ = 1 - toggle_;
            click_ = 1.0f;
            excitation_ = 1.0f;
        }
        const float y = resonators_[toggle_].band(excitation_);
        excitation_ *= excitation_decay_;
        const float out = y * click_;
        click_ *= click_decay_;
        return out;
    }
    void prime() override { countdown_ = 0; }

private:
    float rate_;
    Stream a_;
    std::array<Stage, 2> resonators_{};
    std::size_t toggle_ = 0;
    float ticks_ = 0.1f, countdown_ = 0;
    float excitation_ = 0, excitation_decay_ = 0, click_ = 0, click_decay_ = 0;
};

class CricketsVoice final : public Gen {
public:
    explicit CricketsVoice(Setup& s) : rate_(s.rate) {
        const float rate_hz = std::max(s.voice.rate_hz, 0.1f);
        for (std::size_t i = 0; i < crickets_.size(); ++i) {
            auto& c = crickets_[i];
            const float length = 0.01f + 0.006f * s.a.u();
            c.pulse = static_cast<std::uint32_t>(length * rate_);
            c.spacing =
                static_cast<std::uint32_t>(std::max(1.6f * length, 1.0f / (28.0f + 17.0f * s.a.u())) * rate_);
            c.chirps = std::max(rate_hz * (0.65f + 0.75f * s.a.u()), 0.001f);
            c.countdown = s.a.u() / c.chirps;
            c.increment = s.voice.pitch_hz * (1.0f + 0.06f * s.a.w()) / rate_;
            c.phase = s.a.u();
            c.pulses = static_cast<std::uint32_t>(3.0f * s.a.u()) % 3 + 2;
            c.level = std::pow(0.12f, static_cast<float>(i) / 8.0f);
        }
        c_ = stream_c(s.a);
    }
    float sample() override {
        float sum = 0;
        for (auto& c : crickets_) {
            c.countdown -= 1.0f / rate_;
            if (c.countdown <= 0) {
                c.countdown += (1.0f + 0.35f * c_.w()) / c.chirps;
                if (!c.chirping) c.begin();
            }
            if (!c.chirping) continue;
            const std::uint32_t k = c.spacing == 0 ? 0 : c.counter % c.spacing;
            if (k < c.pulse) {
                const float g = static_cast<float>(k) / static_cast<float>(c.pulse);
                c.phase = fraction(c.phase + c.increment * (1.0f - 0.04f * g));
                const float shape = std::sin(pi * g);
                sum += c.level * std::sin(tau * c.phase) * shape * shape;
            }
            ++c.counter;
            c.chirping = c.counter < c.spacing * c.pulses;
        }
        return sum;
    }
    void prime() override {
        for (auto& c : crickets_) c.begin();
    }

private:
    struct Cricket {
        std::uint32_t pulse = 0, spacing = 0, pulses = 2, counter = 0;
        float chirps = 0.1f, countdown = 0, increment = 0, phase = 0, level = 1;
        bool chirping = false;
        void begin() {
            chirping = true;
            counter = 0;
        }
    };
    float rate_;
    std::array<Cricket, 9> crickets_{};
    Stream c_;
};

class FrogsVoice final : public Gen {
public:
    explicit FrogsVoice(Setup& s) : rate_(s.rate) {
        formant_ = Stage::at(2.0f * std::max(s.voice.pitch_hz, 50.0f), 0.8333333f, rate_);
        constexpr std::array<float, 4> levels{1.0f, 0.75f, 0.5f, 0.25f};
        const float rate_hz = std::max(s.voice.rate_hz, 0.05f);
        for (std::size_t i = 0; i < frogs_.size(); ++i) {
            auto& f = frogs_[i];
            f.croaks = std::max(0.25f * rate_hz * (0.7f + 0.7f * s.a.u()), 0.001f);
            f.countdown = s.a.u() / f.croaks;
            f.increment = s.voice.pitch_hz * (1.0f + 0.18f * s.a.w()) / rate_;
            f.buzz = 45.0f + 30.0f * s.a.u();
            f.level = levels[i];
        }
        c_ = stream_c(s.a);
    }
    float sample() override {
        float sum = 0;
        for (auto& f : frogs_) {
            f.countdown -= 1.0f / rate_;
            if (f.countdown <= 0) {
                f.countdown += (1.0f + 0.4f * c_.w()) / f.croaks;
                if (!f.croaking) f.begin();
            }
            if (!f.croaking) continue;
            const float time = static_cast<float>(f.counter) / rate_;
            f.croaking = time + 1.0f / rate_ < 0.33f;
            ++f.counter;
            const bool first = time < 0.11f;
            const float factor = first ? 1.0f : 1.12f;
            const float begins = first ? 0.0f : 0.17f;
            const float length = first ? 0.11f : 0.16f;
            f.phase = fraction(f.phase + f.increment * factor);
            const float into = time - begins;
            const float x = into / length;
            if (x < 0 || x >= 1) continue;
            const float theta = tau * f.phase;
            const float tone = std::sin(theta) + 0.7f * std::sin(2.0f * theta) +
                               0.5f * std::sin(3.0f * theta) + 0.35f * std::sin(4.0f * theta) +
                               0.25f * std::sin(5.0f * theta);
            const float buzz = std::sin(pi * fraction(into * f.buzz));
            const float swell = std::sin(pi * into / length);
            sum += tone * f.level * buzz * buzz * std::sqrt(swell);
        }
        return 0.3f * sum + formant_.band(sum);
    }
    void prime() override {
        for (auto& f : frogs_) f.begin();
    }

private:
    struct Frog {
        float croaks = 0.001f, countdown = 0, increment = 0, buzz = 45, level = 1, phase = 0;
        std::uint32_t counter = 0;
        bool croaking = false;
        void begin() {
            croaking = true;
            counter = 0;
        }
    };
    float rate_;
    Stage formant_;
    std::array<Frog, 4> frogs_{};
    Stream c_;
};

class BubblesVoice final : public Gen {
public:
    explicit BubblesVoice(Setup& s) : v_(s.voice), rate_(s.rate), a_(s.a) {
        bubbles_ = std::max(v_.rate_hz, 0.1f);
        countdown_ = a_.u() / bubbles_;
    }
    float sample() override {
        countdown_ -= 1.0f / rate_;
        if (countdown_ <= 0) {
            countdown_ = -std::log(std::max(a_.u(), 0.000001f)) / bubbles_;
            const float increment = (0.7f + 0.7f * a_.u()) * v_.pitch_hz / rate_;
            const float glide = std::pow(1.5f, 1.0f / (0.04f * rate_));
            ring_.note(increment, glide, decay_for(0.06f, rate_), 0.4f + 0.6f * a_.u());
        }
        return ring_.sample();
    }
    void prime() override { countdown_ = 0; }

private:
    VoiceParams v_;
    float rate_;
    Stream a_;
    RingBank ring_;
    float bubbles_ = 0.1f, countdown_ = 0;
};

class ChimesVoice final : public Gen {
public:
    explicit ChimesVoice(Setup& s) : v_(s.voice), rate_(s.rate), a_(s.a) {
        chimes_ = std::max(v_.rate_hz, 0.05f);
        countdown_ = a_.u() / chimes_;
    }
    float sample() override {
        countdown_ -= 1.0f / rate_;
        if (countdown_ <= 0) {
            constexpr std::array<float, 6> ratios{1.0f, 1.125f, 1.25f, 1.5f, 1.667f, 2.0f};
            countdown_ = -std::log(std::max(a_.u(), 0.000001f)) / chimes_;
            const float ratio = ratios[static_cast<std::size_t>(6.0f * a_.u()) % 6];
            const float b = 0.3f + 0.7f * a_.u();
            low_.note(v_.pitch_hz * ratio / rate_, 1.0f, decay_for(1.6f, rate_), b);
            high_.note(2.76f * v_.pitch_hz * ratio / rate_, 1.0f, decay_for(0.5f, rate_), 0.3f * b);
        }
        return low_.sample() + high_.sample();
    }
    void prime() override { countdown_ = 0; }

private:
    VoiceParams v_;
    float rate_;
    Stream a_;
    RingBank low_, high_;
    float chimes_ = 0.05f, countdown_ = 0;
};

}  // namespace

std::unique_ptr<Gen> tonal_voice(Synth kind, Setup& s) {
    switch (kind) {
        case Synth::hum:
            return std::make_unique<HumVoice>(s);
        case Synth::motor:
            return std::make_unique<EngineVoice>(s, 12);
        case Synth::prop:
            return std::make_unique<EngineVoice>(s, 6);
        case Synth::drone:
            return std::make_unique<DroneVoice>(s);
        case Synth::whir:
            return std::make_unique<WhirVoice>(s);
        case Synth::rotor:
            return std::make_unique<RotorVoice>(s);
        case Synth::traffic:
            return std::make_unique<TrafficVoice>(s);
        case Synth::stamp:
            return std::make_unique<StampVoice>(s);
        case Synth::clock:
            return std::make_unique<ClockVoice>(s);
        case Synth::crickets:
            return std::make_unique<CricketsVoice>(s);
        case Synth::frogs:
            return std::make_unique<FrogsVoice>(s);
        case Synth::bubbles:
            return std::make_unique<BubblesVoice>(s);
        case Synth::chimes:
            return std::make_unique<ChimesVoice>(s);
        default:
            return nullptr;
    }
}

}  // namespace client::audio::ambience::voices
