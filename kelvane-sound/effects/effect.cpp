#include "kelvane-sound/effects/effect.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_sound::effects {

dsp::Biquad filter_biquad(FilterKind kind, float cutoff_hz, float quality, float gain) {
    const double w0 = 2.0 * std::numbers::pi * static_cast<double>(cutoff_hz) / 44'100.0;
    const double cos_w0 = std::cos(w0);
    const double sin_w0 = std::sin(w0);
    const double alpha = sin_w0 / (2.0 * static_cast<double>(quality));
    const double a = std::sqrt(std::max(static_cast<double>(gain), 0.0));  // shelf amplitude
    const double root_a = std::sqrt(a);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (kind) {
        case FilterKind::LowPass:
            b0 = (1 - cos_w0) / 2, b1 = 1 - cos_w0, b2 = (1 - cos_w0) / 2;
            a0 = 1 + alpha, a1 = -2 * cos_w0, a2 = 1 - alpha;
            break;
        case FilterKind::HighPass:
            b0 = (1 + cos_w0) / 2, b1 = -(1 + cos_w0), b2 = (1 + cos_w0) / 2;
            a0 = 1 + alpha, a1 = -2 * cos_w0, a2 = 1 - alpha;
            break;
        case FilterKind::BandPass:
            b0 = sin_w0 / 2, b1 = 0, b2 = -sin_w0 / 2;
            a0 = 1 + alpha, a1 = -2 * cos_w0, a2 = 1 - alpha;
            break;
        case FilterKind::AllPass:
            b0 = 1 - alpha, b1 = -2 * cos_w0, b2 = 1 + alpha;
            a0 = 1 + alpha, a1 = -2 * cos_w0, a2 = 1 - alpha;
            break;
        case FilterKind::LowShelf:
            b0 = a * ((a + 1) - (a - 1) * cos_w0 + 2 * root_a * alpha);
            b1 = 2 * a * ((a - 1) - (a + 1) * cos_w0);
            b2 = a * ((a + 1) - (a - 1) * cos_w0 - 2 * root_a * alpha);
            a0 = (a + 1) + (a - 1) * cos_w0 + 2 * root_a * alpha;
            a1 = -2 * ((a - 1) + (a + 1) * cos_w0);
            a2 = (a + 1) + (a - 1) * cos_w0 - 2 * root_a * alpha;
            break;
        case FilterKind::HighShelf:
            b0 = a * ((a + 1) + (a - 1) * cos_w0 + 2 * root_a * alpha);
            b1 = -2 * a * ((a - 1) + (a + 1) * cos_w0);
            b2 = a * ((a + 1) + (a - 1) * cos_w0 - 2 * root_a * alpha);
            a0 = (a + 1) - (a - 1) * cos_w0 + 2 * root_a * alpha;
            a1 = 2 * ((a - 1) - (a + 1) * cos_w0);
            a2 = (a + 1) - (a - 1) * cos_w0 - 2 * root_a * alpha;
            break;
    }
    return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
            static_cast<float>(a1 / a0), static_cast<float>(a2 / a0), 0.0f, 0.0f};
}

LimiterEffect::LimiterEffect()
    : attack_coeff(std::exp(-1.0f / (attack_secs * 44'100.0f))),
      release_coeff(std::exp(-1.0f / (release_secs * 44'100.0f))),
      makeup_lin(std::pow(10.0f, makeup_db / 20.0f)) {}

Reverb::Reverb() {
    rebuild();
}

void Reverb::rebuild() {
    left = dsp::ChannelReverb::create(0, fc, decay_time);
    right = dsp::ChannelReverb::create(23, fc, decay_time);
}

StereoReverb::StereoReverb()
    : dirty(true), pre_delay(dsp::DelayBuf::create()), in_diffusers(dsp::build_in_diffusers()), late(dsp::LateFDN::create()) {
    update_size_and_absorption();
}

void StereoReverb::update_size_and_absorption() {
    for (std::size_t i = 0; i < dsp::late_lines; ++i) {
        const float delay = static_cast<float>(dsp::late_delay_lengths[i]);
        const float diffuser = static_cast<float>(dsp::late_diffuser_lengths[i]);
        late.lengths[i] = delay * size_current;
        const float t = (delay * size_current + diffuser * size_current) / 44'100.0f;  // s, one pass
        float g_dc = std::pow(0.001f, t / decay_time);
        const float g_hf = std::pow(0.001f, t / (decay_time * hf_decay_ratio));
        if (std::isnan(g_dc)) g_dc = 1e-12f;
        float r = g_hf / std::max(g_dc, 1e-12f);
        r = std::isnan(r) ? 0.0001f : std::clamp(r, 0.0001f, 0.9999f);
        auto& absorb = late.absorb[i];
        absorb.b1 = (1 - r) / (1 + r);
        absorb.a0 = g_dc * (1 - absorb.b1);
    }
    dirty = false;
}

namespace {

kv::VisitResult visit_payload(Attenuate& e, kv::Visitor& visitor) {
    return kv::visit(e.gain, "Gain", visitor);
}

template <FilterKind K>
kv::VisitResult visit_payload(FilterEffect<K>& e, kv::Visitor& visitor) {
    if (auto r = kv::visit(e.cutoff_frequency_hz, "CutoffFrequencyHz", visitor); !r) return r;
    if (auto r = kv::visit(e.gain, "Gain", visitor); !r) return r;
    if (auto r = kv::visit(e.quality, "Quality", visitor); !r) return r;
    if (auto r = e.left.visit("Left", visitor); !r) return r;
    return e.right.visit("Right", visitor);
}

kv::VisitResult visit_payload(Reverb& e, kv::Visitor& visitor) {
    if (auto r = kv::visit(e.dry, "Dry", visitor); !r) return r;
    if (auto r = kv::visit(e.wet, "Wet", visitor); !r) return r;
    if (auto r = kv::visit(e.decay_time, "DecayTime", visitor); !r) return r;
    if (auto r = kv::visit(e.fc, "Fc", visitor); !r) return r;
    if (visitor.is_reading()) e.rebuild();
    return {};
}

kv::VisitResult visit_payload(LimiterEffect& e, kv::Visitor& visitor) {
    const std::array<std::pair<float*, const char*>, 13> fields = {{
        {&e.input_gain_lin, "InputGainLin"},
        {&e.threshold_db, "ThresholdDb"},
        {&e.ratio, "Ratio"},
        {&e.knee_db, "KneeDb"},
        {&e.attack_secs, "AttackSecs"},
        {&e.release_secs, "ReleaseSecs"},
        {&e.makeup_db, "MakeupDb"},
        {&e.attack_coeff, "AttackCoeff"},
        {&e.release_coeff, "ReleaseCoeff"},
        {&e.makeup_lin, "MakeupLin"},
        {&e.envelope, "Envelope"},
        {&e.peak_reduction_db_seen, "PeakReductionDbSeen"},
        {&e.peak_input_seen, "PeakInputSeen"},
    }};
    for (const auto& [value, name] : fields) {
        if (auto r = kv::visit(*value, name, visitor); !r) return r;
    }
    return {};
}

kv::VisitResult visit_payload(StereoReverb& e, kv::Visitor& visitor) {
    const std::array<std::pair<float*, const char*>, 7> fields = {{
        {&e.wet_l, "WetL"},
        {&e.wet_r, "WetR"},
        {&e.early_wet_l, "EarlyWetL"},
        {&e.early_wet_r, "EarlyWetR"},
        {&e.decay_time, "DecayTime"},
        {&e.hf_decay_ratio, "HfDecayRatio"},
        {&e.size, "Size"},
    }};
    for (const auto& [value, name] : fields) {
        if (auto r = kv::visit(*value, name, visitor); !r) return r;
    }
    if (auto r = kv::visit(e.pre_delay_samples, "PreDelaySamples", visitor); !r) return r;
    if (visitor.is_reading()) {
        // Silent memories; the size update is due before the next use.
        e.pre_delay = dsp::DelayBuf::create();
        e.in_diffusers = dsp::build_in_diffusers();
        e.late = dsp::LateFDN::create();
        e.size_current = e.size;
        e.dirty = true;
    }
    return {};
}

template <std::size_t I>
void emplace_default(EffectVariant& value) {
    value.emplace<I>();
}

}  // namespace

kv::VisitResult Effect::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(index());
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        constexpr std::size_t count = std::variant_size_v<EffectVariant>;
        if (id >= count) return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `Effect`: `{}`", id)));
        static constexpr auto emplacers = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(EffectVariant&), count>{&emplace_default<I>...};
        }(std::make_index_sequence<count>{});
        emplacers[id](*this);
    }
    auto payload = visitor.enter_region("0");
    if (!payload) return kv::fail(std::move(payload.error()));
    return std::visit([&visitor](auto& effect) { return visit_payload(effect, visitor); },
                      static_cast<EffectVariant&>(*this));
}

std::string_view variant_name(const Effect& effect) {
    static constexpr std::array<std::string_view, 10> names = {
        "Attenuate",     "Reverb",         "LowPassFilter",   "HighPassFilter", "BandPassFilter",
        "AllPassFilter", "LowShelfFilter", "HighShelfFilter", "Limiter",        "StereoReverb"};
    return names[effect.index()];
}

namespace {

std::string f32(float value) {
    return common::debug_f32(value);
}

constexpr std::array<std::string_view, 6> filter_type_names = {
    "LowPassFilterEffect", "HighPassFilterEffect", "BandPassFilterEffect",
    "AllPassFilterEffect", "LowShelfFilterEffect", "HighShelfFilterEffect"};

std::string payload_text(const Attenuate& e) {
    return fmt::format("Attenuate {{ gain: {} }}", f32(e.gain));
}

template <FilterKind K>
std::string payload_text(const FilterEffect<K>& e) {
    return fmt::format("{} {{ cutoff_frequency_hz: {}, gain: {}, quality: {}, left: {}, right: {} }}",
                       filter_type_names[static_cast<std::size_t>(K)], f32(e.cutoff_frequency_hz),
                       f32(e.gain), f32(e.quality), dsp::debug_text(e.left), dsp::debug_text(e.right));
}

std::string payload_text(const LimiterEffect& e) {
    return fmt::format(
        "LimiterEffect {{ input_gain_lin: {}, threshold_db: {}, ratio: {}, knee_db: {}, attack_secs: {}, "
        "release_secs: {}, makeup_db: {}, attack_coeff: {}, release_coeff: {}, makeup_lin: {}, envelope: {}, "
        "peak_reduction_db_seen: {}, peak_input_seen: {} }}",
        f32(e.input_gain_lin), f32(e.threshold_db), f32(e.ratio), f32(e.knee_db), f32(e.attack_secs),
        f32(e.release_secs), f32(e.makeup_db), f32(e.attack_coeff), f32(e.release_coeff), f32(e.makeup_lin),
        f32(e.envelope), f32(e.peak_reduction_db_seen), f32(e.peak_input_seen));
}

std::string payload_text(const Reverb& e) {
    return fmt::format("Reverb {{ dry: {}, wet: {}, decay_time: {}, fc: {}, left: {}, right: {} }}",
                       f32(e.dry), f32(e.wet), f32(e.decay_time), f32(e.fc), dsp::debug_text(e.left),
                       dsp::debug_text(e.right));
}

std::string payload_text(const StereoReverb& e) {
    std::string diffusers = "[";
    for (std::size_t i = 0; i < e.in_diffusers.size(); ++i) {
        if (i > 0) diffusers += ", ";
        diffusers += dsp::debug_text(e.in_diffusers[i]);
    }
    diffusers += "]";
    return fmt::format(
        "StereoReverb {{ wet_l: {}, wet_r: {}, early_wet_l: {}, early_wet_r: {}, decay_time: {}, "
        "hf_decay_ratio: {}, size: {}, pre_delay_samples: {}, size_current: {}, dirty: {}, pre_delay: {}, "
        "in_diffusers: {}, late: {} }}",
        f32(e.wet_l), f32(e.wet_r), f32(e.early_wet_l), f32(e.early_wet_r), f32(e.decay_time),
        f32(e.hf_decay_ratio), f32(e.size), e.pre_delay_samples, f32(e.size_current), e.dirty,
        dsp::debug_text(e.pre_delay), diffusers, dsp::debug_text(e.late));
}

}  // namespace

std::string debug_text(const Effect& effect) {
    const std::string payload =
        std::visit([](const auto& e) { return payload_text(e); }, static_cast<const EffectVariant&>(effect));
    return fmt::format("{}({})", variant_name(effect), payload);
}

}  // namespace kelvane_sound::effects
