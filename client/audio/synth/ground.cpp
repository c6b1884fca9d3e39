#include "client/audio/synth/ground.hpp"

#include <algorithm>
#include <cmath>

namespace client::audio::synth {

namespace ground_detail {

constexpr std::uint32_t ground_seed = 0x12345678u;
constexpr float resting = 0.0001f;

// The larger of two values, taking the other when one is not a number.
float max_of_numbers(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

}  // namespace ground_detail

AirShape AirShape::at(const SoundTune& k, float v, float fs) {
    // The top speed stands in for a speed that is not a number.
    const float h = std::isnan(v) ? k.wind_top_ms : std::min(v, k.wind_top_ms);
    float loud = 0;
    if (h > 0) {
        const float over = std::max(h - k.wind_lull_ms, 0.0f) / k.wind_town_ref_ms;
        const float town = k.wind_town_level * over * over;
        const float fast = k.wind_fast_level * std::pow(h / k.wind_fast_ms, k.wind_fast_power);
        const float p = 1.0f / (std::pow(k.wind_handover_ms / h, k.wind_handover_sharpness) + 1.0f);
        float lift = 1.0f;
        if (k.wind_lift_to_ms > k.wind_lift_from_ms) {
            const float x = smoothstep((h - k.wind_lift_from_ms) / (k.wind_lift_to_ms - k.wind_lift_from_ms));
            lift = std::pow(10.0f, x * k.wind_lift_db / 20.0f);
        }
        loud = std::pow(town, 1.0f - p) * std::pow(fast, p) * lift;
    }
    const float c =
        std::min(k.wind_top_ms, std::max(std::isnan(v) ? k.wind_top_ms : v, 0.0f)) / k.wind_bright_from_ms;
    const float c2 = c * c;
    const float cutoff = k.wind_dark_hz * std::pow(1.0f + c2 * c2, k.wind_brighten / 4.0f);
    const float ad = 1.0f - std::exp(-2.0f * pi * k.wind_dark_hz / fs);
    const float ac = 1.0f - std::exp(-2.0f * pi * cutoff / fs);
    // A one-pole lowpass passes a / (2 - a) of white noise power: opening it
    // brightens the wind without making it louder.
    const float gain = std::sqrt((ad / (2.0f - ad)) / (ac / (2.0f - ac))) * loud;
    return AirShape{v, gain, cutoff};
}

GroundSources::GroundSources(float sample_rate)
    : fs_(sample_rate), dt_(1.0f / sample_rate), ski_f_(SoundTune{}.ski_hz), mud_f_(SoundTune{}.mud_hz) {
    rng_.s = ground_detail::ground_seed;
    thud_.fc = 120.0f, thud_.q = 2.5f;
    knock_.q = 4.0f;
    retune(tune_);
    air_ = AirShape::at(tune_, 0.0f, fs_);
}

void GroundSources::retune(const SoundTune& k) {
    tune_ = k;
    scrape_top_.set(clamp_cutoff(k.scrape_top_hz, fs_), 0.7f, fs_);
    ski_.set(clamp_cutoff(ski_f_, fs_), k.ski_q, fs_);
    grind_.set(clamp_cutoff(k.ski_grind_hz, fs_), k.ski_grind_q, fs_);
    mud_.set(clamp_cutoff(mud_f_, fs_), k.mud_q, fs_);
    wind_top_.set(clamp_cutoff(k.wind_top_cut_hz, fs_), 0.6f, fs_);
    wind_hp_.set(clamp_cutoff(k.wind_hp_hz, fs_), 0.6f, fs_);
    slap_.set(clamp_cutoff(k.landing_slap_hz, fs_), k.landing_slap_q, fs_);
    land_body_.set(clamp_cutoff(k.landing_body_hz, fs_), k.landing_body_q, fs_);
    cavity_.set(clamp_cutoff(k.landing_cavity_hz, fs_), k.landing_cavity_q, fs_);
    land_lp_.set_k(clamp_cutoff(k.landing_lp_hz, fs_), k_butterworth, fs_);
    knock_.fc = k.stop_knock_hz;
    air_ = AirShape::at(k, wind_speed_, fs_);
}

void GroundSources::take_events(const AudioParams& p) {
    if (p.impact > 0) impact_env_ = std::min(impact_env_ + p.impact, 1.0f);
    if (p.landing > 0) {
        slap_level_ =
            ground_detail::max_of_numbers(slap_level_, (0.75f * p.landing_sing + 0.25f) * p.landing);
        push_amp_ = ground_detail::max_of_numbers(push_amp_, p.landing);
        push_time_ = 0;
        landing_timer_ = 0.5f;
    }
    if (p.knock > 0) knock_env_ = std::min(knock_env_ + p.knock, 1.0f);
}

// Tyres: the squeal's three bands waver with the slip, the scrape is a
// band of noise under a lowpass.
GroundSources::Tyres GroundSources::tyres(const AudioParams& p, float atyre, float slipn) {
    const auto& k = tune_;
    using ground_detail::resting;
    squeal_env_ += atyre * (std::clamp(p.squeal, 0.0f, 1.0f) - squeal_env_);
    scrape_env_ += atyre * (std::clamp(p.scrape, 0.0f, 1.0f) - scrape_env_);
    float squeal = 0;
    if (squeal_env_ > resting) {
        rough_phase_ = frac(rough_phase_ + (1.0f + slipn) * k.squeal_rough_hz * dt_);
        drift_phase_ = frac(drift_phase_ + 3.1f * dt_);
        const float drift = std::sin(2.0f * pi * drift_phase_);
        const float f = k.squeal_hz * (1.0f + k.squeal_rise * slipn) * (1.0f + 0.02f * drift);
        const float rough = (0.5f - 0.5f * std::cos(2.0f * pi * rough_phase_)) * k.squeal_rough;
        const float am = 1.0f - (0.8f + 0.2f * drift) * rough;
        const float q = k.squeal_q * (1.0f - k.squeal_smear * slipn);
        squeal1_.set(clamp_cutoff(f, fs_), q, fs_);
        squeal2_.set(clamp_cutoff(2.0f * f, fs_), q, fs_);
        squeal3_.set(clamp_cutoff(3.0f * f, fs_), 0.8f * q, fs_);
        const float u = rng_.draw();
        const float h = k.squeal_harmonic;
        const float sum = squeal1_.bandpass(u) + 0.70710677f * h * squeal2_.bandpass(u) +
                          0.57735026f * h * h * squeal3_.bandpass(u);
        squeal =
            std::sqrt(squeal_env_) * sum * am * std::sqrt(1.0f - k.squeal_smear * slipn) * k.squeal_level;
    }
    float scrape = 0;
    if (scrape_env_ > resting) {
        scrape_band_.set(clamp_cutoff((1.0f + 0.6f * slipn) * k.scrape_hz, fs_), 0.7f, fs_);
        const float u = rng_.draw();
        scrape = scrape_top_.lowpass(scrape_band_.bandpass(u)) * std::sqrt(scrape_env_) * k.scrape_level;
    }
    return {squeal, scrape};
}

// Wind: it rises at once with the speed and dies away; the finish gate
// follows the run.
float GroundSources::wind(const AudioParams& p, const GroundDrive& d) {
    const auto& k = tune_;
    const float w = rng_.draw();
    if (wind_speed_ > d.speed_s) {
        const float c = k.wind_fall_s > 0 ? 1.0f - std::exp(-dt_ / k.wind_fall_s) : 1.0f;
        wind_speed_ += c * (d.speed_s - wind_speed_);
    } else {
        wind_speed_ = d.speed_s;
    }
    if (!(std::fabs(wind_speed_ - air_.speed) <= 0.01f)) air_ = AirShape::at(k, wind_speed_, fs_);
    wind_state_ += one_pole_coefficient(air_.cutoff, fs_) * (w - wind_state_);
    const float wind = wind_top_.lowpass(wind_hp_.highpass(wind_state_)) * air_.gain;
    fin_ += follow_coefficient(4.0f, dt_) * ((p.finished ? 0.0f : 1.0f) - fin_);
    return wind;
}

// Road rumble: lowpassed noise opening with the speed.
float GroundSources::rumble(const GroundDrive& d) {
    const float ur = rng_.draw();
    rumble_state_ += one_pole_coefficient(4.0f * d.speed_s + 90.0f, fs_) * (ur - rumble_state_);
    return d.rumble_s * rumble_state_ * tune_.rumble_level;
}

// Water thrown up by the tyres: a wide band of noise.
float GroundSources::wash(const AudioParams& p, float atyre) {
    const auto& k = tune_;
    wash_env_ += atyre * (std::clamp(p.wash, 0.0f, 1.0f) - wash_env_);
    float wash = 0;
    if (wash_env_ > ground_detail::resting) {
        wash_.set(clamp_cutoff(k.wash_hz, fs_), 0.5f, fs_);
        wash = wash_.bandpass(rng_.draw()) * wash_env_ * k.wash_level;
    }
    return wash;
}

// Skis: the hiss darkens as the ski edges; the grind roughens with the speed.
GroundSources::Skis GroundSources::skis(const AudioParams& p, const GroundDrive& d, float atyre) {
    const auto& k = tune_;
    using ground_detail::resting;
    hiss_env_ += atyre * (std::clamp(p.ski_hiss, 0.0f, 1.0f) - hiss_env_);
    edge_env_ += atyre * (std::clamp(p.ski_edge, 0.0f, 1.0f) - edge_env_);
    float ski = 0;
    if (hiss_env_ > resting) {
        const float f = k.ski_hz * std::pow(k.ski_edge_hz / k.ski_hz, edge_env_);
        if (!(std::fabs(f / ski_f_ - 1.0f) <= 0.01f)) {
            ski_f_ = f;
            ski_.set(clamp_cutoff(f, fs_), k.ski_q, fs_);
        }
        ski = ski_.bandpass(rng_.draw()) * hiss_env_ * k.ski_level;
    }
    grind_env_ += atyre * (std::clamp(p.ski_grind, 0.0f, 1.0f) - grind_env_);
    float grind = 0;
    if (grind_env_ > resting) {
        const float run = 0.5f + std::clamp(d.speed_s / std::max(k.ski_grind_full_ms, 1.0f), 0.0f, 1.0f);
        grind_phase_ = frac(grind_phase_ + run * k.ski_grind_rough_hz * dt_);
        const float am = 1.0f - (0.5f - 0.5f * std::cos(2.0f * pi * grind_phase_)) * k.ski_grind_rough;
        grind = std::sqrt(grind_env_) * grind_.bandpass(rng_.draw()) * am * k.ski_grind_level;
    }
    return {ski, grind};
}

// Mud: squelches per metre travelled over a quiet bed.
float GroundSources::mud(const AudioParams& p, const GroundDrive& d, float atyre) {
    const auto& k = tune_;
    mud_env_ += atyre * (std::clamp(p.mud, 0.0f, 1.0f) - mud_env_);
    float mud = 0;
    if (mud_env_ > ground_detail::resting) {
        squelch_phase_ += std::min(d.speed_s * k.mud_squelch_per_m, k.mud_squelch_max_hz) * dt_;
        if (squelch_phase_ >= 1.0f) {
            squelch_phase_ = frac(squelch_phase_);
            squelch_strength_ = 0.4f * std::fabs(rng_.draw()) + 0.6f;
            squelch_e_ = 1.0f;
        }
        squelch_e_ *= std::exp(-1000.0f * dt_ / k.mud_decay_ms);
        const float fm = k.mud_hz * (1.0f + (k.mud_sweep - 1.0f) * squelch_e_);
        if (!(std::fabs(fm / mud_f_ - 1.0f) <= 0.02f)) {
            mud_f_ = fm;
            mud_.set(clamp_cutoff(fm, fs_), k.mud_q, fs_);
        }
        const float u = rng_.draw();
        mud = mud_.bandpass(u) * std::sqrt(mud_env_) *
              ((1.0f - k.mud_bed) * squelch_e_ * squelch_strength_ + k.mud_bed) * k.mud_level;
    }
    return mud;
}

// Impacts run every sample: a resonant thud and the body's lowpassed knock.
GroundSources::Impact GroundSources::impact() {
    const auto& k = tune_;
    impact_env_ *= std::exp(-9.0f * dt_);
    const float ui = rng_.draw();
    const float thud_band = thud_.step(ui, fs_);
    body_state_ += one_pole_coefficient(250.0f, fs_) * (ui - body_state_);
    return {thud_band * impact_env_ * k.impact_thud, body_state_ * impact_env_ * k.impact_body};
}

// Landing: a slap of noise and a single 4 ms push into two resonances.
float GroundSources::landing() {
    const auto& k = tune_;
    float land = 0;
    if (landing_timer_ > 0) {
        landing_timer_ -= dt_;
        slap_level_ *= std::exp(-k.landing_decay * dt_);
        const float slap = slap_.bandpass(rng_.draw()) * slap_level_ * k.landing_slap;
        float push = 0;
        if (push_amp_ > 0) {
            const float x = push_time_ / (k.landing_push_ms * 0.001f);
            if (x < 1.0f) {
                push = 0.5f * push_amp_ * (1.0f - std::cos(2.0f * pi * x));
                push_time_ += dt_;
            } else {
                push_amp_ = 0;
            }
        }
        land = land_lp_.lowpass(slap + land_body_.bandpass(push) * k.landing_body +
                                cavity_.bandpass(push) * k.landing_cavity) *
               k.landing_level;
    }
    return land;
}

// The stop's knock: a short resonance on a fast decay.
float GroundSources::knock() {
    knock_env_ *= std::exp(-30.0f * dt_);
    float knock = 0;
    if (knock_env_ > ground_detail::resting)
        knock = knock_.step(rng_.draw(), fs_) * knock_env_ * tune_.stop_knock;
    return knock;
}

// One sample: each source in turn (their noise is drawn in this order),
// then the sum.
GroundOut GroundSources::sample(const AudioParams& p, const GroundDrive& d) {
    const float atyre = follow_coefficient(tune_.tyre_env_hz, dt_);
    const float slipn = std::clamp(d.slip_s / 12.0f, 0.0f, 1.0f);
    const auto [squeal, scrape] = tyres(p, atyre, slipn);
    const float wind = this->wind(p, d);
    const float rumble = this->rumble(d);
    const float wash = this->wash(p, atyre);
    const auto [ski, grind] = skis(p, d, atyre);
    const float mud = this->mud(p, d, atyre);
    const auto [thud, body] = impact();
    const float land = landing();
    const float knock = this->knock();
    last_squeal = squeal, last_wind = wind, last_mud = mud, last_land = land, last_knock = knock;
    return GroundOut{thud + body + rumble + wash + land + knock + squeal + scrape + ski + grind + mud, wind};
}

}  // namespace client::audio::synth
