// The ambience mix with voices built in the test: silence without messages,
// the equal-power crossfade of beds (and a second bed inside a crossfade),
// voices that play only while their slot's cue names them, slam counts, the
// stadium's closing-in of nature beds, the duck, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/audio/ambience/mix.hpp"
#include "common/panic.hpp"

namespace client::audio::ambience::mix_tests {
namespace {

constexpr float rate = 8000;

// A voice that says one value, counting its samples and starts.
struct Probe {
    std::size_t samples = 0, starts = 0;
    bool sounds = true;
};
class SteadyGen final : public Gen {
public:
    SteadyGen(float value, std::shared_ptr<Probe> probe) : value_(value), probe_(std::move(probe)) {}
    float sample() override {
        ++probe_->samples;
        return value_;
    }
    void start() override { ++probe_->starts; }
    bool sounding() const override { return probe_->sounds; }

private:
    float value_;
    std::shared_ptr<Probe> probe_;
};
class ToneGen final : public Gen {
public:
    explicit ToneGen(float hz) : step_(hz / rate) {}
    float sample() override {
        phase_ = voices::fraction(phase_ + step_);
        return std::sin(voices::tau * phase_);
    }

private:
    float step_, phase_ = 0;
};

std::unique_ptr<Gen> steady(float value, std::shared_ptr<Probe> probe = std::make_shared<Probe>()) {
    return std::make_unique<SteadyGen>(value, std::move(probe));
}

Layer layer_of(Body body, float width = 1.0f, bool nature = false) {
    Layer layer;
    layer.body = std::move(body);
    layer.width = width;
    layer.nature = nature;
    return layer;
}
// A bed heard on the left only (or the right only).
Beds side_bed(bool left) {
    Beds beds;
    beds.layers.push_back(layer_of(Body{Pair{steady(left ? 1.0f : 0.0f), steady(left ? 0.0f : 1.0f)}}));
    return beds;
}
Beds bed_of(Layer layer) {
    Beds beds;
    beds.layers.push_back(std::move(layer));
    return beds;
}

EmitterVoice voice_of(std::uint32_t id, std::uint64_t row, tables::Trigger trigger,
                      std::unique_ptr<Gen> gen) {
    EmitterVoice v;
    v.body = Body{Mono{std::move(gen)}};
    v.id = id;
    v.row = row;
    v.trigger = trigger;
    return v;
}

std::array<SourceCue, 8> no_cues() {
    return {};
}

struct Rig {
    std::pair<AmbienceLink, AmbienceMix> pair = AmbienceMix::make(rate);
    AmbienceLink& link = pair.first;
    AmbienceMix& mix = pair.second;
    SoundTune tune{};
    std::array<SourceCue, 8> cues = no_cues();
    float gain = 1, stadium = 0;

    // One block of `frames`, the last frame kept.
    Frame block(std::size_t frames) {
        mix.begin_block(cues, tune, gain, stadium);
        Frame last;
        for (std::size_t i = 0; i < frames; ++i) last = mix.frame();
        return last;
    }
    Frame run(float secs, std::size_t block_frames = 64) {
        Frame last;
        for (auto left = static_cast<std::size_t>(secs * rate); left > 0;) {
            const std::size_t n = std::min(left, block_frames);
            last = block(n);
            left -= n;
        }
        return last;
    }
};

float db(double x) {
    return static_cast<float>(20.0 * std::log10(x));
}

TEST(AmbienceMix, WithoutMessagesItIsSilent) {
    Rig rig;
    rig.cues[0] = SourceCue{.id = 4, .gain = 1, .pan = 0, .muffle = 0, .count = 0, .row = 3};
    for (int b = 0; b < 100; ++b) {
        rig.mix.begin_block(rig.cues, rig.tune, 1.0f, 0.5f);
        for (int i = 0; i < 64; ++i) {
            const Frame f = rig.mix.frame();
            ASSERT_EQ(f.left, 0.0f);
            ASSERT_EQ(f.right, 0.0f);
        }
    }
}

TEST(AmbienceMix, BedsCrossfadeWithEqualPowerOverTheFadeTime) {
    Rig rig;
    rig.link.send(side_bed(true));
    rig.run(4.0f);  // the first bed rose and the level settled
    EXPECT_EQ(rig.mix.crossfade(), 1.0f);
    EXPECT_EQ(rig.mix.fading(), 0u);
    rig.link.send(side_bed(false));
    rig.mix.begin_block(rig.cues, rig.tune, 1.0f, 0.0f);
    EXPECT_EQ(rig.mix.beds(), 1u);
    EXPECT_EQ(rig.mix.fading(), 1u);
    const auto frames = static_cast<std::size_t>(rig.tune.ambience_fade_s * rate);
    float last_fall = 2;
    for (std::size_t i = 0; i < frames + 10; ++i) {
        if (i % 64 == 0 && i > 0) rig.mix.begin_block(rig.cues, rig.tune, 1.0f, 0.0f);
        const Frame f = rig.mix.frame();
        const float level = rig.mix.level();
        const float fall = f.left / level, rise = f.right / level;
        ASSERT_NEAR(rise * rise + fall * fall, 1.0f, 1e-4f) << "frame " << i;
        ASSERT_LE(fall, last_fall);
        last_fall = fall;
    }
    EXPECT_EQ(rig.mix.crossfade(), 1.0f);
    EXPECT_EQ(rig.mix.fading(), 0u) << "the faded bed is let go of once the fade ends";
    rig.link.release_spent();
}

TEST(AmbienceMix, ASecondBedInsideACrossfadeDropsTheOldestAndFallsFromFullWeight) {
    Rig rig;
    // The oldest bed is loud on both sides: any of it left would show.
    rig.link.send(bed_of(layer_of(Body{Mono{steady(100.0f)}}, 0.0f)));
    rig.run(4.0f);
    rig.link.send(side_bed(true));
    const Frame halfway = rig.run(rig.tune.ambience_fade_s / 2.0f);
    EXPECT_GT(halfway.left / rig.mix.level(), 50.0f) << "the oldest bed still fades out";
    rig.link.send(side_bed(false));
    rig.mix.begin_block(rig.cues, rig.tune, 1.0f, 0.0f);
    EXPECT_EQ(rig.mix.beds(), 1u);
    EXPECT_EQ(rig.mix.fading(), 1u);
    const Frame first = rig.mix.frame();
    EXPECT_NEAR(first.left / rig.mix.level(), 1.0f, 1e-3f) << "the half-risen bed now falls from full weight";
    EXPECT_NEAR(first.right / rig.mix.level(), 0.0f, 2e-3f) << "the new bed rises from nothing";
}

TEST(AmbienceMix, AVoicePlaysOnlyWhileItsSlotsCueNamesIt) {
    using tables::Trigger;
    struct Case {
        const char* name;
        std::uint32_t cue_id;
        std::uint16_t cue_row;
        bool heard;
    };
    const Case cases[] = {
        {"its id and row", 7, 2, true},
        {"another id", 8, 2, false},
        {"another row", 7, 3, false},
        {"an empty cue", 0, 0xFFFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto probe = std::make_shared<Probe>();
        rig.link.send(Voice{.slot = 5, .voice = voice_of(7, 2, Trigger::passing, steady(0.5f, probe))});
        rig.cues[5] =
            SourceCue{.id = c.cue_id, .gain = 1, .pan = 0, .muffle = 0, .count = 0, .row = c.cue_row};
        const Frame f = rig.run(1.0f);
        if (c.heard) {
            EXPECT_GT(probe->samples, 0u);
            EXPECT_GT(f.left, 0.0f);
        } else {
            EXPECT_EQ(probe->samples, 0u) << "a stale voice is not advanced";
            EXPECT_EQ(f.left, 0.0f);
        }
    }
}

TEST(AmbienceMix, AVoicePansWithItsCueAndFallsSilentWithIt) {
    using tables::Trigger;
    Rig rig;
    auto probe = std::make_shared<Probe>();
    rig.link.send(Voice{.slot = 0, .voice = voice_of(1, 0, Trigger::passing, steady(0.5f, probe))});
    rig.cues[0] = SourceCue{.id = 1, .gain = 1, .pan = -1, .muffle = 0, .count = 0, .row = 0};
    const Frame left = rig.run(2.0f);
    EXPECT_GT(left.left, 0.1f);
    EXPECT_NEAR(left.right, 0.0f, 1e-3f);
    rig.cues[0].gain = 0;
    rig.run(2.0f);
    const std::size_t before = probe->samples;
    const Frame quiet = rig.run(0.5f);
    EXPECT_EQ(probe->samples, before) << "a faded passing voice stops advancing";
    EXPECT_EQ(quiet.left, 0.0f);
}

TEST(AmbienceMix, SlamAndKnockVoicesStartOncePerChangeOfTheirCount) {
    using tables::Trigger;
    for (const Trigger trigger : {Trigger::slam, Trigger::knock}) {
        SCOPED_TRACE(std::string(tables::word(trigger)));
        Rig rig;
        auto probe = std::make_shared<Probe>();
        rig.link.send(Voice{.slot = 2, .voice = voice_of(3, 1, trigger, steady(0.5f, probe))});
        rig.cues[2] = SourceCue{.id = 3, .gain = 1, .pan = 0, .muffle = 0, .count = 0, .row = 1};
        rig.run(0.1f);
        EXPECT_EQ(probe->starts, 0u);
        rig.cues[2].count = 2;  // up by two between blocks
        rig.run(0.1f);
        EXPECT_EQ(probe->starts, 1u);
        rig.cues[2].count = 3;
        rig.run(0.1f);
        EXPECT_EQ(probe->starts, 2u);
    }
}

TEST(AmbienceMix, ANowAndThenVoiceStartsAfterItsWaitOnlyWhileHeard) {
    using tables::Trigger;
    Rig rig;
    auto probe = std::make_shared<Probe>();
    probe->sounds = false;
    auto v = voice_of(9, 4, Trigger::now_and_then, steady(0.0f, probe));
    v.wait = 0.5f;
    v.every = tables::Every{1.0f, 1.0f};
    rig.link.send(Voice{.slot = 1, .voice = std::move(v)});
    rig.cues[1] = SourceCue{.id = 9, .gain = 0, .pan = 0, .muffle = 0, .count = 0, .row = 4};
    rig.run(1.0f);
    EXPECT_EQ(probe->starts, 0u) << "unheard, it waits";
    rig.cues[1].gain = 0.5f;
    rig.run(0.25f);
    EXPECT_EQ(probe->starts, 1u) << "heard, its overdue event comes at once";
    rig.run(1.0f);
    EXPECT_EQ(probe->starts, 2u) << "then one a second";
    probe->sounds = true;
    rig.run(2.0f);
    EXPECT_EQ(probe->starts, 2u) << "never over itself";
}

TEST(AmbienceMix, TheStadiumClosesInOnNatureBedsOnly) {
    struct Case {
        const char* name;
        float hz;
        bool nature;
        float stadium;
        float low_db, high_db;  // the change of level it must show
    };
    const Case cases[] = {
        {"open air leaves nature alone", 200, true, 0, -0.1f, 0.1f},
        {"a stadium lowers nature by 15 dB", 200, true, 1, -15.6f, -14.4f},
        {"and low-passes it at 1500 Hz", 3000, true, 1, -60, -25},
        {"a plain bed is not touched", 3000, false, 1, -0.1f, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto heard = [&](float stadium) {
            Rig rig;
            rig.stadium = stadium;
            rig.link.send(bed_of(layer_of(Body{Mono{std::make_unique<ToneGen>(c.hz)}}, 0.0f, c.nature)));
            rig.run(8.0f);  // the crossfade, the level and the stadium glide settle
            double sum = 0;
            const auto n = static_cast<std::size_t>(rate);
            for (std::size_t i = 0; i < n; ++i) {
                if (i % 64 == 0) rig.mix.begin_block(rig.cues, rig.tune, rig.gain, rig.stadium);
                const double x = rig.mix.frame().left;
                sum += x * x;
            }
            return std::sqrt(sum / static_cast<double>(n));
        };
        const float change = db(heard(c.stadium) / heard(0));
        EXPECT_GE(change, c.low_db);
        EXPECT_LE(change, c.high_db);
    }
}

TEST(AmbienceMix, TheDuckLowersEightDecibelsWithItsAttackAndRelease) {
    Rig rig;
    rig.link.send(bed_of(layer_of(Body{Mono{steady(1.0f)}}, 0.0f)));
    const float open = rig.run(4.0f).left;
    rig.mix.duck = 1;
    const float attacked = rig.run(rig.tune.ambience_duck_attack_s).left;
    EXPECT_NEAR(db(attacked / open), -8.0f * (1.0f - std::exp(-1.0f)), 0.1f);
    const float held = rig.run(1.0f).left;
    EXPECT_NEAR(db(held / open), -8.0f, 0.01f);
    rig.mix.duck = 0;
    const float released = rig.run(rig.tune.ambience_duck_release_s).left;
    EXPECT_NEAR(db(released / open), -8.0f * std::exp(-1.0f), 0.1f);
}

TEST(AmbienceMix, BrokenHandoversStopTheProgram) {
    common::PanicCatcher catcher;
    {
        Rig rig;
        rig.link.send(Voice{.slot = 8, .voice = std::nullopt});
        EXPECT_THROW(rig.block(1), common::PanicCaught);
    }
    {
        Rig rig;
        Layer layer = layer_of(Body{Mono{steady(1.0f)}});
        layer.row = 256;
        rig.link.send(bed_of(std::move(layer)));
        EXPECT_THROW(rig.block(1), common::PanicCaught);
    }
    {
        Rig rig;
        rig.link.send(Voice{.slot = 0, .voice = voice_of(1, 128, tables::Trigger::passing, steady(1.0f))});
        EXPECT_THROW(rig.block(1), common::PanicCaught);
    }
    EXPECT_THROW(AmbienceMix::make(10.0f), common::PanicCaught);
}

TEST(AmbienceMix, WhatTheMixLetsGoOfIsFreedByTheLink) {
    Rig rig;
    auto probe = std::make_shared<Probe>();
    rig.link.send(Voice{.slot = 0, .voice = voice_of(1, 0, tables::Trigger::passing, steady(1.0f, probe))});
    rig.block(1);
    EXPECT_EQ(probe.use_count(), 2);
    rig.link.send(Voice{.slot = 0, .voice = std::nullopt});
    rig.block(1);
    EXPECT_FALSE(rig.mix.voice(0).has_value());
    EXPECT_EQ(probe.use_count(), 2) << "the replaced voice waits for the game's thread";
    rig.link.release_spent();
    EXPECT_EQ(probe.use_count(), 1);
}

}  // namespace
}  // namespace client::audio::ambience::mix_tests
