#include "client/settings/look_tune/look_tune.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "common/tests/support/counting_allocator.hpp"
#include "common/tests/support/panic_text.hpp"

namespace {

using namespace client::settings::look_tune;

const LookKnob& knob_named(std::string_view name) {
    for (const LookKnob& knob : look_knobs())
        if (knob.name == name) return knob;
    ADD_FAILURE() << "no knob " << name;
    return look_knobs().front();
}

TEST(LookKnobs, EightFirstCallersShareOneStockStore) {
    std::vector<LookTune> seen(8);
    std::vector<LookStore*> stores(8);
    {
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < 8; ++i)
            callers.emplace_back([&, i] {
                seen[i] = look();
                stores[i] = &store();
            });
    }
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[i], LookTune::stock());
        EXPECT_EQ(stores[i], stores[0]);
    }
}

TEST(LookKnobs, TheTableInPanelOrder) {
    const auto& knobs = look_knobs();
    EXPECT_EQ(knobs.front().name, "look.tyre_blur_exposure");
    EXPECT_EQ(knobs[7].name, "look.least_sun_degrees");
    EXPECT_EQ(knobs.back().name, "look.underglow_relief");
    std::set<std::string_view> names;
    const LookTune one;
    std::set<const float*> fields;
    for (const LookKnob& knob : knobs) {
        names.insert(knob.name);
        fields.insert(&(one.*knob.field));
        EXPECT_TRUE(knob.name.starts_with("look.")) << knob.name;
        EXPECT_FALSE(knob.unit.empty()) << knob.name;
        EXPECT_LE(knob.minimum, knob.stock) << knob.name;
        EXPECT_LE(knob.stock, knob.maximum) << knob.name;
        EXPECT_FALSE(knob.differs_from_stock(look())) << knob.name;
    }
    EXPECT_EQ(names.size(), LOOK_KNOB_COUNT);
    EXPECT_EQ(fields.size(), LOOK_KNOB_COUNT) << "every knob its own field";
    EXPECT_EQ(sizeof(LookTune), LOOK_KNOB_COUNT * sizeof(float)) << "nothing but the knobs";

    const LookKnob& blur = knob_named("look.tyre_blur_exposure");
    EXPECT_EQ(blur.stock, 0.008333334f);
    EXPECT_EQ(blur.unit, "s");
    EXPECT_EQ(blur.group, "Picture: wheel and trail blur");
    const LookKnob& arrows = knob_named("look.holo_ahead");
    EXPECT_EQ(arrows.minimum, -200.0f);
    EXPECT_EQ(knob_named("look.fog_height").stock, 40.0f);
    EXPECT_EQ(knob_named("look.fog_air_height").stock, 1500.0f);
    EXPECT_EQ(knob_named("look.fog_air_depth").stock, 1.8f);
    EXPECT_EQ(knob_named("look.fog_air_depth").group, "Picture: fog");
    EXPECT_EQ(knob_named("look.starling_roll").unit, "deg");
    EXPECT_EQ(knob_named("look.holo_separation").unit, "m/s²");
}

TEST(LookKnobs, SettingAndResettingOneKnob) {
    const LookKnob& knob = knob_named("look.bumper_glow");
    const LookTune before = look();
    set_knob(knob, 5.0f);
    const LookTune after = look();
    EXPECT_EQ(before.bumper_glow, 2.4f) << "a copy keeps its value";
    EXPECT_EQ(after.bumper_glow, 5.0f);
    LookTune only_that = before;
    only_that.bumper_glow = 5.0f;
    EXPECT_EQ(after, only_that);
    EXPECT_TRUE(knob.differs_from_stock(after));
    set_knob(knob, std::nanf(""));
    EXPECT_TRUE(knob.differs_from_stock(look()));
    reset_knob(knob);
    EXPECT_FALSE(knob.differs_from_stock(look()));
    EXPECT_EQ(look(), LookTune::stock());
}

TEST(LookKnobs, AStockOutsideItsRangeStops) {
    LookTune odd = LookTune::stock();
    odd.fog_height = 500.0f;
    EXPECT_EQ(common::testing::panic_text([&] { (void)build_look_knobs(odd); }),
              "look knob look.fog_height has its stock value 500 outside 1..400");
    odd = LookTune::stock();
    odd.fog_air_depth = std::nanf("");
    EXPECT_EQ(common::testing::panic_text([&] { (void)build_look_knobs(odd); }),
              "look knob look.fog_air_depth has its stock value NaN outside 0..4");
    odd = LookTune::stock();
    odd.contrail_far = 0.05f;
    EXPECT_EQ(common::testing::panic_text([&] { (void)build_look_knobs(odd); }),
              "look knob look.contrail_far has its stock value 0.05 outside 0.1..0.99");
}

TEST(LookKnobs, ReadingAllocatesNothing) {
    (void)look();
    const auto before = common::testing::allocations_made_on_this_thread();
    float sum = 0.0f;
    for (int i = 0; i < 100; ++i) sum += look().fog_height;
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
    EXPECT_EQ(sum, 4000.0f);
}

}  // namespace
