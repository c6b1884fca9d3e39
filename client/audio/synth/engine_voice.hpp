#pragma once
// The physical engine: ten cylinders of a four-stroke firing in turn, each
// firing a pressure pulse (Wiebe burn and blowdown) sent into delay lines for
// the exhaust (ten primaries, two collectors, a tail pipe) that radiates
// through a high-pass, plus the intake runner and airbox, valve ticks, gear
// mesh, the crack and the stutter of the rev limiter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/audio/synth/blocks.hpp"
#include "client/audio/tune/sound_tune.hpp"

namespace client::audio::synth {

// One delay line with a lowpass loss and a reflection gain. Its buffer is
// sized once for the longest pipe the knob ranges allow, so rebuilding it
// for new knobs never allocates.
struct Pipe {
    std::vector<float> buf;
    std::size_t len = 2;
    std::size_t pos = 0;
    float z = 0, a = 0, r = 0;

    void reserve(std::size_t capacity) { buf.assign(std::max<std::size_t>(capacity, 2), 0.0f); }
    // Zero-filled, at its start, for a round trip of `length_m` at `c` m/s.
    void build(float length_m, float c, float feedback, float loss, float fs);
    float step(float x) {
        const float y = buf[pos];
        z += a * (y - z);
        const float out = z * r + x;
        buf[pos] = out;
        pos = pos + 1 == len ? 0 : pos + 1;
        return out;
    }
};

// The samples of a pipe of `length_m` at `c` m/s: the round trip, at least 2.
std::size_t pipe_samples(float length_m, float c, float fs);

struct VoiceInput {
    float rpm = 0;
    float load = 0;
    float throttle = 0;
    float boost = 0;
    float idle_rpm = 0;
    float top_rpm = 0;
    bool limiter = false;
    bool clutch_open = false;
};

class EngineVoice {
public:
    EngineVoice(std::uint32_t seed, const SoundTune& tune, float fs);

    // Rebuilds the pipes and the intake filters only when one of the knobs
    // they are made of changed; a changed pipe knob restarts the exhaust silent.
    void retune(const SoundTune& tune, float fs);
    float sample(const VoiceInput& in, const SoundTune& tune, float fs);

    // Read by tests.
    float gain() const { return gain_; }
    float phase() const { return phase_; }
    std::uint32_t noise_state() const { return rng_.s; }
    float fired_smoothed() const { return fired_s_; }
    std::size_t tail_samples() const { return tail_.len; }
    float tail_first() const { return tail_.buf[0]; }
    const float* tail_storage() const { return tail_.buf.data(); }
    // Whether a wrap of the firing position from `prev` to `p` crosses `x`.
    static bool crossed(float prev, float p, float x) {
        return (prev < x && x <= p) || (p < prev && (prev < x || x <= p));
    }

private:
    using Knobs = std::array<float, 14>;
    static Knobs pipe_knobs_of(const SoundTune& tune);
    void build_pipes(const SoundTune& tune, float fs);

    // The driver's shares of the sample: load h, throttle T, revs N over the
    // band, low revs G, overrun D, free revving E; and revolutions a second.
    struct Shares {
        float h = 0, T = 0, N = 0, G = 0, D = 0, E = 0, rps = 0;
    };
    struct Pulse {
        float base2 = 0;  // the throttle, at least the low revs' floor
        float pulse = 0;
    };
    // The steps of one sample, in the order `sample` runs them.
    bool wake(float rpm, float dt);
    static Shares shares(const VoiceInput& in, float rpm);
    void fire(const VoiceInput& in, const Shares& shares, const SoundTune& tune, float dt);
    void stutter(bool limiter, const SoundTune& tune, float dt);
    void follow_driver(const VoiceInput& in, float throttle, float rpm, const SoundTune& tune, float fs,
                       float dt);
    float valve_events(const SoundTune& tune);
    Pulse pulse(const Shares& shares, const SoundTune& tune, float position) const;
    float excitation(const VoiceInput& in, const Shares& shares, const SoundTune& tune, float rough,
                     const Pulse& pulse) const;
    float exhaust(const Shares& shares, const SoundTune& tune, float excitation, float flow);
    float intake(const SoundTune& tune, float position, float throttle_share);
    float valve_tick(float dt);
    float mesh(const Shares& shares, const SoundTune& tune, float fs, float dt);

    std::array<Pipe, 10> primaries_;
    std::array<Pipe, 2> collectors_;
    Pipe tail_;
    Pipe runner_;
    Knobs pipe_knobs_{};
    std::size_t cylinder_ = 0;
    std::size_t excited_ = 0;
    Svf airbox_, intake_top_, rough_, crack_, tick_, flow_;
    Noise rng_;
    float phase_ = 0, strength_ = 0, jitter_ = 0, fired_ = 0, fired_s_ = 0;
    float stutter_ = 0, cut_below_ = 0, offset_ = 0;
    std::array<float, 2> wander_{}, wander_target_{};
    float last_throttle_ = 0, kick_ = 0, last_rpm_ = 0, blip_ = 0, mesh_phase_ = 0, last_position_ = 0;
    float radiation_z_ = 0, radiation_a_ = 0, tick_env_ = 0, gain_ = 0;
};

}  // namespace client::audio::synth
