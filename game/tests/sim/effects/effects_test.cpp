#include "game/sim/effects/effects.hpp"

#include <gtest/gtest.h>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim {
namespace {

using game::tests::v;

EffectSpan ticks(std::uint32_t n) {
    return {EffectSpan::Tag::ticks, n};
}
constexpr EffectSpan not_given{EffectSpan::Tag::not_given, 0};
constexpr EffectSpan until_reset{EffectSpan::Tag::until_reset, 0};

struct Fixture {
    car::CarParams params = car::CarParams::gt_v10();
    car::CarState state;
    Effects effects;

    void trigger(EffectKind kind, EffectSpan span = not_given) {
        effects.trigger_for(kind, span, state, params);
    }
};

TEST(EffectKind, NamesAsMapsWriteThem) {
    EXPECT_EQ(effect_kind_from_name("turbo"), EffectKind::Turbo);
    EXPECT_EQ(effect_kind_from_name("spring4"), EffectKind::Spring4);
    EXPECT_EQ(effect_kind_from_name("reactor"), EffectKind::RocketBooster);
    EXPECT_EQ(effect_kind_from_name("rocketbooster"), EffectKind::RocketBooster);
    EXPECT_EQ(effect_kind_from_name("Turbo"), std::nullopt);
    EXPECT_EQ(effect_kind_from_name(""), std::nullopt);
    for (std::size_t i = 0; i < effect_kind_count; ++i) {
        EXPECT_EQ(effect_kind_from_name(effect_kind_names[i]), static_cast<EffectKind>(i));
    }
}

TEST(Effects, TurboPushFadesWithItsSquare) {
    Fixture f;
    f.trigger(EffectKind::Turbo);
    EXPECT_EQ(f.effects.modifiers(Fixed(0.0), Fixed(0.0)).push, Fixed(24.75));
    f.effects.after_step();
    const Fixed share = Fixed(399.0) / Fixed(400.0);
    EXPECT_EQ(f.effects.modifiers(Fixed(0.0), Fixed(0.0)).push, (Fixed(24.75) * share) * share);
    for (int i = 0; i < 399; ++i) f.effects.after_step();
    EXPECT_EQ(f.effects.modifiers(Fixed(0.0), Fixed(0.0)), Modifiers{});
}

TEST(Effects, LaterTurboReplacesTheForce) {
    Fixture f;
    f.trigger(EffectKind::SuperTurbo);
    EXPECT_EQ(f.effects.active(), std::vector{EffectKind::SuperTurbo});
    f.trigger(EffectKind::Turbo);
    EXPECT_EQ(f.effects.turbo_force, Fixed(24.75));
    EXPECT_EQ(f.effects.active(), std::vector{EffectKind::Turbo});
}

TEST(Effects, RocketAndOverdriveModifiers) {
    Fixture f;
    f.trigger(EffectKind::RocketBooster);
    f.trigger(EffectKind::Overdrive, until_reset);
    const Modifiers m = f.effects.modifiers(Fixed(0.5), Fixed(-0.25));
    EXPECT_EQ(m.rocket_lift, Fixed(8.0));
    EXPECT_EQ(m.push, Fixed(5.0));
    EXPECT_EQ(m.rocket_turn, Fixed(1.0));
    EXPECT_EQ(m.power, Fixed(1.6));
    for (int i = 0; i < 5000; ++i) f.effects.after_step();
    EXPECT_EQ(f.effects.active(), std::vector{EffectKind::Overdrive});  // until a reset pad
    f.trigger(EffectKind::Reset);
    EXPECT_EQ(f.effects.active(), std::vector<EffectKind>{});
    EXPECT_EQ(f.effects.triggered, (1u << 2) | (1u << 5) | (1u << 3));
}

TEST(Effects, SkisLastTheirSpanOrUntilReset) {
    Fixture f;
    f.trigger(EffectKind::SkisFront, ticks(20));
    f.trigger(EffectKind::SkisRear);
    EXPECT_EQ(f.effects.modifiers(Fixed(0.0), Fixed(0.0)).skis, (std::array{true, true, true, true}));
    EXPECT_EQ(f.effects.active(), std::vector{EffectKind::SkisAll});
    for (int i = 0; i < 19; ++i) f.effects.after_step();
    EXPECT_TRUE(f.effects.skis_front);
    f.effects.after_step();
    EXPECT_FALSE(f.effects.skis_front);
    EXPECT_EQ(f.effects.skis_total[0], 0u);
    for (int i = 0; i < 1000; ++i) f.effects.after_step();
    EXPECT_EQ(f.effects.modifiers(Fixed(0.0), Fixed(0.0)).skis, (std::array{false, false, true, true}));
    EXPECT_EQ(f.effects.active(), std::vector{EffectKind::SkisRear});
}

TEST(Effects, SpringsLaunchTheCar) {
    Fixture f;
    // A plain spring kicks along the car's up: here the car lies on its side.
    f.state.orientation = {Fixed(0.0), Fixed(0.0), Fixed(0.7071067811865476), Fixed(0.7071067811865476)};
    f.state.velocity = v(1, 2, 3);
    f.trigger(EffectKind::Spring);
    EXPECT_NEAR(f.state.velocity.x.to_f64(), 1.0 - 9.0, 1e-12);
    EXPECT_NEAR(f.state.velocity.y.to_f64(), 2.0, 1e-12);

    // At 30 m/s over the ground a level-2 spring launches at 29 − 10 · 0.1.
    f.state.velocity = v(18, -3, 24);
    f.trigger(EffectKind::Spring2);
    EXPECT_EQ(f.state.velocity, v(18, 28, 24));
    // It never takes upward speed away.
    f.state.velocity = v(18, 40, 24);
    f.trigger(EffectKind::Spring2);
    EXPECT_EQ(f.state.velocity.y, Fixed(40.0));
}

TEST(Effects, DescriptionsFollowTheSpanInForce) {
    struct Case {
        EffectKind kind;
        EffectSpan span;
        const char* text;
    };
    const Case cases[] = {
        {EffectKind::Turbo, not_given, "forward kick that fades over 2 s"},
        {EffectKind::Turbo, ticks(100), "forward kick that fades over 0.5 s"},
        {EffectKind::Turbo, ticks(200), "forward kick that fades over 1 s"},
        {EffectKind::Turbo, ticks(399), "forward kick that fades over 2 s"},
        {EffectKind::SuperTurbo, ticks(50), "double forward kick that fades over 0.3 s"},
        {EffectKind::RocketBooster, until_reset,
         "falls slowly, throttle pushes, steering turns in the air, until a reset pad"},
        {EffectKind::Overdrive, not_given, "60% more engine power for 4 s"},
        {EffectKind::Overdrive, ticks(1000), "60% more engine power, 5 s"},
        {EffectKind::SkisFront, not_given,
         "front wheels glide and steer on edges until a reset pad, the rears drive"},
        {EffectKind::SkisRear, ticks(20), "rear wheels glide, the tail drifts, 0.1 s"},
        {EffectKind::SkisAll, ticks(3000), "a sled: coasts and carves, no drive, no brake, 15 s"},
        {EffectKind::RocketBooster, ticks(4294967294),
         "falls slowly, throttle pushes, steering turns in the air, 21474836.5 s"},
        {EffectKind::Reset, not_given, "ends every effect on the car"},
        {EffectKind::Spring3, not_given, "throws the car straight up onto a platform 3 levels (24 m) above"},
    };
    for (const Case& k : cases) {
        Fixture f;
        f.trigger(k.kind, k.span);
        EXPECT_EQ(f.effects.described(k.kind), k.text) << name_of(k.kind);
    }
    EXPECT_EQ(Effects{}.described(EffectKind::RocketBooster),
              "falls slowly for 6 s, throttle pushes, steering turns in the air");
}

}  // namespace
}  // namespace game::sim
