#pragma once
// The car sound synthesizer: the player's engine (the physical voice blended
// with the classic pulse-train model, which is also its loudness reference),
// the turbocharger, the gear whine, the limiter duck, the engines of up to
// three other cars and the output buses. Stepped on one thread only, sample by
// sample; parameters arrive by value once per block.

#include <array>
#include <cstdint>

#include "client/audio/params.hpp"
#include "client/audio/synth/blocks.hpp"
#include "client/audio/synth/engine_voice.hpp"
#include "client/audio/synth/ground.hpp"

namespace client::audio::synth {

// Sums of squared engine and wind samples, for the render's level lines.
struct Levels {
    double engine_energy = 0;
    double wind_energy = 0;
    std::uint64_t samples = 0;
};

struct RemoteVoice {
    EngineVoice voice;
    Svf ghost;
    float rpm = 0, load = 0, mean_square = 0, gain = 1.0f;
};

class Synth {
public:
    explicit Synth(float sample_rate);

    void begin_block(const AudioParams& params);
    float sample();

    Levels levels{};

    // Read by tests: the two engine models and the turbo before the buses.
    float last_old() const { return old_; }
    float last_new() const { return new_; }
    float last_turbo() const { return turbo_; }
    float boost() const { return pressure_; }
    float spool() const { return spool_; }
    const EngineVoice& voice() const { return voice_; }
    const GroundSources& ground() const { return ground_; }
    std::uint32_t classic_noise_state() const { return classic_rng_.s; }

private:
    void recompute(const SoundTune& tune);
    float classic(float rpm, bool holding);
    void turbo(float rpm, float& turbo_out, float& vent_out);

    float fs_, dt_;
    EngineVoice voice_;
    std::array<RemoteVoice, 3> remotes_;
    GroundSources ground_;
    AudioParams params_;
    SoundTune tune_cache_;

    // Limiter.
    float held_throttle_ = 0, held_throttle_input_ = 0, limiter_hold_ = 0, duck_db_ = 0, engine_gain_ = 0;
    // Smoothed run values.
    float rpm_s_ = 0, throttle_s_ = 0, speed_s_ = 0, rumble_s_ = 0, slip_s_ = 0, throttle_input_s_ = 0;

    // Turbocharger.
    float spool_ = 0, pressure_ = 0, whine_phase_ = 0, wobble_phase_ = 0, vent_env_ = 0, flutter_phase_ = 0,
          vent_strength_ = 0;
    bool lifted_ = false;
    Noise turbo_rng_;
    Svf rush_, vent_band_, vent_hiss_, vent_body_;

    // Classic model.
    float classic_gain_ = 0, classic_phase_ = 0, classic_strength_ = 0, classic_jitter_ = 0,
          classic_fired_ = 0, classic_fired_s_ = 0, classic_saw_ = 0;
    unsigned classic_cylinder_ = 0;
    Noise classic_rng_;
    Svf c_rough_, c_formant_[5], c_crack_high_, c_crack_low_, c_intake_, c_valves_;

    float gear_phase_ = 0;

    // Output stage.
    PeakingEq ref_eq1_, ref_eq2_, bus_eq1_, bus_eq2_;
    Svf ref_lp1_, ref_lp2_, model_lp_, bus_lp1_, bus_lp2_, vent_lp_;
    float dc_x_ = 0, dc_y_ = 0;
    float ref_ms_ = 0, new_ms_ = 0, own_ms_ = 0;
    float a_rms_;

    float old_ = 0, new_ = 0, turbo_ = 0;
};

}  // namespace client::audio::synth
