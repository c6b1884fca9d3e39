#include "game/sim/features/feature_node.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "game/sim/bodies/file.hpp"
#include "game/sim/num/dmath.hpp"
#include "game/track/extras.hpp"

// Hands a refusal up, or binds the value.
#define FEATURES_TRY(var, expr)                                      \
    auto var##_result = (expr);                                      \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)

namespace game::sim::features {
namespace {

using nlohmann::json;
namespace file = bodies::file;
constexpr double deg = file::radians_per_degree;

std::optional<std::string> text(const json& extras, std::string_view key) {
    const json* v = file::find(extras, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> flag(const json& extras, std::string_view key) {
    const json* v = file::find(extras, key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// A number not below zero, in single precision; `fallback` when absent.
common::Result<Fixed> amount(const json& extras, std::string_view key, std::string_view node,
                             double fallback) {
    const std::optional<double> x = file::number(extras, key);
    if (!x) return file::single(fallback, key, node);
    if (!std::isfinite(*x) || *x < 0.0) {
        return common::fail(fmt::format("'{}': `{}` cannot be {}", node, key, common::display_f64(*x)));
    }
    return file::single(*x, key, node);
}

common::Result<Fixed> required_amount(const json& extras, std::string_view key, std::string_view node) {
    if (!file::number(extras, key)) return common::fail(fmt::format("'{}': needs `{}`", node, key));
    return amount(extras, key, node, 0.0);
}

// Truncated toward zero, at least `least`, saturating.
std::uint64_t count(const json& extras, std::string_view key, std::uint64_t fallback, double least) {
    const std::optional<double> x = file::number(extras, key);
    if (!x) return fallback;
    return common::saturating_cast<std::uint64_t>(std::max(*x, least));
}

// The cosine of an angle in degrees, rounded to single precision in radians.
common::Result<Fixed> cos_of_degrees(Fixed degrees, std::string_view key, std::string_view node) {
    FEATURES_TRY(radians, file::single_scaled(degrees.to_f64(), deg, key, node));
    return dmath::sin_cos(radians).cos;
}

common::Result<TurretSpec> read_turret(const json& extras, std::string_view node, double turn_deg) {
    TurretSpec t;
    FEATURES_TRY(turn, file::single_shown((turn_deg / 200.0) * deg, turn_deg, "turret_turn_deg", node));
    const auto per_tick = dmath::sin_cos(turn);
    t.turn_sin = per_tick.sin;
    t.turn_cos = per_tick.cos;
    FEATURES_TRY(cone, amount(extras, "turret_cone_deg", node, 60.0));
    FEATURES_TRY(cone_cos, cos_of_degrees(cone, "turret_cone_deg", node));
    t.cone_cos = cone_cos;
    FEATURES_TRY(aim, amount(extras, "turret_aim_deg", node, 2.0));
    FEATURES_TRY(aim_cos, cos_of_degrees(aim, "turret_aim_deg", node));
    t.aim_cos = aim_cos;
    FEATURES_TRY(reload, file::ticks(extras, "turret_reload_secs", node));
    t.reload = reload.value_or(400);
    FEATURES_TRY(range, amount(extras, "turret_range", node, 80.0));
    FEATURES_TRY(ahead, amount(extras, "turret_ahead", node, 0.0));
    FEATURES_TRY(reach, amount(extras, "turret_reach", node, 0.0));
    FEATURES_TRY(lift, amount(extras, "turret_lift", node, 0.0));
    t.range = range;
    t.ahead = ahead;
    t.reach = reach;
    t.lift = lift;
    t.ahead_every = count(extras, "turret_ahead_every", 0, 0.0);
    FEATURES_TRY(ahead_secs, amount(extras, "turret_ahead_secs", node, 0.0));
    FEATURES_TRY(lob_over, amount(extras, "turret_ahead_lob_over", node, 1.15));
    FEATURES_TRY(ahead_turn_deg, amount(extras, "turret_ahead_turn_deg", node, 90.0));
    FEATURES_TRY(ahead_turn,
                 file::single_scaled(ahead_turn_deg.to_f64(), deg, "turret_ahead_turn_deg", node));
    t.ahead_secs = ahead_secs;
    t.lob_over = lob_over;
    t.ahead_turn = ahead_turn;
    t.ahead_steps = count(extras, "turret_ahead_steps", 1, 1.0);
    if (t.ahead_steps > most_turret_ahead_steps) {
        return common::fail(fmt::format("'{}': `turret_ahead_steps` must be at most {}, got {}", node,
                                        most_turret_ahead_steps,
                                        common::display_f64(*file::number(extras, "turret_ahead_steps"))));
    }
    FEATURES_TRY(slope, amount(extras, "turret_road_slope_deg", node, 30.0));
    FEATURES_TRY(slope_cos, cos_of_degrees(slope, "turret_road_slope_deg", node));
    t.road_slope_cos = slope_cos;
    FEATURES_TRY(search, amount(extras, "turret_road_search", node, 10.0));
    FEATURES_TRY(road_lift, amount(extras, "turret_road_lift", node, 0.0));
    t.road_search = search;
    t.road_lift = road_lift;
    return t;
}

common::Result<ThrusterNode> read_thruster(const json& extras, std::string_view node,
                                           const std::expected<track::Placement, std::string>& placement) {
    ThrusterNode t;
    const std::optional<std::string> body = text(extras, "thruster_body");
    if (!body) return common::fail(fmt::format("'{}': a thruster needs `thruster_body`", node));
    t.body = *body;
    if (!placement) return common::fail(fmt::format("'{}': {}", node, placement.error()));
    FEATURES_TRY(force, required_amount(extras, "thruster_force", node));
    t.force = force;
    FEATURES_TRY(burn, file::ticks(extras, "thruster_burn_secs", node));
    if (!burn) return common::fail(fmt::format("'{}': a thruster needs `thruster_burn_secs`", node));
    t.burn = *burn;
    if (file::number(extras, "thruster_hit")) {
        FEATURES_TRY(hit, amount(extras, "thruster_hit", node, 0.0));
        t.hit = hit;
    }
    FEATURES_TRY(touch, file::ticks(extras, "thruster_touch_secs", node));
    t.touch = touch;
    if (const std::optional<double> throw_deg = file::number(extras, "thruster_throw_deg")) {
        FEATURES_TRY(angle, file::single_scaled(*throw_deg, deg, "thruster_throw_deg", node));
        t.throw_angle = angle;
    }
    return t;
}

common::Result<PoolNode> read_pool(const json& extras, std::string_view node,
                                   const std::expected<track::Placement, std::string>& placement) {
    PoolNode p;
    if (const std::optional<double> turn = file::number(extras, "turret_turn_deg")) {
        FEATURES_TRY(turret, read_turret(extras, node, *turn));
        p.turret = turret;
    }
    const std::optional<std::string> piece = text(extras, "pool_piece");
    if (!piece) return common::fail(fmt::format("'{}': a pool needs `pool_piece`", node));
    p.piece = *piece;
    if (!placement) return common::fail(fmt::format("'{}': {}", node, placement.error()));
    FEATURES_TRY(speed, required_amount(extras, "pool_speed", node));
    p.speed = speed;
    FEATURES_TRY(life, file::ticks(extras, "pool_life_secs", node));
    p.life = life;
    p.park_trigger = text(extras, "pool_park_trigger");
    p.prefill = count(extras, "pool_prefill", 0, 0.0);
    p.round_bodies = count(extras, "pool_round_bodies", 1, 0.0);
    if (p.round_bodies == 0) {
        return common::fail(fmt::format("'{}': `pool_round_bodies` must be at least 1, got {}", node,
                                        common::display_f64(*file::number(extras, "pool_round_bodies"))));
    }
    const std::optional<std::string> reuse = text(extras, "pool_reuse");
    if (reuse && *reuse != "oldest" && *reuse != "parked") {
        return common::fail(fmt::format("'{}': `pool_reuse` {} is neither oldest nor parked", node, *reuse));
    }
    p.reuse_parked = reuse == "parked";
    return p;
}

common::Result<Vec3> read_push(const json& extras, std::string_view node, const track::Obb& box) {
    const json* v = file::find(extras, "zone_push");
    if (v == nullptr) return Vec3{};
    const bool three =
        v->is_array() && v->size() == 3 && std::all_of(v->begin(), v->end(), [](const json& e) {
            return e.is_number() && std::isfinite(e.get<double>());
        });
    if (!three) {
        return common::fail(fmt::format("'{}': `{}` must be three numbers, got {}", node, "zone_push",
                                        track::compact_json(*v)));
    }
    FEATURES_TRY(x, file::single((*v)[0].get<double>(), "zone_push", node));
    FEATURES_TRY(y, file::single((*v)[1].get<double>(), "zone_push", node));
    FEATURES_TRY(z, file::single((*v)[2].get<double>(), "zone_push", node));
    const auto component = [&](Fixed a1, Fixed a2, Fixed a3) { return (a1 * x + a2 * y) - a3 * z; };
    return Vec3{component(box.axis0.x, box.axis1.x, box.axis2.x),
                component(box.axis0.y, box.axis1.y, box.axis2.y),
                component(box.axis0.z, box.axis1.z, box.axis2.z)};
}

common::Result<ZoneNode> read_zone(const json& extras, std::string_view node,
                                   const std::optional<track::Obb>& box) {
    if (!box) return common::fail(fmt::format("'{}': a zone is a box mesh", node));
    ZoneNode z;
    z.box = *box;
    const std::optional<bool> car = flag(extras, "zone_car");
    const std::optional<bool> bodies = flag(extras, "zone_bodies");
    if (car == false && bodies == false) {
        return common::fail(
            fmt::format("'{}': a zone that moves neither the car nor the bodies does nothing", node));
    }
    z.car = car.value_or(true);
    z.bodies = bodies.value_or(true);
    FEATURES_TRY(push, read_push(extras, node, *box));
    z.push = push;
    FEATURES_TRY(fade, amount(extras, "zone_fade", node, 0.0));
    z.fade = fade;
    FEATURES_TRY(on, file::ticks(extras, "zone_on_secs", node));
    z.on = on;
    return z;
}

}  // namespace

common::Result<FeatureNode> FeatureNode::read(std::string_view name, FeatureKind kind,
                                              const nlohmann::json& extras,
                                              const std::expected<track::Placement, std::string>& placement,
                                              const std::optional<track::Obb>& box) {
    if (file::find(extras, "when_trigger") != nullptr) {
        return common::fail(
            fmt::format("'{}': `{}` (let go as the car crosses a box) is gone, every piece runs on the "
                        "race's clock: build the "
                        "map again",
                        name, "when_trigger"));
    }
    FeatureNode out;
    out.name = std::string(name);
    out.when.body_trigger = text(extras, "when_body_trigger");
    FEATURES_TRY(secs, file::ticks(extras, "when_secs", name));
    out.when.secs = secs;
    out.when.after = text(extras, "when_after");
    FEATURES_TRY(delay, file::ticks(extras, "when_delay_secs", name));
    out.when.delay = delay;
    FEATURES_TRY(every, file::ticks(extras, "when_every_secs", name));
    if (every == std::uint64_t{0}) {
        return common::fail(fmt::format("'{}': `when_every_secs` must be at least a tick", name));
    }
    out.when.every = every;

    switch (kind) {
        case FeatureKind::Thruster: {
            FEATURES_TRY(thruster, read_thruster(extras, name, placement));
            out.kind = std::move(thruster);
            break;
        }
        case FeatureKind::Pool: {
            FEATURES_TRY(pool, read_pool(extras, name, placement));
            out.kind = std::move(pool);
            break;
        }
        case FeatureKind::Zone: {
            FEATURES_TRY(zone, read_zone(extras, name, box));
            out.kind = std::move(zone);
            break;
        }
        case FeatureKind::Release:
            return common::fail(fmt::format(
                "'{}': a release by a signal froze its piece until it fired, and pieces are now let go by a "
                "holder "
                "that opens on the race clock (`mover_holder`, Quorin, 2026-10-11). Build the map again",
                name));
        case FeatureKind::Break: {
            const std::optional<std::string> joint = text(extras, "break_joint");
            if (!joint) return common::fail(fmt::format("'{}': a break needs `break_joint`", name));
            out.kind = BreakNode{*joint};
            break;
        }
    }
    if (placement) out.placement = *placement;
    return out;
}

}  // namespace game::sim::features
