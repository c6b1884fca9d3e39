// Bus effects as built: the filters' cookbook biquads, the limiter's
// coefficients, the two reverbs' delay structures, and their saved forms.

#include <gtest/gtest.h>

#include <cmath>

#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-sound/bus.hpp"
#include "kelvane-sound/effects/effect.hpp"

namespace kelvane_sound::effects {
namespace {

namespace kv = kelvane_core::visitor;

template <class T>
T reloaded(T value, T into) {
    kv::Visitor writer;
    EXPECT_TRUE(value.visit("Value", writer).has_value());
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    EXPECT_TRUE(reader.has_value());
    EXPECT_TRUE(into.visit("Value", *reader).has_value());
    return into;
}

TEST(Filters, DefaultBiquadsFollowTheCookbook) {
    const struct {
        Effect effect;
        std::array<float, 5> coefficients;  // b0 b1 b2 a1 a2
    } cases[] = {
        {LowPassFilterEffect{}, {0.0186204f, 0.0372408f, 0.0186204f, -1.4541738f, 0.5286554f}},
        {HighPassFilterEffect{}, {0.7457073f, -1.4914145f, 0.7457073f, -1.4541738f, 0.5286554f}},
        {BandPassFilterEffect{}, {0.1178362f, 0, -0.1178362f, -1.4541738f, 0.5286554f}},
        {AllPassFilterEffect{}, {0.5286554f, -1.4541738f, 1, -1.4541738f, 0.5286554f}},
        {LowShelfFilterEffect{}, {1, -1.4541738f, 0.5286554f, -1.4541738f, 0.5286554f}},
        {HighShelfFilterEffect{}, {1, -1.4541738f, 0.5286554f, -1.4541738f, 0.5286554f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(variant_name(c.effect));
        std::visit(
            [&c](const auto& e) {
                if constexpr (std::is_base_of_v<FilterSettings, std::decay_t<decltype(e)>>) {
                    EXPECT_EQ(e.cutoff_frequency_hz, 2200);
                    EXPECT_EQ(e.quality, 0.5f);
                    EXPECT_EQ(e.gain, 1);
                    const std::array<float, 5> got = {e.left.b0, e.left.b1, e.left.b2, e.left.a1, e.left.a2};
                    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(got[i], c.coefficients[i], 1e-6) << i;
                    EXPECT_EQ(e.left, e.right);
                    EXPECT_EQ(e.left.prev1, 0);
                } else {
                    ADD_FAILURE() << "not a filter";
                }
            },
            static_cast<const EffectVariant&>(c.effect));
    }
}

TEST(Limiter, CoefficientsFollowFromTheTimes) {
    LimiterEffect limiter;
    EXPECT_NEAR(limiter.attack_coeff, 0.9272002f, 1e-6);
    EXPECT_NEAR(limiter.release_coeff, 0.997735f, 1e-6);
    EXPECT_EQ(limiter.makeup_lin, 1);
    EXPECT_EQ(limiter.threshold_db, -3);
}

TEST(Reverb, ChannelsAreFreeverbShaped) {
    Reverb reverb;
    ASSERT_EQ(reverb.left.lp_fb_comb_filters.size(), 8u);
    ASSERT_EQ(reverb.right.all_pass_filters.size(), 4u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(reverb.left.lp_fb_comb_filters[i].delay_line.samples.size(), dsp::comb_lengths[i]);
        EXPECT_EQ(reverb.right.lp_fb_comb_filters[i].delay_line.samples.size(), dsp::comb_lengths[i] + 23);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reverb.left.all_pass_filters[i].delay_line.samples.size(), dsp::all_pass_lengths[i]);
        EXPECT_EQ(reverb.right.all_pass_filters[i].delay_line.samples.size(), dsp::all_pass_lengths[i] + 23);
        EXPECT_EQ(reverb.left.all_pass_filters[i].gain, 0.5f);
    }
    EXPECT_NEAR(reverb.left.lp_fb_comb_filters[0].feedback, 0.8852f, 1e-4);
    EXPECT_NEAR(reverb.left.lp_fb_comb_filters[0].feedback, std::pow(0.001, 1557.0 / 44'100 / 2), 1e-6);
    EXPECT_EQ(reverb.right.stereo_spread, 23u);

    // fc is used within 0 … 1 but kept as given.
    const auto high = dsp::ChannelReverb::create(0, 1.5f, 2);
    EXPECT_EQ(high.fc, 1.5f);
    EXPECT_NEAR(high.lp_fb_comb_filters[0].low_pass.b1, std::exp(-2 * 3.14159265358979), 1e-7);
    const auto low = dsp::ChannelReverb::create(0, -1, 2);
    EXPECT_EQ(low.lp_fb_comb_filters[0].low_pass.b1, 1);
    EXPECT_EQ(low.lp_fb_comb_filters[0].low_pass.a0, 0);
}

TEST(Reverb, LoadingRebuildsSilentChannels) {
    Reverb reverb;
    reverb.dry = 0.3f;
    reverb.decay_time = 4;
    reverb.fc = 0.5f;
    reverb.rebuild();
    reverb.left.lp_fb_comb_filters[0].delay_line.samples[5] = 0.7f;  // something ringing
    Effect loaded = reloaded(Effect(reverb), Effect{});
    const auto& got = std::get<Reverb>(loaded);
    EXPECT_EQ(got.dry, 0.3f);
    EXPECT_EQ(got.decay_time, 4);
    EXPECT_EQ(got.fc, 0.5f);
    EXPECT_EQ(got.left, dsp::ChannelReverb::create(0, 0.5f, 4));
    EXPECT_EQ(got.right, dsp::ChannelReverb::create(23, 0.5f, 4));
}

TEST(StereoReverb, BuffersAndLateNetwork) {
    StereoReverb reverb;
    EXPECT_EQ(reverb.pre_delay.buf.size(), 23'057u);
    EXPECT_EQ(reverb.pre_delay_samples, 882u);
    std::vector<std::size_t> diffusers;
    for (const auto& d : reverb.in_diffusers) diffusers.push_back(d.buf.buf.size());
    EXPECT_EQ(diffusers, (std::vector<std::size_t>{214, 163, 570, 418}));
    EXPECT_EQ(reverb.late.delays.front().buf.size(), 911u);
    EXPECT_EQ(reverb.late.delays.back().buf.size(), 3303u);
    EXPECT_EQ(reverb.late.diffusers[0].buf.buf.size(), 113u + 7);
    EXPECT_EQ(reverb.late.lengths[0], 907 * 0.5f);
    EXPECT_FALSE(reverb.dirty);
    // One pass of line 0: (907 + 113) × 0.5 frames.
    const float t = (907 * 0.5f + 113 * 0.5f) / 44'100;
    const float g_dc = std::pow(0.001f, t / 0.8f);
    const float r = std::pow(0.001f, t / (0.8f * 0.55f)) / g_dc;
    EXPECT_NEAR(reverb.late.absorb[0].b1, (1 - r) / (1 + r), 1e-6);
    EXPECT_NEAR(reverb.late.absorb[0].a0, g_dc * (1 - reverb.late.absorb[0].b1), 1e-6);

    reverb.size = 0.75f;
    reverb.pre_delay.buf[3] = 1;
    Effect loaded = reloaded(Effect(reverb), Effect{});
    const auto& got = std::get<StereoReverb>(loaded);
    EXPECT_TRUE(got.dirty);
    EXPECT_EQ(got.size_current, 0.75f);
    EXPECT_EQ(got.pre_delay, dsp::DelayBuf::create());
}

TEST(Effects, DebugFormsListEveryField) {
    const std::string biquad =
        "Biquad { b0: 1.0, b1: -1.4541738, b2: 0.52865535, a1: -1.4541738, a2: 0.52865535, prev1: 0.0, "
        "prev2: "
        "0.0 }";
    EXPECT_EQ(debug_text(Attenuate{0.25f}), "Attenuate(Attenuate { gain: 0.25 })");
    EXPECT_EQ(debug_text(HighShelfFilterEffect{}),
              "HighShelfFilter(HighShelfFilterEffect { cutoff_frequency_hz: 2200.0, gain: 1.0, quality: 0.5, "
              "left: " +
                  biquad + ", right: " + biquad + " })");
    EXPECT_EQ(debug_text(LimiterEffect{}),
              "Limiter(LimiterEffect { input_gain_lin: 1.0, threshold_db: -3.0, ratio: 20.0, knee_db: 6.0, "
              "attack_secs: 0.0003, release_secs: 0.01, makeup_db: 0.0, attack_coeff: 0.9272002, "
              "release_coeff: 0.997735, makeup_lin: 1.0, envelope: 0.0, peak_reduction_db_seen: 0.0, "
              "peak_input_seen: 0.0 })");

    // The reverbs: their settings first, then the structures with every
    // delay memory as its length.
    const std::string reverb = debug_text(Reverb{});
    EXPECT_TRUE(
        reverb.starts_with("Reverb(Reverb { dry: 1.0, wet: 1.0, decay_time: 2.0, fc: 0.25615, left: "
                           "ChannelReverb { fc: 0.25615, sample_rate: 44100, stereo_spread: 0, "
                           "lp_fb_comb_filters: [LpfComb { low_pass: OnePole { a0: "))
        << reverb;
    EXPECT_NE(reverb.find("delay_line: DelayLine { samples: [1557 samples], last: 0.0, pos: 0 }, feedback: "),
              std::string::npos);
    EXPECT_NE(
        reverb.find("all_pass_filters: [AllPass { delay_line: DelayLine { samples: [248 samples], last: "
                    "0.0, pos: 0 }, gain: 0.5 }"),
        std::string::npos);  // the right channel's first all-pass: 225 + 23
    EXPECT_TRUE(reverb.ends_with("gain: 0.5 }] } })")) << reverb.substr(reverb.size() - 40);

    StereoReverb stereo;
    stereo.dirty = true;
    const std::string text = debug_text(stereo);
    EXPECT_TRUE(
        text.starts_with("StereoReverb(StereoReverb { wet_l: 0.1, wet_r: 0.1, early_wet_l: 0.15, "
                         "early_wet_r: 0.15, decay_time: 0.8, hf_decay_ratio: 0.55, size: 0.5, "
                         "pre_delay_samples: 882, size_current: 0.5, dirty: true, pre_delay: DelayBuf { "
                         "buf: [23057 samples], pos: 0 }, in_diffusers: [Diffuser { buf: DelayBuf { buf: "
                         "[214 samples], pos: 0 }, base_len: 210.0, gain: 0.75, depth: 0.0, "))
        << text;
    EXPECT_NE(text.find("late: LateFDN { delays: [DelayBuf { buf: [911 samples], pos: 0 }, "),
              std::string::npos);
    EXPECT_NE(text.find("absorb: [Absorb { a0: "), std::string::npos);
    EXPECT_NE(text.find("lengths: [453.5, 524.5, "), std::string::npos);
    EXPECT_TRUE(text.ends_with("0.0] } })")) << text.substr(text.size() - 40);
}

TEST(Effects, SavedIdsPickTheVariant) {
    const std::array<Effect, 10> all = {Attenuate{},           Reverb{},          LowPassFilterEffect{},
                                        HighPassFilterEffect{}, BandPassFilterEffect{}, AllPassFilterEffect{},
                                        LowShelfFilterEffect{}, HighShelfFilterEffect{}, LimiterEffect{},
                                        StereoReverb{}};
    for (std::size_t id = 0; id < all.size(); ++id) {
        // Read over an effect of another kind.
        Effect full = reloaded(all[id], Effect(LimiterEffect{}));
        if (auto* stereo = std::get_if<StereoReverb>(&full)) {
            EXPECT_TRUE(stereo->dirty);  // its size update is due
            stereo->update_size_and_absorption();
        }
        EXPECT_EQ(full.index(), id);
        EXPECT_TRUE(full == all[id]) << id;
    }
    Effect unknown = Attenuate{0.5f};
    kv::Visitor writer;
    {
        auto region = writer.enter_region("E");
        std::uint32_t id = 10;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader.has_value());
    auto failed = unknown.visit("E", *reader);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().to_string(), "user defined error: Unknown ID for type `Effect`: `10`");
}

}  // namespace
}  // namespace kelvane_sound::effects
