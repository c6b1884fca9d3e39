// The life clock: whole steps of 1/30 s from the frames' life times, at
// most four a frame, no step over a jump, and the blend between the last
// two states; the material clocks a frame sets.

#include <gtest/gtest.h>

#include <filesystem>

#include "client/life/swarms.hpp"
#include "client/scene/map_render.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::life {
namespace life_clock_test {
namespace {

namespace ks = kelvane_impl::scene;

TEST(LifeClock, StepsWholeThirtiethsOfASecond) {
    struct Case {
        const char* what;
        std::vector<float> times;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"the first call steps nothing", {100.0f}, {0}},
        {"a jump of over a second steps nothing, then the clock goes on", {5.0f, 6.5f, 6.55f}, {0, 0, 1}},
        {"a step back steps nothing", {5.0f, 5.05f, 4.0f, 4.05f}, {0, 1, 0, 2}},
        {"half a second is four steps at most", {3.0f, 3.5f}, {0, 4}},
    };
    for (const Case& c : cases) {
        Swarms swarms;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            const ClockTick tick = swarms.advance(c.times[i]);
            EXPECT_EQ(tick.steps, c.steps[i]) << c.what << ", call " << i;
            EXPECT_GE(tick.blend, 0.0f) << c.what;
            EXPECT_LE(tick.blend, 1.0f) << c.what;
            if (i == 0) {
                EXPECT_EQ(tick.blend, 0.0f) << c.what;
            }
        }
    }
}

TEST(LifeClock, CallsATwentiethOfASecondApartStepOnceOrTwice) {
    // 0.05 s is a step and a half: one step, then two with the debt, by
    // turns (the clock's rounding may let a debt of just under one step
    // wait a call).
    Swarms swarms;
    int total = 0;
    (void)swarms.advance(0.0f);
    for (int i = 1; i <= 40; ++i) {
        const ClockTick tick = swarms.advance(0.05f * static_cast<float>(i));
        EXPECT_TRUE(tick.steps == 1 || tick.steps == 2) << i;
        EXPECT_GE(tick.blend, 0.0f);
        EXPECT_LE(tick.blend, 1.0f);
        total += tick.steps;
    }
    EXPECT_GE(total, 59);  // 2 s of steps
    EXPECT_LE(total, 60);
}

TEST(LifeClock, ASlowFrameDropsTheTimeBeyondOneStep) {
    Swarms swarms;
    (void)swarms.advance(3.0f);
    const ClockTick tick = swarms.advance(3.5f);
    EXPECT_EQ(tick.steps, 4);
    EXPECT_EQ(swarms.step_debt, life_step);
    EXPECT_EQ(tick.blend, 1.0f);
    // The step left over runs on the next frame, even one whose clock is lost.
    EXPECT_EQ(swarms.advance(std::nanf("")).steps, 1);
}

class LifeMaterials : public ::testing::Test {
protected:
    LifeMaterials() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~LifeMaterials() override { std::filesystem::current_path(before_); }
    static std::optional<float> float_property(const MaterialResource& resource, std::string_view name) {
        auto material = resource.data_ref();
        const auto* binding = material->binding_ref("properties");
        if (binding == nullptr || binding->as_property_group() == nullptr) return std::nullopt;
        const auto* property = binding->as_property_group()->property_ref(name);
        const auto* value =
            property ? std::get_if<kelvane_material::material_property::Float>(property) : nullptr;
        return value ? std::optional<float>(value->value) : std::nullopt;
    }
    std::filesystem::path before_;
    ks::Scene scene_ = ks::Scene::create();
};

TEST_F(LifeMaterials, EveryFrameSetsTheHologramClockAndTheVapourFade) {
    // No life at all, only the two materials.
    Swarms swarms;
    life_mesh_material(swarms.life_material);
    swarms.hologram_material = scene::map_render::shader_material("sky_hologram");
    struct Case {
        float life_time, shown;
    };
    for (const Case c : {Case{3725.5f, 125.5f}, Case{-10.0f, -10.0f}, Case{12.0f, 12.0f}}) {
        swarms.place(scene_.graph, c.life_time);
        EXPECT_EQ(float_property(*swarms.hologram_material, "time"), c.shown) << c.life_time;
        EXPECT_EQ(float_property(*swarms.life_material, "vapourFar"), 0.7f);
    }
}

TEST_F(LifeMaterials, AWarmFrameAllocatesNothing) {
    namespace sc = game::scenery;
    const NodeHandle root =
        ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("map_root")).build(scene_.graph);
    Swarms swarms = Swarms::make(
        scene_.graph, root,
        {{sc::Murmuration{600, 40.0f}, 1, {-60, 60, 250}},
         {sc::Skein{9, 0, 1200, 15, 200, 0}, 2, {40, 70, 180}},
         {sc::Holograms{12, 80.0f}, 3, {0, 60, 200}},
         {sc::Fleet{sc::Vessel::Fishing, 3, 50, 5, 1, 0, false}, 4, {75, 0, 130}},
         {sc::Flight{sc::Craft::Plane, 1, 0, 1500, 40, 60, 2.6458f, 300, 1, 0}, 5, {-20, 70, 200}},
         {sc::Flight{sc::Craft::Jet, 2, 0, 8000, 200, 120, 0.875f, 300, 1, 0}, 6, {0, 350, 3000}}},
        {{{-300, 900, 3500}, {1, 0, 0}, 30000, 600, 0.4767f}});
    const auto frame = [&](int i) { swarms.place(scene_.graph, 40.0f + 0.02f * static_cast<float>(i)); };
    // Warm: every list has grown to the most this stretch of the clock needs.
    for (int i = 0; i <= 60; ++i) frame(i);
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i <= 60; ++i) frame(i);
    EXPECT_EQ(common::testing::allocations_made_on_this_thread() - before, 0u);
}

}  // namespace
}  // namespace life_clock_test
}  // namespace client::life
