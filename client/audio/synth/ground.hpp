#pragma once
// The player's car sounds that are not the engine: tyre squeal and scrape,
// wind, road rumble, water wash, ski hiss and grind, mud squelch, impacts,
// landings and suspension knocks. All of them draw from one shared noise
// generator, and only where they sound, so a silent source draws nothing.

#include <cstdint>

#include "client/audio/params.hpp"
#include "client/audio/synth/blocks.hpp"

namespace client::audio::synth {

// The wind's shape for one speed.
struct AirShape {
    float speed = 0;   // m/s it was computed for
    float gain = 0;    // loudness of the wind noise
    float cutoff = 0;  // Hz, the wind's one-pole lowpass

    static AirShape at(const SoundTune& tune, float speed, float sample_rate);
};

// What the ground sources give one sample: the rest-bus sum (before the car's
// nearness) and the wind before its gate.
struct GroundOut {
    float rest = 0;
    float wind = 0;
};

// The smoothed run values the sources follow.
struct GroundDrive {
    float speed_s = 0, rumble_s = 0, slip_s = 0;
};

class GroundSources {
public:
    explicit GroundSources(float sample_rate);

    // Knob-driven coefficients; filter states are kept.
    void retune(const SoundTune& tune);
    // The block's one-shot events.
    void take_events(const AudioParams& p);
    GroundOut sample(const AudioParams& p, const GroundDrive& d);

    // The run-not-finished gate of the wind.
    float finish_gate() const { return fin_; }

    // Read by tests.
    float squeal_env() const { return squeal_env_; }
    float knock_env() const { return knock_env_; }
    float impact_env() const { return impact_env_; }
    float landing_timer() const { return landing_timer_; }
    float push_time() const { return push_time_; }
    float push_amplitude() const { return push_amp_; }
    float slap_level() const { return slap_level_; }
    float wind_speed() const { return wind_speed_; }
    const AirShape& air() const { return air_; }
    std::uint32_t noise_state() const { return rng_.s; }
    // The last sample of each source.
    float last_squeal = 0, last_wind = 0, last_mud = 0, last_land = 0, last_knock = 0;

private:
    struct Tyres {
        float squeal = 0, scrape = 0;
    };
    struct Skis {
        float ski = 0, grind = 0;
    };
    struct Impact {
        float thud = 0, body = 0;
    };
    // The sources of one sample, in the order `sample` runs them.
    Tyres tyres(const AudioParams& p, float atyre, float slipn);
    float wind(const AudioParams& p, const GroundDrive& d);
    float rumble(const GroundDrive& d);
    float wash(const AudioParams& p, float atyre);
    Skis skis(const AudioParams& p, const GroundDrive& d, float atyre);
    float mud(const AudioParams& p, const GroundDrive& d, float atyre);
    Impact impact();
    float landing();
    float knock();

    float fs_, dt_;
    SoundTune tune_{};
    Noise rng_;

    float squeal_env_ = 0, scrape_env_ = 0, wash_env_ = 0, hiss_env_ = 0, edge_env_ = 0, grind_env_ = 0,
          mud_env_ = 0, impact_env_ = 0, knock_env_ = 0;
    float rough_phase_ = 0, drift_phase_ = 0, grind_phase_ = 0;
    float squelch_phase_ = 0, squelch_e_ = 0, squelch_strength_ = 0;
    float ski_f_, mud_f_;
    float wind_speed_ = 0, wind_state_ = 0, fin_ = 1.0f;
    AirShape air_{};
    float rumble_state_ = 0, body_state_ = 0;
    float slap_level_ = 0, push_amp_ = 0, push_time_ = 0, landing_timer_ = 0;

    Svf squeal1_, squeal2_, squeal3_, scrape_band_, scrape_top_, wind_hp_, wind_top_, wash_, ski_, grind_,
        mud_, slap_, land_body_, cavity_, land_lp_;
    Resonator thud_, knock_;
};

}  // namespace client::audio::synth
