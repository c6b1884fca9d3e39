#include "client/audio/synth/engine_voice.hpp"

#include <algorithm>
#include <cmath>

namespace client::audio::synth {

namespace {

constexpr std::array<float, 10> voice_detune{0,     0.05f,  -0.04f, 0.07f,  -0.06f,
                                             0.03f, -0.05f, 0.06f,  -0.02f, 0.04f};
constexpr std::array<float, 10> voice_offset{0,      0.045f,  -0.028f, 0.06f,   -0.04f,
                                             0.018f, -0.052f, 0.033f,  -0.015f, 0.048f};
constexpr std::array<float, 10> voice_strength{1.0f, 0.85f, 0.95f, 0.78f, 1.1f,
                                               0.9f, 1.0f,  0.82f, 0.94f, 0.88f};

// The longest pipes the knob ranges allow: primaries 2 m (plus the largest
// detune), collectors 2 m, the tail 4 m, all at the slowest 300 m/s; the
// runner 1.5 m at 343 m/s.
constexpr float slowest_exhaust = 300.0f;

}  // namespace

std::size_t pipe_samples(float length_m, float c, float fs) {
    const float n = std::round(2.0f * length_m / c * fs);
    const float whole = n > 0 ? n : 0.0f;
    return std::max<std::size_t>(2, static_cast<std::size_t>(whole));
}

void Pipe::build(float length_m, float c, float feedback, float loss, float fs) {
    len = std::min(pipe_samples(length_m, c, fs), buf.size());
    std::fill(buf.begin(), buf.end(), 0.0f);
    pos = 0;
    z = 0;
    a = loss;
    r = feedback;
}

EngineVoice::Knobs EngineVoice::pipe_knobs_of(const SoundTune& t) {
    return {t.exhaust_c,          t.primary_m,         t.collector_m,  t.tailpipe_m,   t.primary_feedback,
            t.collector_feedback, t.tailpipe_feedback, t.pipe_damp_hz, t.radiation_hz, t.runner_m,
            t.runner_feedback,    t.airbox_hz,         t.airbox_q,     t.intake_top_hz};
}

EngineVoice::EngineVoice(std::uint32_t seed, const SoundTune& tune, float fs) {
    rng_.s = seed;
    for (std::size_t i = 0; i < primaries_.size(); ++i)
        primaries_[i].reserve(pipe_samples(2.0f * (1.0f + voice_detune[i]), slowest_exhaust, fs));
    for (auto& c : collectors_) c.reserve(pipe_samples(2.0f, slowest_exhaust, fs));
    tail_.reserve(pipe_samples(4.0f, slowest_exhaust, fs));
    runner_.reserve(pipe_samples(1.5f, 343.0f, fs));
    rough_.set(fixed_cutoff(3200, fs), 0.7f, fs);
    crack_.set(fixed_cutoff(700, fs), 0.7f, fs);
    tick_.set(fixed_cutoff(3400, fs), 1.4f, fs);
    flow_.set(fixed_cutoff(1400, fs), 0.8f, fs);
    build_pipes(tune, fs);
}

void EngineVoice::build_pipes(const SoundTune& t, float fs) {
    pipe_knobs_ = pipe_knobs_of(t);
    const float loss = 1.0f - std::exp(-2.0f * pi * t.pipe_damp_hz / fs);
    for (std::size_t i = 0; i < primaries_.size(); ++i)
        primaries_[i].build(t.primary_m * (1.0f + voice_detune[i]), t.exhaust_c, t.primary_feedback, loss,
                            fs);
    for (auto& c : collectors_) c.build(t.collector_m, t.exhaust_c, t.collector_feedback, loss, fs);
    tail_.build(t.tailpipe_m, t.exhaust_c, t.tailpipe_feedback, loss, fs);
    runner_.build(t.runner_m, 343.0f, t.runner_feedback, loss, fs);
    radiation_a_ = 1.0f - std::exp(-2.0f * pi * t.radiation_hz / fs);
    airbox_.set(clamp_cutoff(t.airbox_hz, fs), t.airbox_q, fs);
    intake_top_.set(clamp_cutoff(t.intake_top_hz, fs), 0.7f, fs);
}

void EngineVoice::retune(const SoundTune& tune, float fs) {
    const Knobs now = pipe_knobs_of(tune);
    bool same = true;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != pipe_knobs_[i]) same = false;
    if (same) return;
    build_pipes(tune, fs);
    excited_ = std::min(excited_, primaries_.size() - 1);
}

// The voice wakes above 40 rpm and fades out below it; false while it
// rests silent (nothing else moves then).
bool EngineVoice::wake(float rpm, float dt) {
    const float target = smoothstep((rpm - 40.0f) / 360.0f);
    if (target == 0.0f && gain_ < 0.0001f) {
        gain_ = 0;
        return false;
    }
    gain_ += (1.0f - std::exp(-30.0f * dt)) * (target - gain_);
    return true;
}

EngineVoice::Shares EngineVoice::shares(const VoiceInput& in, float rpm) {
    Shares s;
    s.h = std::clamp(in.load, 0.0f, 1.0f);
    s.T = std::clamp(in.throttle, 0.0f, 1.0f);
    s.N = std::clamp((rpm - in.idle_rpm) / std::max(in.top_rpm - in.idle_rpm, 1000.0f), 0.0f, 1.0f);
    s.G = 1.0f - smoothstep(s.N / 0.4f);
    s.D = (1.0f - smoothstep((s.T - 0.02f) / 0.1f)) * smoothstep((s.N - 0.1f) / 0.2f);
    s.E = std::clamp(1.0f - s.h / std::max(s.T, 0.05f), 0.0f, 1.0f) * smoothstep((s.T - 0.1f) / 0.2f);
    s.rps = rpm / 60.0f;
    return s;
}

// The firing clock, one firing each time it passes a whole turn; the
// limiter's test reads the stutter as it was before this sample's.
void EngineVoice::fire(const VoiceInput& in, const Shares& sh, const SoundTune& k, float dt) {
    const float G = sh.G, D = sh.D, E = sh.E, h = sh.h;
    phase_ += (1.0f + jitter_ + wander_[0]) * 5.0f * sh.rps * k.pitch_scale * dt;
    const float stutter_before = stutter_;
    const float cut_before = cut_below_;
    while (phase_ >= 1.0f) {
        phase_ -= 1.0f;
        cylinder_ = (cylinder_ + 1) % 10;
        offset_ = voice_offset[cylinder_];
        if (cylinder_ == 0) {
            const float u1 = rng_.draw();
            const float u2 = rng_.draw();
            const float w = 0.75f * G + 0.25f;
            wander_target_ = {w * u1 * k.cycle_jitter, w * u2 * k.breathe};
        }
        wander_[0] += 0.3f * (wander_target_[0] - wander_[0]);
        wander_[1] += 0.3f * (wander_target_[1] - wander_[1]);
        float s = (rng_.draw() * (0.5f * E + 0.4f * blip_ + 0.35f * D + 0.3f * G + 0.04f) + 1.0f) *
                  voice_strength[cylinder_] * (1.0f - 0.35f * E);
        if (0.5f * rng_.draw() + 0.5f < 0.7f * E + 0.35f * blip_ + 0.2f * D + 0.18f * G * (1.0f - h))
            s *= 0.3f;
        jitter_ = rng_.draw() * (0.06f * G + 0.003f);
        if (in.limiter && cut_before > stutter_before) {
            const float u = rng_.draw();
            fired_ = 0;
            s = 0.25f * k.splutter > 0.5f * u + 0.5f ? 0.35f * s : 0.0f;
        } else {
            fired_ = 1;
        }
        strength_ = s;
    }
}

void EngineVoice::stutter(bool limiter, const SoundTune& k, float dt) {
    if (limiter) {
        const float v = stutter_ + k.limiter_stutter_hz * dt;
        if (v >= 1.0f) cut_below_ = k.limiter_cut + 0.2f * k.splutter * rng_.draw();
        stutter_ = v - std::trunc(v);
    } else {
        stutter_ = 0;
        cut_below_ = k.limiter_cut;
    }
}

// The throttle's kick, the rev blip with the clutch open, and the smoothed
// firing.
void EngineVoice::follow_driver(const VoiceInput& in, float T, float rpm, const SoundTune& k, float fs,
                                float dt) {
    const float rise = std::max((T - last_throttle_) * fs, 0.0f);
    last_throttle_ = T;
    kick_ = std::max(kick_ * std::exp(-5.0f * dt), std::min(0.025f * rise, 1.0f));

    const float rate = (rpm - last_rpm_) * fs;
    last_rpm_ = rpm;
    const float c = in.clutch_open
                        ? smoothstep((rate - k.blip_rpm_per_s) / (k.blip_full_rpm_per_s - k.blip_rpm_per_s))
                        : 0.0f;
    const float decayed = blip_ * std::exp(-5.0f * dt);
    blip_ = std::isnan(decayed) ? c : std::max(c, decayed);

    fired_s_ += (1.0f - std::exp(-60.0f * dt)) * (fired_ - fired_s_);
}

// The position in the firing interval, and the valves it passed.
float EngineVoice::valve_events(const SoundTune& k) {
    const float p = wrap01(phase_ - offset_);
    if (crossed(last_position_, p, k.blowdown_at)) {
        excited_ = cylinder_;
        tick_env_ = 1;
    }
    if (crossed(last_position_, p, k.intake_at)) tick_env_ = 1;
    last_position_ = p;
    return p;
}

// The firing's pressure pulse: a Wiebe burn under the exhaust valve's blowdown.
EngineVoice::Pulse EngineVoice::pulse(const Shares& sh, const SoundTune& k, float p) const {
    const float T = sh.T;
    const float base2 = std::isnan(T) ? 0.15f * sh.G : std::max(T, 0.15f * sh.G);
    const float base3 = std::max(kick_, base2);
    const float width = k.burn_idle + (k.burn_load - k.burn_idle) * base3;
    const float x = std::clamp((p - k.burn_start) / width, 0.0f, 1.0f);
    const float burn = std::exp(-std::max(p - k.burn_start, 0.0f) / k.expansion) *
                       (1.0f - std::exp(-6.9f * std::pow(x, k.wiebe_m + 1.0f))) * (0.88f * fired_s_ + 0.12f);
    const float q = wrap01(p - k.blowdown_at);
    const float open = k.blowdown_open_idle + (k.blowdown_open_load - k.blowdown_open_idle) * base3;
    const float blow = (1.0f - std::exp(-q / open)) * std::exp(-q / k.blowdown_decay);
    return {base2, strength_ * (0.5f + 0.5f * std::min(burn, 1.0f)) * blow};
}

float EngineVoice::excitation(const VoiceInput& in, const Shares& sh, const SoundTune& k, float nC,
                              const Pulse& pulse) const {
    const float E = sh.E, T = sh.T, D = sh.D, G = sh.G;
    return 2.2f * (1.0f + k.bark_crack * kick_) *
           (1.0f + nC * (1.5f * E + 1.2f * T + 1.1f * D + 2.0f * G + 1.1f)) * (1.0f + 0.3f * kick_) *
           (1.0f + 0.25f * in.boost) * (0.15f + 0.85f * std::pow(pulse.base2, 0.7f)) * (1.0f + wander_[1]) *
           pulse.pulse;
}

// The primaries in two banks, the collectors, the tail pipe and its
// radiation through a high-pass.
float EngineVoice::exhaust(const Shares& sh, const SoundTune& k, float exc, float nF) {
    std::array<float, 2> bank{};
    for (std::size_t i = 0; i < primaries_.size(); ++i)
        bank[i % 2] += primaries_[i].step(i == excited_ ? exc : 0.0f);
    const float c0 = collectors_[0].step(bank[0] * k.junction);
    const float c1 = collectors_[1].step(bank[1] * k.junction);
    const float tail = tail_.step((c0 + c1 + sh.D * nF * (0.3f + 0.7f * sh.N)) * k.junction);
    radiation_z_ += radiation_a_ * (tail - radiation_z_);
    return tail - radiation_z_;
}

// The intake pulse through the runner and the airbox.
float EngineVoice::intake(const SoundTune& k, float p, float throttle_share) {
    const float u = rng_.draw();
    const float r = wrap01(p - k.intake_at);
    const float in_pulse = -1.5f * (1.0f + 0.5f * u) * voice_strength[cylinder_] * throttle_share *
                           (1.0f - std::exp(-r / 0.03f)) * std::exp(-r / 0.15f);
    const float y = runner_.step(in_pulse);
    return intake_top_.lowpass(y + 0.8f * airbox_.bandpass(y));
}

float EngineVoice::valve_tick(float dt) {
    const float tick = tick_.bandpass(rng_.draw() * tick_env_);
    tick_env_ *= std::exp(-1200.0f * dt);
    return tick;
}

// The gear mesh's whine, faded out toward the top of the band.
float EngineVoice::mesh(const Shares& sh, const SoundTune& k, float fs, float dt) {
    const float f = sh.rps * k.mesh_order;
    mesh_phase_ = frac(mesh_phase_ + f * dt);
    const float lim = std::min(0.4f * fs, 15000.0f);
    return std::clamp((lim - f) / (0.3f * lim), 0.0f, 1.0f) * std::sin(2.0f * pi * mesh_phase_) *
           k.mesh_level * (0.2f + 0.8f * sh.N);
}

// One sample: the firings drive the exhaust; the intake, the valve ticks,
// the mesh whine and the crack join it.
float EngineVoice::sample(const VoiceInput& in, const SoundTune& k, float fs) {
    const float dt = 1.0f / fs;
    const float rpm = std::max(in.rpm, 0.0f);
    if (!wake(rpm, dt)) return 0.0f;
    const Shares sh = shares(in, rpm);
    fire(in, sh, k, dt);
    stutter(in.limiter, k, dt);
    follow_driver(in, sh.T, rpm, k, fs, dt);
    const float p = valve_events(k);
    const float nC = rough_.lowpass(rng_.draw());
    const Pulse firing = pulse(sh, k, p);
    const float nF = flow_.bandpass(rng_.draw()) * k.flow_noise;
    const float exc = excitation(in, sh, k, nC, firing);
    const float exh = exhaust(sh, k, exc, nF);
    const float crack = crack_.highpass(exc * (0.2f + 0.8f * firing.base2));
    const float throttle_share = 0.05f + 0.95f * std::pow(sh.T, 0.7f);
    const float intake = this->intake(k, p, throttle_share);
    const float tick = valve_tick(dt);
    const float mesh = this->mesh(sh, k, fs, dt);
    const float N = sh.N;
    return gain_ * (k.exhaust_mix * exh + k.crack_mix * crack +
                    k.intake_mix * intake * throttle_share * (0.3f + 0.7f * N) +
                    k.tick_mix * k.valve_tick * tick * (0.2f + 0.8f * N) + mesh);
}

}  // namespace client::audio::synth
