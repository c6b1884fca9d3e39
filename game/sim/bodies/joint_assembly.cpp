#include "game/sim/bodies/joint_assembly.hpp"

#include <fmt/format.h>

#include "game/sim/bodies/assemble.hpp"

namespace game::sim::bodies::file {
namespace {

const Vec3 x_axis{Fixed(1.0), Fixed(0.0), Fixed(0.0)};
const Vec3 z_axis{Fixed(0.0), Fixed(0.0), Fixed(1.0)};

// Frames and limits are checked to this closeness.
constexpr Fixed frame_slack(1e-4);
constexpr Fixed pi(3.141592653589793);
constexpr std::uint32_t most_rope_links = 64;

std::optional<std::size_t> body_named(std::string_view name, std::span<const BodyNode* const> nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->name == name) return i;
    }
    return std::nullopt;
}

// The frame of a joint node placed at p and turned by q, seen from a body at
// x turned by qb.
JointFrame in_body(Quat qb, Vec3 x, Quat q, Vec3 point) {
    const Quat inverse = qb.conjugate();
    return {inverse.rotate(point - x), inverse.rotate(q.rotate(x_axis)), inverse.rotate(q.rotate(z_axis))};
}

bool frame_is_sound(const JointFrame& f) {
    const Fixed one(1.0);
    return (f.axis.length() - one).abs() <= frame_slack && (f.zero.length() - one).abs() <= frame_slack &&
           f.axis.dot(f.zero).abs() <= frame_slack;
}

std::optional<std::string> hinge_problem(const HingeSpec& h) {
    if (h.limits &&
        !(h.limits->least < h.limits->greatest && h.limits->least >= -pi && h.limits->greatest <= pi)) {
        return "a hinge's limits run from the least angle to the greatest, within half a turn either side";
    }
    if (h.motor && !(h.motor->torque > Fixed(0.0))) return "a motor needs a torque above zero";
    if (h.damping < Fixed(0.0)) return "a hinge's damping cannot be below zero";
    return std::nullopt;
}

std::optional<std::string> rope_problem(const RopeSpec& r) {
    const Fixed zero(0.0);
    if (!(r.length > zero) || r.stiffness < zero || r.damping < zero) {
        return "a rope needs a length above zero, and no stiffness or damping below zero";
    }
    if (const auto& w = r.winch;
        w && !(w->shortest > zero && w->shortest <= r.length && r.length <= w->longest && w->force > zero)) {
        return "a winch runs between a shortest and a longest length with the rope's own between them, and "
               "pulls "
               "with a force above zero";
    }
    if (const auto& l = r.links; l && !(l->count >= 1 && l->count <= most_rope_links && l->mass > zero &&
                                        l->drag >= zero && l->thickness > zero)) {
        return fmt::format(
            "a rope's links number 1 to {}, each with a mass and a thickness above zero and no drag below "
            "zero",
            most_rope_links);
    }
    return std::nullopt;
}

std::optional<std::string> slider_problem(const SliderSpec& s) {
    const Fixed zero(0.0);
    if (s.limits && s.limits->least >= s.limits->greatest) {
        return "a slider's limits run from the least travel to the greatest";
    }
    if (s.damping < zero || (s.spring && (s.spring->damping < zero || s.spring->stiffness < zero))) {
        return "a slider's spring and damping cannot be below zero";
    }
    return std::nullopt;
}

std::optional<std::string> joint_problem(const JointSpec& j) {
    if (!frame_is_sound(j.first))
        return "its first frame's axis and zero must be unit and square to each other";
    if (!frame_is_sound(j.second))
        return "its second frame's axis and zero must be unit and square to each other";
    if (j.b && *j.b == j.a) return "it joins a body to itself";
    const Fixed zero(0.0);
    if ((j.breaks_hit && !(*j.breaks_hit > zero)) || (j.breaks_tire && !(*j.breaks_tire > zero)) ||
        j.breaks_tire_above < zero) {
        return "it breaks only past limits above zero";
    }
    if (const auto* h = std::get_if<HingeSpec>(&j.kind)) return hinge_problem(*h);
    if (const auto* r = std::get_if<RopeSpec>(&j.kind)) return rope_problem(*r);
    if (const auto* s = std::get_if<SliderSpec>(&j.kind)) return slider_problem(*s);
    return std::nullopt;
}

}  // namespace

common::Result<void> resolve_joints(const std::vector<JointNode>& joints, std::string_view piece,
                                    std::size_t first_body, std::span<const BodyNode* const> nodes,
                                    std::span<const BodySpec> bodies, std::vector<JointSpec>& out) {
    for (const JointNode& node : joints) {
        const std::optional<std::size_t> a = body_named(node.a, nodes);
        if (!a)
            return common::fail(
                fmt::format("joint '{}': `joint_a` {} is no body of piece '{}'", node.name, node.a, piece));
        std::optional<std::size_t> b;
        if (node.b) {
            b = body_named(*node.b, nodes);
            if (!b) {
                return common::fail(fmt::format("joint '{}': `joint_b` {} is no body of piece '{}'",
                                                node.name, *node.b, piece));
            }
        }
        const Quat q = node.placement.orientation;
        const Vec3 p = node.placement.position;
        const auto* rope = std::get_if<RopeNode>(&node.kind);
        const Vec3 far = rope ? rope->end : p;

        JointSpec spec;
        spec.name = std::make_shared<const std::string>(node.name);
        spec.a = first_body + *a;
        if (b) spec.b = first_body + *b;
        spec.breaks_hit = node.breaks_hit;
        spec.breaks_tire = node.breaks_tire;
        spec.breaks_tire_above = node.breaks_tire_above;
        spec.first = in_body(bodies[*a].orientation, bodies[*a].position, q, p);
        spec.second = b ? in_body(bodies[*b].orientation, bodies[*b].position, q, far)
                        : JointFrame{far, q.rotate(x_axis), q.rotate(z_axis)};
        if (rope) {
            Fixed length;
            if (rope->length) {
                length = *rope->length;
            } else {
                const Vec3 d = rope->end - p;
                length = ((d.x * d.x + d.y * d.y) + d.z * d.z).sqrt();
            }
            spec.kind = RopeSpec{length, rope->winch, rope->links, rope->stiffness, rope->damping};
        } else if (const auto* h = std::get_if<HingeSpec>(&node.kind)) {
            spec.kind = *h;
        } else if (const auto* s = std::get_if<SliderSpec>(&node.kind)) {
            spec.kind = *s;
        } else {
            spec.kind = FixedJoint{};
        }
        out.push_back(std::move(spec));
    }
    return {};
}

void mark_jointed(std::vector<BodySpec>& bodies, const std::vector<JointSpec>& joints) {
    for (const JointSpec& j : joints) {
        bodies.at(j.a).jointed = true;
        if (j.b) bodies.at(*j.b).jointed = true;
    }
}

common::Result<void> final_checks(const std::vector<BodySpec>& bodies, const std::vector<JointSpec>& joints,
                                  const std::vector<PieceSpec>& pieces) {
    std::size_t next_body = 0;
    std::size_t next_joint = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const PieceSpec& piece = pieces[p];
        const std::string& name = *piece.name;
        if (piece.bodies.first != next_body || piece.joints.first != next_joint ||
            piece.bodies.end <= piece.bodies.first || piece.bodies.end > bodies.size() ||
            piece.joints.end < piece.joints.first || piece.joints.end > joints.size()) {
            return common::fail(fmt::format(
                "piece '{}': its bodies and joints must follow the last piece's, and it needs a body", name));
        }
        if (piece.bodies.size() > most_piece_bodies) {
            return common::fail(fmt::format("piece '{}' has {} bodies, more than the {} a piece may have",
                                            name, piece.bodies.size(), most_piece_bodies));
        }
        for (std::size_t i = piece.bodies.first; i < piece.bodies.end; ++i) {
            if (bodies[i].piece != p) {
                return common::fail(fmt::format("body '{}' is listed in piece '{}' but names another",
                                                *bodies[i].name, name));
            }
        }
        for (std::size_t i = piece.joints.first; i < piece.joints.end; ++i) {
            const JointSpec& j = joints[i];
            if (!piece.bodies.contains(j.a) || (j.b && !piece.bodies.contains(*j.b))) {
                return common::fail(
                    fmt::format("joint '{}' of piece '{}' joins a body of another piece", *j.name, name));
            }
            if (const auto problem = joint_problem(j)) {
                return common::fail(fmt::format("joint '{}' of piece '{}': {}", *j.name, name, *problem));
            }
        }
        next_body = piece.bodies.end;
        next_joint = piece.joints.end;
    }
    if (next_body != bodies.size() || next_joint != joints.size()) {
        return common::fail("some bodies or joints belong to no piece");
    }
    return {};
}

}  // namespace game::sim::bodies::file
