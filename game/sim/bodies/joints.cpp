#include "game/sim/bodies/joints.hpp"

#include <fmt/format.h>

#include <variant>

#include "common/panic.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::bodies {

namespace {

using solver::Row;
using solver::Softness;
using solver::Term;

const Softness rigid_soft{Fixed(160.0), Fixed(1.0), Fixed(0.0)};
const Softness driven_soft{Fixed(1.0), Fixed(1.0), Fixed(0.0)};

// One end of a joint in the world: a body's slot, or the world itself.
struct End {
    std::optional<std::uint32_t> slot;
    Vec3 anchor;  // world
    Vec3 axis;
    Vec3 zero;
    Vec3 centre;  // the body's position
};

End end_of(const JointFrame& frame, std::optional<std::uint32_t> slot, std::span<const solver::Body> bodies) {
    if (!slot) return {std::nullopt, frame.anchor, frame.axis, frame.zero, {}};
    const solver::Body& b = bodies[*slot];
    const Quat q = b.orientation;
    return {slot, q.rotate(frame.anchor) + b.position, q.rotate(frame.axis), q.rotate(frame.zero),
            b.position};
}

// The rows of one joint, filled place by place.
class RowPlaces {
public:
    RowPlaces(ActiveJoint& joint, const End& a, const End& b, std::span<const solver::Body> bodies)
        : joint_(joint), a_(a), b_(b), bodies_(bodies) {
        for (auto& row : joint_.rows) row.reset();
    }

    // A row along direction u through the two anchors.
    Row linear(Vec3 u) const {
        Row r;
        r = r.with(Term::lin(*a_.slot, u)).with(Term::ang(*a_.slot, (a_.anchor - a_.centre).cross(u)));
        if (b_.slot) {
            r = r.with(Term::lin(*b_.slot, -u))
                    .with(Term::ang(*b_.slot, -((b_.anchor - b_.centre).cross(u))));
        }
        r.prepare(bodies_, {});
        return r;
    }

    // A row turning the two bodies about axis u.
    Row angular(Vec3 u) const {
        Row r;
        r = r.with(Term::ang(*a_.slot, u));
        if (b_.slot) r = r.with(Term::ang(*b_.slot, -u));
        r.prepare(bodies_, {});
        return r;
    }

    void add(Row row) {
        if (next_ >= max_joint_rows) {
            common::panic(fmt::format("joint {} has more than {} rows", joint_.joint, max_joint_rows));
        }
        joint_.rows[next_++] = row;
    }

private:
    ActiveJoint& joint_;
    const End& a_;
    const End& b_;
    std::span<const solver::Body> bodies_;
    std::size_t next_ = 0;
};

Row rigid(Row r, Fixed error) {
    r.soft = rigid_soft;
    r.max_bias = Fixed(2.0);
    r.error = error;
    return r;
}

Row limit(Row r, Fixed error) {
    r = rigid(r, error);
    r.lo = Fixed(0.0);
    r.speculative = true;
    return r;
}

Row spring(Row r, Fixed stiffness, Fixed damping, Fixed error) {
    r.soft = Softness::spring(stiffness, damping, r.k_inv);
    r.relax = r.soft;
    r.error = error;
    return r;
}

std::optional<Row> damper(Row r, Fixed damping) {
    if (!(damping > Fixed(0.0))) return std::nullopt;
    const Fixed k = (damping * substep_length) * r.k_inv;
    const Fixed keep = Fixed(1.0) / (Fixed(1.0) + k);
    r.soft = {Fixed(0.0), k * keep, keep};
    r.relax = r.soft;
    r.error = Fixed(0.0);
    return r;
}

Row motor(Row r, const Motor& m) {
    r.soft = driven_soft;
    r.relax = driven_soft;
    r.error = -m.speed;
    r.lo = -(m.torque * substep_length);
    r.hi = m.torque * substep_length;
    return r;
}

const std::array<Vec3, 3> world_axes{Vec3{Fixed(1.0), Fixed(0.0), Fixed(0.0)},
                                     Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)},
                                     Vec3{Fixed(0.0), Fixed(0.0), Fixed(1.0)}};

void point_rows(RowPlaces& places, const End& a, const End& b) {
    for (const Vec3& u : world_axes) places.add(rigid(places.linear(u), u.dot(a.anchor - b.anchor)));
}

// Two rows keeping the axes parallel, then the twist angle of A's zero
// direction from B's about the axis.
Fixed axis_rows(RowPlaces& places, const End& a, const End& b) {
    const Vec3 across = b.axis.cross(a.axis);
    for (const Vec3& u : {a.zero, a.axis.cross(a.zero)}) places.add(rigid(places.angular(u), u.dot(across)));
    return dmath::atan2(a.axis.dot(b.zero.cross(a.zero)), b.zero.dot(a.zero));
}

void hinge_rows(RowPlaces& places, const End& a, const End& b, const HingeSpec& hinge) {
    point_rows(places, a, b);
    const Fixed theta = axis_rows(places, a, b);
    if (hinge.limits) {
        places.add(limit(places.angular(a.axis), theta - hinge.limits->least));
        places.add(limit(places.angular(-a.axis), hinge.limits->greatest - theta));
    }
    if (hinge.spring) {
        places.add(spring(places.angular(a.axis), hinge.spring->stiffness, hinge.spring->damping,
                          theta - hinge.spring->rest));
    }
    if (auto row = damper(places.angular(a.axis), hinge.damping)) places.add(*row);
    if (hinge.motor) places.add(motor(places.angular(a.axis), *hinge.motor));
}

void fixed_rows(RowPlaces& places, const End& a, const End& b) {
    point_rows(places, a, b);
    const Fixed theta = axis_rows(places, a, b);
    places.add(rigid(places.angular(a.axis), theta));
}

void slider_rows(RowPlaces& places, const End& a, const End& b, const SliderSpec& slider) {
    const Vec3 gap = a.anchor - b.anchor;
    for (const Vec3& u : {b.zero, b.axis.cross(b.zero)}) places.add(rigid(places.linear(u), u.dot(gap)));
    const Fixed theta = axis_rows(places, a, b);
    places.add(rigid(places.angular(a.axis), theta));
    const Fixed x = b.axis.dot(gap);
    if (slider.limits) {
        places.add(limit(places.linear(b.axis), x - slider.limits->least));
        places.add(limit(places.linear(-b.axis), slider.limits->greatest - x));
    }
    if (slider.spring) {
        places.add(spring(places.linear(b.axis), slider.spring->stiffness, slider.spring->damping,
                          x - slider.spring->rest));
    }
    if (auto row = damper(places.linear(b.axis), slider.damping)) places.add(*row);
}

void rope_rows(RowPlaces& places, const End& a, const End& b, const RopeSpec& rope, Fixed length) {
    const Vec3 span = b.anchor - a.anchor;
    const Fixed d = span.length();
    if (d < Fixed(1e-6)) return;
    const Vec3 n{span.x / d, span.y / d, span.z / d};
    Row r = places.linear(n);
    r.error = length - d;
    r.lo = Fixed(0.0);
    const bool slack = r.error > Fixed(0.0);
    if (!(rope.stiffness > Fixed(0.0))) {
        r = rigid(r, r.error);
        r.speculative = true;  // a slack rope closes its slack within the substep
    } else {
        if (slack) return;
        r = spring(r, rope.stiffness, rope.damping, r.error);
    }
    if (rope.winch) {
        const Winch& w = *rope.winch;
        r.hi = w.force * substep_length;
        const bool can_move = w.speed >= Fixed(0.0) ? w.longest > length : w.shortest < length;
        if (!slack && can_move) {
            r.error = w.speed;  // positive pays out
            r.soft = driven_soft;
            r.relax = driven_soft;
            r.max_bias = solver::row_unbounded;
            r.speculative = false;
            r.lo = Fixed(0.0);
        }
    }
    places.add(r);
}

}  // namespace

void build_joint_rows(const Pieces& pieces, Solver& solver) {
    const std::span<const solver::Body> bodies = solver.bodies;
    solver.spinning.clear();
    for (ActiveJoint& joint : solver.joints) {
        const JointSpec& spec = pieces.joints.at(joint.joint);
        const End a = end_of(spec.first, joint.slot, bodies);
        const End b = end_of(spec.second, joint.other, bodies);
        RowPlaces places(joint, a, b, bodies);
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<K, RopeSpec>) {
                    rope_rows(places, a, b, kind, joint.length);
                } else if constexpr (std::is_same_v<K, HingeSpec>) {
                    hinge_rows(places, a, b, kind);
                } else if constexpr (std::is_same_v<K, FixedJoint>) {
                    fixed_rows(places, a, b);
                } else {
                    slider_rows(places, a, b, kind);
                }
            },
            spec.kind);
        for (std::uint32_t i = 0; i < joint.row_count && i < max_joint_rows; ++i) {
            auto& row = joint.rows[i];
            if (!row) continue;
            row->impulse = joint.impulses[i];
            row->apply(solver.bodies, {}, row->impulse);
        }
        if (!joint.other && std::holds_alternative<HingeSpec>(spec.kind) &&
            solver.slots.at(joint.slot).active()) {
            const solver::Body& body = solver.bodies[joint.slot];
            solver.spinning.push_back({solver.slots[joint.slot].body, b.anchor, body.angular_velocity});
        }
    }
    solver.rows.clear();
    solver.packed.clear();
    solver.row_slots.clear();
    for (const ActiveJoint& joint : solver.joints) {
        const auto first = static_cast<std::uint32_t>(solver.rows.size());
        for (std::uint32_t m = 0; m < joint.row_count && m < max_joint_rows; ++m) {
            if (!joint.rows[m]) continue;
            solver.rows.push_back(*joint.rows[m]);
            solver.row_slots.push_back(static_cast<std::uint8_t>(m));
        }
        solver.packed.push_back({first, static_cast<std::uint32_t>(solver.rows.size()) - first});
    }
}

}  // namespace game::sim::bodies
