#pragma once
// The ten effects a bus may chain, with the settings and the working memory
// processing would start from. Nothing here runs audio through them; they
// are built, saved, loaded and copied whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-sound/dsp/biquad.hpp"
#include "kelvane-sound/dsp/reverb_parts.hpp"

namespace kelvane_sound::effects {

namespace kv = kelvane_core::visitor;

struct Attenuate {
    float gain = 1;
    friend bool operator==(const Attenuate&, const Attenuate&) = default;
};

// The six filter effects share one layout; they differ in their biquads
// (Audio EQ Cookbook forms at 44,100 Hz).
struct FilterSettings {
    float cutoff_frequency_hz = 2200;
    float gain = 1;
    float quality = 0.5f;
    dsp::Biquad left;
    dsp::Biquad right;
    friend bool operator==(const FilterSettings&, const FilterSettings&) = default;
};

enum class FilterKind { LowPass, HighPass, BandPass, AllPass, LowShelf, HighShelf };

// The cookbook biquad of the kind (the band-pass is the constant-skirt-gain
// form; the shelves take `gain` as a linear amplitude), normalised so that
// a0 = 1, with zero state.
dsp::Biquad filter_biquad(FilterKind kind, float cutoff_hz, float quality, float gain);

template <FilterKind K>
struct FilterEffect : FilterSettings {
    static constexpr FilterKind kind = K;
    FilterEffect() {
        left = filter_biquad(K, cutoff_frequency_hz, quality, gain);
        right = left;
    }
    friend bool operator==(const FilterEffect&, const FilterEffect&) = default;
};

using LowPassFilterEffect = FilterEffect<FilterKind::LowPass>;
using HighPassFilterEffect = FilterEffect<FilterKind::HighPass>;
using BandPassFilterEffect = FilterEffect<FilterKind::BandPass>;
using AllPassFilterEffect = FilterEffect<FilterKind::AllPass>;
using LowShelfFilterEffect = FilterEffect<FilterKind::LowShelf>;
using HighShelfFilterEffect = FilterEffect<FilterKind::HighShelf>;

struct LimiterEffect {
    float input_gain_lin = 1;
    float threshold_db = -3;
    float ratio = 20;
    float knee_db = 6;
    float attack_secs = 0.0003f;
    float release_secs = 0.01f;
    float makeup_db = 0;
    float attack_coeff = 0;   // e^(−1 / (attack_secs × 44,100))
    float release_coeff = 0;  // e^(−1 / (release_secs × 44,100))
    float makeup_lin = 1;     // 10^(makeup_db / 20)
    float envelope = 0;
    float peak_reduction_db_seen = 0;
    float peak_input_seen = 0;

    LimiterEffect();
    friend bool operator==(const LimiterEffect&, const LimiterEffect&) = default;
};

// A stereo pair of comb/all-pass reverbs (the right one 23 samples longer).
struct Reverb {
    float dry = 1;
    float wet = 1;
    float decay_time = 2;  // s
    float fc = 0.25615f;
    dsp::ChannelReverb left;
    dsp::ChannelReverb right;

    Reverb();
    // Silent channels built from `fc` and `decay_time`.
    void rebuild();
    friend bool operator==(const Reverb&, const Reverb&) = default;
};

struct StereoReverb {
    float wet_l = 0.1f;
    float wet_r = 0.1f;
    float early_wet_l = 0.15f;
    float early_wet_r = 0.15f;
    float decay_time = 0.8f;  // s
    float hf_decay_ratio = 0.55f;
    float size = 0.5f;
    std::uint32_t pre_delay_samples = 882;  // 20 ms
    float size_current = 0.5f;
    bool dirty = false;
    dsp::DelayBuf pre_delay;
    std::vector<dsp::Diffuser> in_diffusers;
    dsp::LateFDN late;

    StereoReverb();
    // The late lines' lengths and absorption for `size_current`; clears
    // `dirty`.
    void update_size_and_absorption();
    friend bool operator==(const StereoReverb&, const StereoReverb&) = default;
};

using EffectVariant = std::variant<Attenuate, Reverb, LowPassFilterEffect, HighPassFilterEffect, BandPassFilterEffect,
                                   AllPassFilterEffect, LowShelfFilterEffect, HighShelfFilterEffect, LimiterEffect,
                                   StereoReverb>;

// A bus effect; its saved id is its index in the variant (0 `Attenuate` …
// 9 `StereoReverb`). The default is `Attenuate` with gain 1.
struct Effect : EffectVariant {
    using EffectVariant::EffectVariant;
    Effect() : EffectVariant(Attenuate{}) {}

    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor);
};

std::string_view variant_name(const Effect& effect);
// The variant's name and its payload with every field in order:
// "Attenuate(Attenuate { gain: 1.0 })"; delay memories show their length.
std::string debug_text(const Effect& effect);

}  // namespace kelvane_sound::effects
