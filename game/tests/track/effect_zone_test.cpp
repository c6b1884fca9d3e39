#include "game/track/effect_zone.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace game::track {
namespace {

using sim::EffectKind;
using sim::EffectSpan;

constexpr EffectSpan not_given{EffectSpan::Tag::not_given, 0};
constexpr EffectSpan until_reset{EffectSpan::Tag::until_reset, 0};
constexpr EffectSpan ticks(std::uint32_t n) {
    return {EffectSpan::Tag::ticks, n};
}

// The problem texts start with the pad's node name in quotes.
common::Result<EffectSpan> problem(const std::string& text) {
    return common::fail("'Effect_Pad': " + text);
}

TEST(EffectSpan, ReadsTheSpanFromTheExtrasOrReportsTheProblem) {
    const std::string range = "`effect_secs` must be above 0 and no more than 3600 s, got ";
    const std::string at_once =
        " pad acts at once and lasts no time, so it takes neither `effect_secs` nor `effect_until_reset`";
    const std::string kick =
        " is a kick that fades over its time, so it takes `effect_secs` but not `effect_until_reset`";
    const struct {
        EffectKind kind;
        std::optional<std::string> extras;
        common::Result<EffectSpan> span;
    } cases[] = {
        // Extras that say nothing usable leave the kind's own duration.
        {EffectKind::Turbo, std::nullopt, not_given},
        {EffectKind::Turbo, "not json", not_given},
        {EffectKind::Turbo, "[1, 2]", not_given},
        {EffectKind::Turbo, "{}", not_given},
        {EffectKind::Spring, R"({"colour": "red"})", not_given},
        {EffectKind::RocketBooster, R"({"effect_until_reset": 0})", not_given},
        // Seconds become whole ticks, halves away from zero, at least one.
        {EffectKind::Turbo, R"({"effect_secs": 0.001})", ticks(1)},
        {EffectKind::Turbo, R"({"effect_secs": 0.0025})", ticks(1)},
        {EffectKind::SuperTurbo, R"({"effect_secs": 1})", ticks(200)},
        {EffectKind::Overdrive, R"({"effect_secs": 2.0, "effect_until_reset": false})", ticks(400)},
        {EffectKind::SkisAll, R"({"effect_secs": 3600})", ticks(720000)},
        {EffectKind::Turbo, R"({"effect_secs": 3600.01})", problem(range + "3600.01")},
        {EffectKind::Turbo, R"({"effect_secs": 0})", problem(range + "0")},
        {EffectKind::Turbo, R"({"effect_secs": -1.5})", problem(range + "-1.5")},
        {EffectKind::Turbo, R"({"effect_secs": "2"})",
         problem(R"(`effect_secs` must be a number of seconds, got "2")")},
        {EffectKind::Turbo, R"({"effect_secs": null})",
         problem("`effect_secs` must be a number of seconds, got null")},
        // Until the next reset pad.
        {EffectKind::RocketBooster, R"({"effect_until_reset": true})", until_reset},
        {EffectKind::SkisFront, R"({"effect_until_reset": 1})", until_reset},
        {EffectKind::Turbo, R"({"effect_until_reset": "yes"})",
         problem(R"(`effect_until_reset` must be true or false, got "yes")")},
        {EffectKind::Turbo, R"({"effect_until_reset": 1.0})",
         problem("`effect_until_reset` must be true or false, got 1.0")},
        {EffectKind::Spring, R"({"effect_until_reset": [2]})",
         problem("`effect_until_reset` must be true or false, got [2]")},
        {EffectKind::Overdrive, R"({"effect_secs": 2, "effect_until_reset": true})",
         problem("give either `effect_secs` or `effect_until_reset`, not both")},
        // Kinds that take no span, or no open-ended one.
        {EffectKind::Spring, R"({"effect_secs": 1})", problem("a spring" + at_once)},
        {EffectKind::Spring3, R"({"effect_until_reset": true})", problem("a spring3" + at_once)},
        {EffectKind::Reset, R"({"effect_secs": 1})", problem("a reset" + at_once)},
        {EffectKind::Turbo, R"({"effect_until_reset": true})", problem("a turbo" + kick)},
        {EffectKind::SuperTurbo, R"({"effect_until_reset": 1})", problem("a superturbo" + kick)},
    };
    for (const auto& c : cases) {
        const common::Result<EffectSpan> span = effect_span("Effect_Pad", c.kind, c.extras);
        EXPECT_EQ(span, c.span) << c.extras.value_or("(no extras)") << " on a " << sim::name_of(c.kind)
                                << (span ? "" : ": " + span.error().message);
    }
}

TEST(EffectSpan, DeeplyNestedExtrasAreNotTakenAsExtras) {
    const std::string deep =
        R"({"effect_secs": 1, "more": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(effect_span("Effect_Pad", EffectKind::Turbo, deep), not_given);
    const std::string shallow =
        R"({"effect_secs": 1, "more": )" + std::string(20, '[') + std::string(20, ']') + "}";
    EXPECT_EQ(effect_span("Effect_Pad", EffectKind::Turbo, shallow), ticks(200));
}

}  // namespace
}  // namespace game::track
