#include "game/sim/effects/effects.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"

namespace game::sim {

namespace {

constexpr std::uint32_t turbo_default_ticks = 400;      // 2 s
constexpr std::uint32_t rocket_default_ticks = 1200;    // 6 s
constexpr std::uint32_t overdrive_default_ticks = 800;  // 4 s
constexpr Fixed turbo_kick{24.75};
constexpr Fixed superturbo_kick{49.5};

// The length of a timed effect: its default, a pad's own ticks, or until reset.
std::uint32_t timed_span(EffectSpan span, std::uint32_t fallback) {
    switch (span.tag) {
        case EffectSpan::Tag::ticks:
            return span.ticks;
        case EffectSpan::Tag::until_reset:
            return effect_until_reset;
        case EffectSpan::Tag::not_given:
            return fallback;
    }
    return fallback;
}

// Skis count 0 for "until a reset pad", which is also their default.
std::uint32_t skis_span(EffectSpan span) {
    return span.tag == EffectSpan::Tag::ticks ? span.ticks : 0;
}

std::uint32_t count_down(std::uint32_t left) {
    if (left == 0 || left == effect_until_reset) return left;
    return left - 1;
}

std::string span_text(std::uint32_t ticks) {
    if (ticks == effect_until_reset) return "until a reset pad";
    // Tenths of a second, rounded half up: 2 s is 400 ticks.
    const std::uint64_t c = std::uint64_t{ticks} * 10 + 100;
    const std::uint64_t whole = c / 2000;
    const std::uint64_t tenth = (c / 200) % 10;
    if (tenth != 0) return fmt::format("{}.{} s", whole, tenth);
    return fmt::format("{} s", whole);
}

}  // namespace

void Effects::trigger_for(EffectKind kind, EffectSpan span, car::CarState& state,
                          const car::CarParams& params) {
    triggered |= std::uint32_t{1} << static_cast<unsigned>(kind);
    switch (kind) {
        case EffectKind::Turbo:
        case EffectKind::SuperTurbo:
            turbo_left = turbo_total = timed_span(span, turbo_default_ticks);
            turbo_force = kind == EffectKind::Turbo ? turbo_kick : superturbo_kick;
            return;
        case EffectKind::RocketBooster:
            rocket_left = rocket_total = timed_span(span, rocket_default_ticks);
            return;
        case EffectKind::Overdrive:
            overdrive_left = overdrive_total = timed_span(span, overdrive_default_ticks);
            return;
        case EffectKind::Reset: {
            const std::uint32_t kept = triggered;
            *this = Effects{};
            triggered = kept;
            return;
        }
        case EffectKind::Spring: {
            const Vec3 up = state.orientation.rotate({Fixed(0.0), Fixed(1.0), Fixed(0.0)});
            state.velocity = state.velocity + up * params.spring.bump;
            return;
        }
        case EffectKind::SkisFront:
            skis_front = true;
            skis_left[0] = skis_total[0] = skis_span(span);
            return;
        case EffectKind::SkisRear:
            skis_rear = true;
            skis_left[1] = skis_total[1] = skis_span(span);
            return;
        case EffectKind::SkisAll:
            skis_front = skis_rear = true;
            skis_left[0] = skis_total[0] = skis_left[1] = skis_total[1] = skis_span(span);
            return;
        case EffectKind::Spring1:
        case EffectKind::Spring2:
        case EffectKind::Spring3:
        case EffectKind::Spring4: {
            const std::size_t level =
                static_cast<std::size_t>(kind) - static_cast<std::size_t>(EffectKind::Spring1);
            Vec3& v = state.velocity;
            const Fixed level_speed = (v.z * v.z + v.x * v.x).sqrt();
            const Fixed launch =
                ((level_speed - Fixed(40.0)) * params.spring.lift_gain[level] + params.spring.lift[level])
                    .max(Fixed(1.0));
            v.y = v.y.max(launch);
            return;
        }
    }
}

void Effects::after_step() {
    turbo_left = count_down(turbo_left);
    rocket_left = count_down(rocket_left);
    overdrive_left = count_down(overdrive_left);
    for (int side = 0; side < 2; ++side) {
        if (skis_left[side] == 0) continue;
        --skis_left[side];
        if (skis_left[side] != 0) continue;
        (side == 0 ? skis_front : skis_rear) = false;
        skis_total[side] = 0;
    }
}

Modifiers Effects::modifiers(Fixed throttle, Fixed steering) const {
    Modifiers m;
    if (turbo_left != 0) {
        const std::uint32_t total = turbo_total != 0 ? turbo_total : turbo_default_ticks;
        const Fixed f = Fixed(static_cast<double>(turbo_left)) / Fixed(static_cast<double>(total));
        m.push = Fixed(0.0) + (turbo_force * f) * f;
    }
    if (rocket_left != 0) {
        m.rocket_lift = Fixed(8.0);
        m.push = throttle * Fixed(10.0) + m.push;
        m.rocket_turn = steering * Fixed(-4.0);
    }
    if (overdrive_left != 0) m.power = Fixed(1.6);
    m.skis = {skis_front, skis_front, skis_rear, skis_rear};
    return m;
}

std::vector<EffectKind> Effects::active() const {
    std::vector<EffectKind> out;
    if (turbo_left != 0)
        out.push_back(turbo_force == superturbo_kick ? EffectKind::SuperTurbo : EffectKind::Turbo);
    if (rocket_left != 0) out.push_back(EffectKind::RocketBooster);
    if (overdrive_left != 0) out.push_back(EffectKind::Overdrive);
    if (skis_front && skis_rear) {
        out.push_back(EffectKind::SkisAll);
    } else if (skis_front) {
        out.push_back(EffectKind::SkisFront);
    } else if (skis_rear) {
        out.push_back(EffectKind::SkisRear);
    }
    return out;
}

std::string Effects::described(EffectKind kind) const {
    struct Timed {
        std::uint32_t now;
        std::uint32_t fallback;
        const char* plain;   // the text at the default span
        const char* clause;  // the text before a span of the pad's own
        bool fades;          // "… over {span}" instead of "…, {span}"
    };
    Timed t{};
    switch (kind) {
        case EffectKind::Reset:
            return "ends every effect on the car";
        case EffectKind::Spring:
            return "launches the car off its wheels";
        case EffectKind::Spring1:
            return "throws the car straight up onto a platform 1 level (8 m) above";
        case EffectKind::Spring2:
            return "throws the car straight up onto a platform 2 levels (16 m) above";
        case EffectKind::Spring3:
            return "throws the car straight up onto a platform 3 levels (24 m) above";
        case EffectKind::Spring4:
            return "throws the car straight up onto a platform 4 levels (32 m) above";
        case EffectKind::Turbo:
            t = {turbo_total, turbo_default_ticks, "forward kick that fades over 2 s",
                 "forward kick that fades", true};
            break;
        case EffectKind::SuperTurbo:
            t = {turbo_total, turbo_default_ticks, "double forward kick that fades over 2 s",
                 "double forward kick that fades", true};
            break;
        case EffectKind::RocketBooster:
            t = {rocket_total, rocket_default_ticks,
                 "falls slowly for 6 s, throttle pushes, steering turns in the air",
                 "falls slowly, throttle pushes, steering turns in the air", false};
            break;
        case EffectKind::Overdrive:
            t = {overdrive_total, overdrive_default_ticks, "60% more engine power for 4 s",
                 "60% more engine power", false};
            break;
        case EffectKind::SkisFront:
            t = {skis_total[0], 0, "front wheels glide and steer on edges until a reset pad, the rears drive",
                 "front wheels glide and steer on edges, the rears drive", false};
            break;
        case EffectKind::SkisRear:
            t = {skis_total[1], 0, "rear wheels glide until a reset pad, the tail drifts",
                 "rear wheels glide, the tail drifts", false};
            break;
        case EffectKind::SkisAll:
            t = {std::max(skis_total[0], skis_total[1]), 0,
                 "a sled until a reset pad: coasts and carves, no drive, no brake",
                 "a sled: coasts and carves, no drive, no brake", false};
            break;
    }
    if (t.now == t.fallback || t.now == 0) return t.plain;
    if (t.fades) return fmt::format("{} over {}", t.clause, span_text(t.now));
    return fmt::format("{}, {}", t.clause, span_text(t.now));
}

}  // namespace game::sim
