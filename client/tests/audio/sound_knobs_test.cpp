// The sound knob list: its sections in order, the changed knobs that get
// saved, the slider scales, and the builder's checks.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/audio/tune/sound_knobs.hpp"
#include "common/panic.hpp"

namespace client::audio {
namespace {

const SoundKnob& knob_named(std::string_view key) {
    for (const auto& k : sound_knobs())
        if (k.key == key) return k;
    ADD_FAILURE() << "no knob " << key;
    return sound_knobs().front();
}

TEST(SoundKnobs, SixHundredFiveInTwentyFourSectionsInOrder) {
    const auto& list = sound_knobs();
    ASSERT_EQ(list.size(), 605u);
    EXPECT_EQ(list.front().key, "sound.squeal_start");
    EXPECT_EQ(list.back().key, "sound.surfaces.mud.scrape");
    const std::vector<std::pair<std::string, std::size_t>> expected{
        {"Sound: tires", 17},
        {"Sound: water", 4},
        {"Sound: mud", 11},
        {"Sound: skis", 14},
        {"Wheel effects: skis", 13},
        {"Wheel effects: sparks", 10},
        {"Wheel effects: haze", 2},
        {"Wheel effects: thrown ground", 30},
        {"Sound: wind and walls", 19},
        {"Sound: engine burn", 13},
        {"Sound: exhaust and intake", 15},
        {"Sound: engine feel", 15},
        {"Sound: mix", 40},
        {"Sound: suspension", 2},
        {"Sound: music", 18},
        {"Sound: ambience", 18},
        {"Sound: ambience beds", 179},
        {"Sound: ambience sources", 76},
        {"Sound: voice", 2},
        {"Sound: menu", 13},
        {"Sound: bumpers", 22},
        {"Sound: cannons", 26},
        {"Sound: flippers", 16},
        {"Sound: surfaces", 30},
    };
    std::vector<std::pair<std::string, std::size_t>> seen;
    std::set<std::string> keys;
    for (const auto& k : list) {
        if (seen.empty() || seen.back().first != k.section) seen.emplace_back(std::string(k.section), 0);
        ++seen.back().second;
        EXPECT_TRUE(k.key.starts_with("sound.")) << k.key;
        EXPECT_TRUE(keys.insert(k.key).second) << k.key << " twice";
        EXPECT_LT(k.min, k.max) << k.key;
        EXPECT_TRUE(k.stock >= k.min && k.stock <= k.max) << k.key;
        if (k.logarithmic) {
            EXPECT_GT(k.min, 0.0f) << k.key;
        }
    }
    EXPECT_EQ(seen, expected) << "sections are contiguous and in order";

    EXPECT_EQ(knob_named("sound.ambience.bed.world.city_mountains.city").index, 0u);
    EXPECT_EQ(knob_named("sound.ambience.source.life.airliner.jet").index, 0u);
    EXPECT_EQ(knob_named("sound.surfaces.asphalt.scrape").index, 0u);
    EXPECT_EQ(knob_named("sound.squeal_hz").unit, "Hz");

    // Every knob reads and writes its own one float and nothing else.
    for (const auto& k : list) {
        SoundTune t;
        k.set(t, k.max);
        const auto changed = changed_sound(t);
        if (k.max == k.stock) continue;
        ASSERT_EQ(changed.size(), 1u) << k.key;
        EXPECT_EQ(changed[0], &k);
        EXPECT_EQ(k.get(t), k.max);
    }
}

TEST(SoundKnobs, ChangedKnobsAreTheOnesSaved) {
    SoundTune t;
    EXPECT_TRUE(changed_sound(t).empty());
    const auto& hz = knob_named("sound.squeal_hz");
    struct Row {
        float value;
        std::size_t changed;
    };
    for (const auto& r :
         {Row{881.0f, 1}, Row{880.0f, 0}, Row{std::numeric_limits<float>::quiet_NaN(), 1}, Row{880.0f, 0}}) {
        hz.set(t, r.value);
        const auto changed = changed_sound(t);
        ASSERT_EQ(changed.size(), r.changed) << r.value;
        if (r.changed) {
            EXPECT_EQ(changed[0]->key, "sound.squeal_hz");
        }
    }
    // Round trip: what the tuning file gets (key, value, stock) restores the
    // same tuning when written back through the setters.
    SoundTune edited;
    knob_named("sound.wind_top_ms").set(edited, 80.0f);
    knob_named("sound.ambience.source.world.turbine.whoosh").set(edited, -12.5f);
    knob_named("sound.surfaces.ice.sing").set(edited, 0.25f);
    std::vector<std::pair<std::string, float>> saved;
    for (const auto* k : changed_sound(edited)) saved.emplace_back(k->key, k->get(edited));
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].first, "sound.wind_top_ms");
    EXPECT_EQ(saved[1].first, "sound.ambience.source.world.turbine.whoosh");
    EXPECT_EQ(saved[2].first, "sound.surfaces.ice.sing");
    SoundTune restored;
    for (const auto& [key, value] : saved) knob_named(key).set(restored, value);
    EXPECT_TRUE(restored == edited);

    // The shares of a tyre in water have no knob.
    SoundTune wet;
    EXPECT_EQ(wet.water_sing, 0.04f);
    EXPECT_EQ(wet.water_scrape, 0.12f);
    wet.water_sing = 0.5f;
    wet.water_scrape = 0.5f;
    wet.bed_db[200] = 3.0f;  // past the used rows
    wet.source_db[100] = 3.0f;
    EXPECT_TRUE(changed_sound(wet).empty());
}

TEST(SoundKnobs, SliderScalesLinearAndLogarithmic) {
    const auto& hz = knob_named("sound.squeal_hz");
    const auto& bed = knob_named("sound.ambience.bed.world.city.city");
    const auto& gear = knob_named("sound.gear_whine");
    ASSERT_TRUE(hz.logarithmic);
    ASSERT_FALSE(bed.logarithmic);
    SoundTune t;
    EXPECT_NEAR(hz.slider_position(t), 0.3825, 0.00005);
    EXPECT_NEAR(bed.slider_position(t), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(gear.slider_position(t), 1.0) << "a stock at its maximum";
    struct Row {
        const SoundKnob* k;
        double position;
        float value;
    };
    const Row rows[] = {{&hz, 0.5, 1224.7449f}, {&hz, -0.2, 300.0f}, {&hz, 1.3, 5000.0f},
                        {&hz, 0.0, 300.0f},     {&bed, 0.5, -10.0f}, {&bed, 1.0, 20.0f}};
    for (const auto& r : rows) {
        SoundTune s;
        r.k->set_from_slider(s, r.position);
        EXPECT_NEAR(r.k->get(s), r.value, 0.0001f) << r.k->key << " at " << r.position;
    }
    struct Shown {
        const SoundKnob* k;
        float value;
        double position;
    };
    const Shown shown[] = {{&hz, 100.0f, 0.0},
                           {&hz, 9000.0f, 1.0},
                           {&hz, std::numeric_limits<float>::quiet_NaN(), 0.0},
                           {&bed, -100.0f, 0.0},
                           {&bed, 50.0f, 1.0}};
    for (const auto& r : shown) {
        SoundTune s;
        r.k->set(s, r.value);
        EXPECT_EQ(r.k->slider_position(s), r.position) << r.k->key << " = " << r.value;
    }
    SoundTune s;
    hz.set(s, 1000.0f);
    EXPECT_FALSE(hz.is_stock(s));
    hz.reset(s);
    EXPECT_TRUE(hz.is_stock(s));
}

std::string knob_stop_of(const std::function<void()>& f) {
    common::PanicCatcher catcher;
    try {
        f();
    } catch (const common::PanicCaught& caught) {
        return caught.what();
    }
    return "no stop";
}

TEST(SoundKnobs, TheBuilderStopsOnABrokenKnob) {
    const auto plain = [](const SoundTune& t, std::uint32_t) { return t.squeal_rough; };
    const auto set = [](SoundTune&, std::uint32_t, float) {};
    struct Row {
        const char* key;
        float min, max;
        bool log;
        SoundKnob::Getter get;
        const char* message;
    };
    const Row rows[] = {
        {"x", 0, 5, false, +[](const SoundTune&, std::uint32_t) { return 6.0f; },
         "sound knob x has its stock value 6 outside 0..5"},
        {"x", 1, 1, false, +plain, "sound knob x has an empty range"},
        {"x", 0, 2, true, +plain, "sound knob x is logarithmic with a non-positive minimum"},
        {"x", 0, 5, false,
         +[](const SoundTune&, std::uint32_t) { return std::numeric_limits<float>::infinity(); },
         "sound knob x has its stock value inf outside 0..5"},
        {"x", 0.5f, 2.5f, false, +[](const SoundTune&, std::uint32_t) { return 0.1f; },
         "sound knob x has its stock value 0.1 outside 0.5..2.5"},
    };
    for (const auto& r : rows) {
        SoundKnobBuilder b;
        EXPECT_EQ(knob_stop_of([&] { b.add(r.key, "S", "u", r.min, r.max, r.log, r.get, set); }), r.message);
    }
    SoundKnobBuilder b;
    b.add("sound.a", "S", "u", 0, 1, false, +plain, set);
    EXPECT_EQ(knob_stop_of([&] { b.add("sound.a", "S", "u", 0, 1, false, +plain, set); }),
              "sound knob sound.a is listed twice");
}

}  // namespace
}  // namespace client::audio
