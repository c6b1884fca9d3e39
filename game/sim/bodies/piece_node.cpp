#include "game/sim/bodies/piece_node.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "game/sim/bodies/file.hpp"
#include "game/track/map_limits.hpp"

// Hands a refusal up, or binds the value.
#define PIECES_TRY(var, expr)                                        \
    auto var##_result = (expr);                                      \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)

namespace game::sim::bodies {
namespace {

using nlohmann::json;

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

common::Result<Fixed> single_or_zero(const json& extras, std::string_view key, std::string_view node,
                                     double factor = 1.0) {
    const std::optional<double> x = file::number(extras, key);
    if (!x) return Fixed(0.0);
    return file::single_scaled(*x, factor, key, node);
}

common::Result<std::optional<Fixed>> optional_single(const json& extras, std::string_view key,
                                                     std::string_view node) {
    const std::optional<double> x = file::number(extras, key);
    if (!x) return std::nullopt;
    PIECES_TRY(v, file::single(*x, key, node));
    return v;
}

// Sizes are halved in single precision, after the rounding.
Fixed half(Fixed size) {
    return Fixed::from_f32(static_cast<float>(size.to_f64()) * 0.5f);
}

common::Result<std::vector<Fixed>> sizes(const json& extras, std::string_view node, std::size_t n,
                                         std::string_view missing) {
    PIECES_TRY(raw, file::numbers(extras, "body_size", node, n));
    if (!raw) return common::fail(fmt::format("'{}': {}", node, missing));
    std::vector<Fixed> out;
    for (double x : *raw) {
        PIECES_TRY(v, file::single(x, "body_size", node));
        if (v > Fixed(track::largest_body_size)) {
            return common::fail(fmt::format("'{}': `body_size` {} is past the {} m a body may measure", node,
                                            common::display_f64(x), track::largest_body_size));
        }
        out.push_back(v);
    }
    return out;
}

common::Result<std::uint32_t> sides(const json& extras, std::string_view node, std::string_view missing) {
    const std::optional<double> x = file::number(extras, "body_sides");
    if (!x) return common::fail(fmt::format("'{}': {}", node, missing));
    return common::saturating_cast<std::uint32_t>(std::max(0.0, *x));
}

common::Result<void> shape(BodyNode& body, const json& extras) {
    const std::string_view node = body.name;
    const std::optional<std::string_view> word = file::word(extras, "body_shape");
    if (!word) return common::fail(fmt::format("'{}': a body needs `body_shape`", node));
    if (*word == "box") {
        PIECES_TRY(s, sizes(extras, node, 3, "a box needs `body_size`, [x, y, z]"));
        body.shape = BodyShape::Box;
        body.dims = {half(s[0]), half(s[2]), half(s[1]), Fixed(0.0)};
    } else if (*word == "cylinder") {
        PIECES_TRY(s, sizes(extras, node, 2, "a cylinder needs `body_size`, [diameter, length]"));
        PIECES_TRY(n,
                   sides(extras, node,
                         fmt::format("a cylinder needs `body_sides`, {} to {}", fewest_sides, most_sides)));
        body.shape = BodyShape::Cylinder;
        body.dims = {half(s[0]), half(s[1]), Fixed(0.0), Fixed(0.0)};
        body.sides = n;
    } else if (*word == "sphere") {
        PIECES_TRY(s, sizes(extras, node, 1, "a sphere needs `body_size`, [diameter]"));
        body.shape = BodyShape::Sphere;
        body.dims = {half(s[0]), Fixed(0.0), Fixed(0.0), Fixed(0.0)};
    } else if (*word == "bat") {
        PIECES_TRY(s, sizes(extras, node, 4,
                            "a bat needs `body_size`, [root diameter, tip diameter, length, height]"));
        PIECES_TRY(
            n, sides(extras, node,
                     fmt::format("a bat needs `body_sides`, an even {} to {}", fewest_sides, most_sides)));
        body.shape = BodyShape::Bat;
        body.dims = {half(s[0]), half(s[1]), s[2], half(s[3])};
        body.sides = n;
    } else {
        return common::fail(
            fmt::format("'{}': `body_shape` {} is none of box, cylinder, sphere, bat", node, *word));
    }
    return {};
}

common::Result<BodyNode> read_body(std::string_view name, const json& extras,
                                   const track::Placement& placement) {
    BodyNode body;
    body.name = std::string(name);
    body.placement = placement;
    if (auto shaped = shape(body, extras); !shaped) return std::unexpected(shaped.error());
    PIECES_TRY(mass, file::positive(extras, "body_mass", name));
    body.mass = mass;

    const std::optional<std::string_view> material = file::word(extras, "body_material");
    if (!material) return common::fail(fmt::format("'{}': a body needs `body_material`", name));
    const std::optional<Material> known = material_named(*material);
    if (!known) {
        return common::fail(
            fmt::format("'{}': `body_material` {} is none of {}", name, *material, material_words()));
    }
    body.material = *known;

    if (const std::optional<double> index = file::number(extras, "body_index")) {
        const double x = *index;
        if (!std::isfinite(x) || x < 0.0 || x != std::trunc(x)) {
            return common::fail(fmt::format("'{}': `body_index` must be a whole number, got {}", name,
                                            common::display_f64(x)));
        }
        body.index = common::saturating_cast<std::uint64_t>(x);
    }
    return body;
}

common::Result<std::optional<Limits>> limits(const json& extras, std::string_view key, std::string_view node,
                                             double factor) {
    PIECES_TRY(raw, file::numbers(extras, key, node, 2));
    if (!raw) return std::nullopt;
    PIECES_TRY(least, file::single_scaled((*raw)[0], factor, key, node));
    PIECES_TRY(greatest, file::single_scaled((*raw)[1], factor, key, node));
    return Limits{least, greatest};
}

common::Result<HingeSpec> read_hinge(const json& extras, std::string_view node) {
    constexpr double deg = file::radians_per_degree;
    HingeSpec hinge;
    PIECES_TRY(lim, limits(extras, "hinge_limits", node, deg));
    hinge.limits = lim;
    if (const std::optional<double> stiffness = file::number(extras, "hinge_stiffness")) {
        PIECES_TRY(k, file::single(*stiffness, "hinge_stiffness", node));
        PIECES_TRY(rest, single_or_zero(extras, "hinge_rest", node, deg));
        PIECES_TRY(damping, single_or_zero(extras, "hinge_spring_damping", node));
        hinge.spring = Spring{k, rest, damping};
    }
    const std::optional<double> speed = file::number(extras, "hinge_motor_speed");
    const std::optional<double> torque = file::number(extras, "hinge_motor_torque");
    if (speed.has_value() != torque.has_value()) {
        return common::fail(
            fmt::format("'{}': a motor needs both `hinge_motor_speed` and `hinge_motor_torque`", node));
    }
    if (speed) {
        PIECES_TRY(s, file::single_scaled(*speed, deg, "hinge_motor_speed", node));
        PIECES_TRY(t, file::single(*torque, "hinge_motor_torque", node));
        hinge.motor = Motor{s, t};
    }
    PIECES_TRY(damping, single_or_zero(extras, "hinge_damping", node));
    hinge.damping = damping;
    return hinge;
}

common::Result<SliderSpec> read_slider(const json& extras, std::string_view node) {
    SliderSpec slider;
    PIECES_TRY(lim, limits(extras, "slider_limits", node, 1.0));
    slider.limits = lim;
    if (file::number(extras, "slider_stiffness")) {
        PIECES_TRY(k, file::amount(extras, "slider_stiffness", node));
        PIECES_TRY(rest, single_or_zero(extras, "slider_rest", node));
        PIECES_TRY(damping, file::amount(extras, "slider_spring_damping", node));
        slider.spring = Spring{k, rest, damping};
    }
    PIECES_TRY(damping, file::amount(extras, "slider_damping", node));
    slider.damping = damping;
    return slider;
}

common::Result<RopeNode> read_rope(const json& extras, std::string_view node) {
    RopeNode rope;
    PIECES_TRY(end, file::numbers(extras, "rope_end", node, 3));
    if (!end) return common::fail(fmt::format("'{}': a rope needs `rope_end`, its other end", node));
    PIECES_TRY(x, file::single((*end)[0], "rope_end", node));
    PIECES_TRY(y, file::single((*end)[1], "rope_end", node));
    PIECES_TRY(z, file::single((*end)[2], "rope_end", node));
    rope.end = {x, z, -y};
    PIECES_TRY(length, optional_single(extras, "rope_length", node));
    rope.length = length;

    if (const std::optional<double> speed = file::number(extras, "winch_speed")) {
        PIECES_TRY(s, file::single(*speed, "winch_speed", node));
        PIECES_TRY(shortest, file::amount(extras, "winch_shortest", node));
        PIECES_TRY(longest, file::amount(extras, "winch_longest", node));
        PIECES_TRY(force, file::amount(extras, "winch_force", node));
        rope.winch = Winch{s, shortest, longest, force};
    }

    if (const std::optional<double> links = file::number(extras, "rope_links")) {
        const double n = *links;
        if (!std::isfinite(n) || n < 1.0 || n != std::trunc(n)) {
            return common::fail(fmt::format("'{}': `rope_links` must be a whole number from 1, got {}", node,
                                            common::display_f64(n)));
        }
        const std::optional<std::string_view> look = file::word(extras, "rope_look");
        if (!look)
            return common::fail(
                fmt::format("'{}': a rope with links needs `rope_look`, rope or chain", node));
        PIECES_TRY(mass, file::positive(extras, "rope_link_mass", node));
        PIECES_TRY(drag, file::amount(extras, "rope_link_drag", node));
        PIECES_TRY(thickness, file::positive(extras, "rope_thickness", node));
        const std::optional<RopeLook> known = rope_look_named(*look);
        if (!known)
            return common::fail(fmt::format("'{}': `rope_look` {} is neither rope nor chain", node, *look));
        rope.links = RopeLinks{common::saturating_cast<std::uint32_t>(n), *known, mass, drag, thickness};
    }

    PIECES_TRY(stiffness, file::amount(extras, "rope_stiffness", node));
    PIECES_TRY(damping, file::amount(extras, "rope_damping", node));
    rope.stiffness = stiffness;
    rope.damping = damping;
    return rope;
}

common::Result<JointNode> read_joint(std::string_view name, const json& extras,
                                     const track::Placement& placement) {
    JointNode joint;
    joint.name = std::string(name);
    joint.placement = placement;
    const std::optional<std::string_view> a = file::word(extras, "joint_a");
    if (!a) return common::fail(fmt::format("'{}': a joint needs `joint_a`, the body it holds", name));
    joint.a = std::string(*a);
    if (const std::optional<std::string_view> b = file::word(extras, "joint_b")) joint.b = std::string(*b);
    PIECES_TRY(hit, optional_single(extras, "breaks_hit", name));
    PIECES_TRY(tire, optional_single(extras, "breaks_tire", name));
    PIECES_TRY(above, file::amount(extras, "breaks_tire_above", name));
    joint.breaks_hit = hit;
    joint.breaks_tire = tire;
    joint.breaks_tire_above = above;

    const std::optional<std::string_view> kind = file::word(extras, "joint_kind");
    if (!kind) return common::fail(fmt::format("'{}': a joint needs `joint_kind`", name));
    if (*kind == "rope") {
        PIECES_TRY(rope, read_rope(extras, name));
        joint.kind = rope;
    } else if (*kind == "hinge") {
        PIECES_TRY(hinge, read_hinge(extras, name));
        joint.kind = hinge;
    } else if (*kind == "fixed") {
        joint.kind = FixedJoint{};
    } else if (*kind == "slider") {
        PIECES_TRY(slider, read_slider(extras, name));
        joint.kind = slider;
    } else {
        return common::fail(
            fmt::format("'{}': `joint_kind` {} is not a joint yet: hinge, rope, fixed, slider", name, *kind));
    }
    return joint;
}

}  // namespace

std::optional<RopeLook> rope_look_named(std::string_view word) {
    if (word == "rope") return RopeLook::Rope;
    if (word == "chain") return RopeLook::Chain;
    return std::nullopt;
}

common::Result<PieceNode> PieceNode::read(std::string_view name, const nlohmann::json& extras) {
    PieceNode piece;
    piece.name = std::string(name);
    const std::optional<std::string_view> kind = file::word(extras, "piece_kind");
    if (!kind) return common::fail(fmt::format("'{}': a piece needs `piece_kind`, what it is", name));
    piece.kind = std::string(*kind);
    PIECES_TRY(release, file::ticks(extras, "piece_release_secs", name));
    PIECES_TRY(delay, file::ticks(extras, "piece_release_delay_secs", name));
    piece.release = release;
    piece.delay = delay.value_or(0);
    if (file::find(extras, "piece_trigger") != nullptr) {
        return common::fail(
            fmt::format("'{}': `{}` (let go as the car crosses a box) is gone, every piece runs on the "
                        "race's clock: build "
                        "the map again",
                        name, "piece_trigger"));
    }
    if (file::word(extras, "piece_body_trigger")) {
        return common::fail(fmt::format(
            "'{}': a piece let go by a body coming into a box was frozen until then, and a piece is now let "
            "go by "
            "a holder that opens on the race clock (`mover_holder`, Quorin, 2026-10-11). Build the map again",
            name));
    }
    return piece;
}

common::Result<void> PieceNode::child(std::string_view child_name, const nlohmann::json& extras,
                                      const track::Placement& placement) {
    const std::string key = lower_ascii(child_name);
    if (key.find("phys_body_") != std::string::npos) {
        PIECES_TRY(body, read_body(child_name, extras, placement));
        bodies.push_back(std::move(body));
        return {};
    }
    if (key.find("phys_joint_") != std::string::npos) {
        PIECES_TRY(joint, read_joint(child_name, extras, placement));
        joints.push_back(std::move(joint));
        return {};
    }
    return common::fail(fmt::format(
        "'{}' is under piece '{}', which holds only `phys_body_` and `phys_joint_` nodes", child_name, name));
}

}  // namespace game::sim::bodies
