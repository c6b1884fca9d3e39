#include "client/audio/synth/synth.hpp"

#include <algorithm>
#include <cmath>

namespace client::audio::synth {

namespace {

constexpr std::uint32_t player_seed = 625341585u;
constexpr std::uint32_t remote_seed = 1799596469u;
constexpr std::array<float, 10> classic_loudness{1.0f,  0.93f, 0.97f, 0.90f, 1.04f,
                                                 0.95f, 0.99f, 0.91f, 0.96f, 0.94f};
constexpr std::array<std::array<float, 2>, 9> tone_orders{{{0.60f, 0.62f},
                                                           {0.48f, 0.52f},
                                                           {0.38f, 0.42f},
                                                           {0.30f, 0.34f},
                                                           {0.22f, 0.27f},
                                                           {0.15f, 0.20f},
                                                           {0.10f, 0.14f},
                                                           {0.07f, 0.10f},
                                                           {0.05f, 0.07f}}};

RemoteVoice remote_for(std::uint32_t i, const SoundTune& tune, float fs) {
    RemoteVoice r{EngineVoice(remote_seed ^ i, tune, fs), {}};
    r.ghost.set(clamp_cutoff(tune.ghost_lp_far_hz, fs), 0.7f, fs);
    return r;
}

}  // namespace

Synth::Synth(float sample_rate)
    : fs_(sample_rate),
      dt_(1.0f / sample_rate),
      voice_(player_seed, SoundTune{}, sample_rate),
      remotes_{remote_for(0, SoundTune{}, sample_rate), remote_for(1, SoundTune{}, sample_rate),
               remote_for(2, SoundTune{}, sample_rate)},
      ground_(sample_rate),
      a_rms_(1.0f - std::exp(-(1.0f / sample_rate) / 0.03f)) {
    turbo_rng_.s = 0x9e3779b9u;
    classic_rng_.s = 0x3c6ef372u;
    vent_hiss_.set(fixed_cutoff(3500, fs_), 0.7f, fs_);
    vent_body_.set(fixed_cutoff(420, fs_), 1.2f, fs_);
    c_rough_.set(fixed_cutoff(3200, fs_), 0.7f, fs_);
    constexpr std::array<std::array<float, 2>, 5> formants{
        {{240, 1.6f}, {560, 1.8f}, {900, 1.6f}, {2000, 2}, {3600, 1.6f}}};
    for (std::size_t i = 0; i < 5; ++i)
        c_formant_[i].set(fixed_cutoff(formants[i][0], fs_), formants[i][1], fs_);
    c_crack_high_.set(fixed_cutoff(160, fs_), 0.7f, fs_);
    c_crack_low_.set(fixed_cutoff(4500, fs_), 0.7f, fs_);
    c_intake_.set(fixed_cutoff(400, fs_), 1.3f, fs_);
    c_valves_.set(fixed_cutoff(3400, fs_), 1.4f, fs_);
    recompute(tune_cache_);
    engine_gain_ = tune_cache_.engine_level;
}

void Synth::recompute(const SoundTune& k) {
    ref_eq1_.set(std::min(1100.0f, 0.45f * fs_), k.annoyance_dip_db, 1.4f, fs_);
    ref_eq2_.set(std::min(3200.0f, 0.45f * fs_), k.annoyance_dip_db, 0.9f, fs_);
    bus_eq1_.copy_coefficients(ref_eq1_);
    bus_eq2_.copy_coefficients(ref_eq2_);
    const float lp = clamp_cutoff(k.engine_lp_hz, fs_);
    for (Svf* f : {&ref_lp1_, &ref_lp2_, &bus_lp1_, &bus_lp2_}) f->set(lp, 0.5f, fs_);
    model_lp_.set_k(clamp_cutoff(k.model_lp_hz, fs_), k_butterworth, fs_);
    vent_lp_.set(clamp_cutoff(k.vent_top_hz, fs_), 0.5f, fs_);
    voice_.retune(k, fs_);
    for (auto& r : remotes_) r.voice.retune(k, fs_);
    ground_.retune(k);
    tune_cache_ = k;
}

void Synth::begin_block(const AudioParams& p) {
    ground_.take_events(p);
    if (p.limiter_active) {
        limiter_hold_ = p.tune.limiter_hold_s;
    } else {
        held_throttle_ = p.effective_throttle;
        held_throttle_input_ = p.throttle_input;
    }
    for (std::size_t i = 0; i < remotes_.size(); ++i) {
        const float r = std::clamp(p.remote_near[i], 0.0f, 1.0f);
        const float cut = p.tune.ghost_lp_far_hz + r * (p.tune.ghost_lp_near_hz - p.tune.ghost_lp_far_hz);
        remotes_[i].ghost.set(clamp_cutoff(cut, fs_), 0.7f, fs_);
    }
    if (p.tune != tune_cache_) recompute(p.tune);
    params_ = p;
}

void Synth::turbo(float rpm, float& turbo_out, float& vent_out) {
    const auto& k = params_.tune;
    const float lim = std::min(0.4f * fs_, 15000.0f);
    const float target = (0.92f * std::clamp(throttle_input_s_, 0.0f, 1.0f) + 0.08f) *
                         std::clamp(rpm / std::max(params_.limiter_rpm, 1000.0f), 0.0f, 1.0f);
    const float rate = target > spool_ ? 1.0f / (0.42f - 0.22f * spool_) : 0.71428573f;
    spool_ += follow_coefficient(rate, dt_) * (target - spool_);
    if (spool_ < 0.00001f) spool_ = 0;

    const float t = std::clamp(throttle_input_s_, 0.0f, 1.0f);
    bool venting;
    if (!lifted_ && t < 0.2f) {
        lifted_ = true;
        vent_strength_ = std::clamp((pressure_ - 0.25f) * 1.2f, 0.0f, 0.5f);
        flutter_phase_ = 0;
        venting = true;
    } else if (lifted_ && t > 0.35f) {
        lifted_ = false;
        venting = false;
    } else {
        venting = lifted_;
    }
    float p_target, p_rate;
    if (venting) {
        p_target = 0, p_rate = 4;
    } else {
        p_target = std::min(1.3f * spool_ * spool_, 1.0f) * smoothstep(2.0f * (t - 0.1f));
        p_rate = p_target > pressure_ ? 12.0f : 5.0f;
    }
    pressure_ += follow_coefficient(p_rate, dt_) * (p_target - pressure_);
    if (pressure_ < 0.00001f) pressure_ = 0;

    wobble_phase_ = frac(wobble_phase_ + 5.3f * dt_);
    const float w = std::sin(2.0f * pi * wobble_phase_);
    const float f = 800.0f + 4000.0f * spool_;
    whine_phase_ = frac(whine_phase_ + f * (1.0f + 0.003f * w) * dt_);
    const float fade = std::clamp((lim - 2.0f * f) / (0.3f * lim), 0.0f, 1.0f);
    const float whine =
        (std::sin(2.0f * pi * whine_phase_) + 0.12f * fade * std::sin(4.0f * pi * whine_phase_)) * spool_ *
        spool_ * (0.3f + 0.7f * pressure_) * k.turbo_whine;
    float rush = 0;
    if (spool_ > 0.02f) {
        rush_.set(clamp_cutoff(2400.0f * spool_ + 600.0f, fs_), 0.9f, fs_);
        rush = rush_.bandpass(turbo_rng_.draw()) * pressure_ * k.turbo_rush;
    }
    turbo_out = whine + rush;

    const float env_target = venting ? 1.0f : 0.0f;
    vent_env_ += follow_coefficient(venting ? 400.0f : 40.0f, dt_) * (env_target - vent_env_);
    if (!venting && vent_env_ < 0.0001f) vent_env_ = 0;
    const float v = vent_env_ * pressure_;
    vent_out = 0;
    if (v > 0.00001f) {
        vent_strength_ *= std::exp(-7.0f * dt_);
        flutter_phase_ = frac(flutter_phase_ + (12.0f + 12.0f * spool_) * dt_);
        const float u = turbo_rng_.draw();
        vent_band_.set(clamp_cutoff(2400.0f * pressure_ + 1400.0f, fs_), 0.8f, fs_);
        const float flutter = 1.0f - (0.5f - 0.5f * std::cos(2.0f * pi * flutter_phase_)) * vent_strength_;
        vent_out = (0.25f * vent_hiss_.highpass(u) + 0.9f * vent_band_.bandpass(u) +
                    0.5f * (vent_strength_ + 0.4f) * vent_body_.bandpass(u)) *
                   v * flutter * k.turbo_vent;
    }
}

float Synth::classic(float rpm, bool holding) {
    const auto& k = params_.tune;
    const float target = smoothstep((rpm - 40.0f) / 360.0f);
    if (target == 0.0f && classic_gain_ < 0.0001f) {
        classic_gain_ = 0;
        return 0.0f;
    }
    classic_gain_ += follow_coefficient(30.0f, dt_) * (target - classic_gain_);
    const float N = std::clamp(
        (rpm - params_.idle_rpm) / std::max(params_.limiter_rpm - params_.idle_rpm, 1000.0f), 0.0f, 1.0f);
    const float L = std::clamp(throttle_s_, 0.0f, 1.0f);
    const float shi = smoothstep(2.0f * (N - 0.35f));
    const float G = 1.0f - smoothstep(N / 0.4f);
    const float D = (1.0f - smoothstep((L - 0.02f) / 0.1f)) * smoothstep((N - 0.1f) / 0.2f);
    const float F = rpm / 60.0f * 5.0f * k.pitch_scale;
    classic_phase_ += (1.0f + classic_jitter_) * F * dt_;
    const float saw_before = classic_saw_;
    while (classic_phase_ >= 1.0f) {
        classic_phase_ -= 1.0f;
        classic_cylinder_ = (classic_cylinder_ + 1) % 10;
        float s = (classic_rng_.draw() * (0.3f * G + 0.04f + 0.15f * D) + 1.0f) *
                  classic_loudness[classic_cylinder_];
        if ((classic_rng_.draw() + 1.0f) / 2.0f < 0.1f * D + 0.06f * G * (1.0f - L)) s *= 0.3f;
        classic_jitter_ = classic_rng_.draw() * (0.025f * G + 0.003f);
        if (holding && saw_before < k.limiter_cut) {
            classic_fired_ = 0;
            s = 0;
        } else {
            classic_fired_ = 1;
        }
        classic_strength_ = s;
    }
    if (holding) {
        const float v = classic_saw_ + k.limiter_stutter_hz * dt_;
        classic_saw_ = v - std::trunc(v);
    } else {
        classic_saw_ = 0;
    }
    classic_fired_s_ += follow_coefficient(60.0f, dt_) * (classic_fired_ - classic_fired_s_);

    const float top = std::min(0.27f * fs_, 12000.0f) / std::max(F, 1.0f);
    const float sharp = std::max(std::min(top * top / 11.5f, 10.0f * shi + 12.0f * L + 8.0f), 2.5f);
    const float phase = classic_phase_;
    const float pulse = std::exp(-sharp * (1.0f + std::cos(2.0f * pi * phase))) * std::sqrt(sharp / 10.0f) *
                        classic_strength_;
    const float loud = 0.7f * std::max(0.3f * G, L) + 0.3f;
    const float r = c_rough_.lowpass(classic_rng_.draw());
    const float exc = loud * (1.0f + 0.25f * pressure_) * pulse * (1.0f + r * (1.1f * D + 2.0f * G + 1.1f));
    const float form = (1.0f - 0.65f * shi) * c_formant_[0].bandpass(exc) +
                       (0.75f - 0.15f * shi) * c_formant_[1].bandpass(exc) +
                       (0.5f + 0.4f * shi) * c_formant_[2].bandpass(exc) +
                       (0.25f + 0.2f * shi) * c_formant_[3].bandpass(exc) +
                       (0.12f + 0.18f * shi) * c_formant_[4].bandpass(exc);
    const float crack = c_crack_low_.lowpass(c_crack_high_.highpass(exc));

    const float lim = std::min(0.4f * fs_, 15000.0f);
    const auto fade = [lim](float x) { return std::clamp((lim - x) / (0.3f * lim), 0.0f, 1.0f); };
    const float a = std::sqrt(0.4f + 0.6f * L);
    float tone = 0;
    float ak = 1.0f;
    for (int order = 1; order <= 10; ++order) {
        const float fd = fade(static_cast<float>(order) * F);
        float c = 1.0f;
        if (order >= 2) {
            ak *= a;
            const auto& lh = tone_orders[static_cast<std::size_t>(order - 2)];
            c = (lh[0] + (lh[1] - lh[0]) * shi) * ak;
        }
        if (fd == 0.0f) continue;
        tone += fd * c * std::sin(2.0f * pi * static_cast<float>(order) * phase);
    }
    const float hp = (phase + static_cast<float>(classic_cylinder_ % 2)) / 2.0f;
    tone += (0.45f - 0.37f * shi) * fade(0.5f * F) * std::sin(2.0f * pi * hp) +
            (0.32f - 0.25f * shi) * fade(1.5f * F) * std::sin(6.0f * pi * hp) +
            (0.22f - 0.17f * shi) * fade(2.5f * F) * std::sin(10.0f * pi * hp) +
            (0.14f - 0.11f * shi) * fade(3.5f * F) * std::sin(14.0f * pi * hp);
    tone *= loud * (1.0f + 0.2f * pressure_) * classic_fired_s_;

    const float u5 = classic_rng_.draw();
    c_intake_.set(clamp_cutoff(2.2f * F + 320.0f, fs_), 1.3f, fs_);
    const float intake = c_intake_.bandpass(u5) * (0.1f + 0.9f * L);
    const float valves = c_valves_.bandpass(pulse * classic_rng_.draw());
    return (k.old_exhaust_mix * form + k.old_crack_mix * crack + k.old_tone_mix * tone +
            k.old_intake_mix * intake * (0.3f + 0.7f * N) + k.old_valves_mix * valves * (0.2f + 0.8f * N)) *
           (0.5f + 0.5f * N) * classic_gain_;
}

float Synth::sample() {
    const auto& p = params_;
    const auto& k = p.tune;
    const float a = follow_coefficient(80.0f, dt_);
    rpm_s_ += a * (p.rpm - rpm_s_);
    throttle_s_ += a * (held_throttle_ - throttle_s_);
    speed_s_ += a * (p.speed - speed_s_);
    rumble_s_ += a * (p.rumble - rumble_s_);
    slip_s_ += a * (p.slip_speed - slip_s_);
    throttle_input_s_ += a * (held_throttle_input_ - throttle_input_s_);

    const float h = limiter_hold_;
    limiter_hold_ = std::max(h - dt_, 0.0f);
    const bool holding = h > 0;

    // Limiter duck.
    const float duck_target =
        holding ? (p.airborne ? k.limiter_duck_air_db : k.limiter_duck_ground_db) : 0.0f;
    const float tau = std::max(holding ? k.limiter_duck_in_s : k.limiter_duck_out_s, 0.001f);
    duck_db_ += (1.0f - std::exp(-dt_ / tau)) * (duck_target - duck_db_);
    engine_gain_ = std::pow(10.0f, -duck_db_ / 20.0f) * k.engine_level;

    const float rpm = std::max(rpm_s_, 0.0f);
    float turbo_out = 0, vent = 0;
    turbo(rpm, turbo_out, vent);
    const float old = classic(rpm, holding);
    const VoiceInput in{rpm,        throttle_s_,   throttle_input_s_, pressure_,
                        p.idle_rpm, p.limiter_rpm, holding,           !p.clutch_locked};
    const float nw = voice_.sample(in, k, fs_);

    // Loudness matching: the classic model is the new voice's reference.
    const float ref = ref_lp2_.lowpass(ref_lp1_.lowpass(ref_eq2_.step(ref_eq1_.step(old))));
    const float newm = nw + k.model_lp_mix * (model_lp_.lowpass(nw) - nw);
    ref_ms_ += a_rms_ * (ref * ref - ref_ms_);
    new_ms_ += a_rms_ * (newm * newm - new_ms_);
    const float r = std::sqrt(ref_ms_) * k.engine_drive / k.rest_drive;
    const float news = r < 0.00001f ? 0.0f : newm * std::min(r / std::max(std::sqrt(new_ms_), 0.001f), 40.0f);
    const float b = k.new_blend;
    const float n = 1.0f / std::sqrt(b * b + (1.0f - b) * (1.0f - b));
    const float oldp = old * (1.0f - b) * n;
    const float newp = news * b * n;

    gear_phase_ += 42.0f * speed_s_ * dt_;
    if (gear_phase_ > 1.0f) gear_phase_ -= std::trunc(gear_phase_);
    const float gear = std::sin(2.0f * pi * gear_phase_) * k.gear_whine *
                       std::clamp(speed_s_ / 60.0f, 0.0f, 1.0f) * throttle_s_;

    const float eng = (turbo_out + oldp + 0.5f * gear) * p.car_level;
    own_ms_ += a_rms_ * (eng * eng - own_ms_);
    const float rms_own = std::sqrt(own_ms_);

    float rem = 0;
    for (std::size_t i = 0; i < remotes_.size(); ++i) {
        const float near = p.remote_near[i];
        if (!(near > 0.001f)) continue;
        auto& rv = remotes_[i];
        const float before = rv.rpm;
        rv.rpm += a * (p.remote_rpm[i] - rv.rpm);
        const float d = rv.rpm - before;
        rv.load +=
            follow_coefficient(8.0f, dt_) * (std::clamp(d * fs_ / 8000.0f + 0.55f, 0.05f, 1.0f) - rv.load);
        const VoiceInput rin{rv.rpm, rv.load, rv.load, 0.0f, p.idle_rpm, p.limiter_rpm, false, false};
        const float z = rv.ghost.lowpass(rv.voice.sample(rin, k, fs_));
        rv.mean_square += a_rms_ * (z * z - rv.mean_square);
        const float rms = std::sqrt(rv.mean_square);
        const float g =
            (rms_own <= 0.00001f || rms < 0.00001f) ? 1.0f : std::min(k.ghost_level * rms_own / rms, 40.0f);
        rv.gain += a_rms_ * (g - rv.gain);
        rem += near * rv.gain * z;
    }

    const GroundOut g = ground_.sample(p, GroundDrive{speed_s_, rumble_s_, slip_s_});

    // Output stage.
    const float x = eng + rem;
    const float y = 0.995f * dc_y_ + x - dc_x_;
    dc_x_ = x, dc_y_ = y;
    const float e = soft_clip(k.engine_drive * y);
    const float bus = bus_lp2_.lowpass(bus_lp1_.lowpass(bus_eq2_.step(bus_eq1_.step(e))));
    const float v = vent_lp_.lowpass(soft_clip(vent * p.car_level * k.engine_drive));
    const float engout = (bus + v) * engine_gain_;
    const float nn = newp * p.car_level;
    const float rest = soft_clip(k.rest_drive * (p.car_near * g.rest + engine_gain_ * nn));
    const float wind = p.car_near * k.air_drive * ground_.finish_gate() * g.wind;
    const float out = engout + rest + soft_clip(wind);

    const float engine_level = engout + k.rest_drive * engine_gain_ * nn;
    levels.engine_energy += static_cast<double>(engine_level * engine_level);
    levels.wind_energy += static_cast<double>(wind * wind);
    levels.samples += 1;

    old_ = old, new_ = nw, turbo_ = turbo_out;
    return out;
}

}  // namespace client::audio::synth
