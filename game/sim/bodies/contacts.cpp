#include "game/sim/bodies/contacts.hpp"

#include <optional>

#include "common/panic.hpp"
#include "game/sim/bodies/narrow/polytope_contacts.hpp"
#include "game/sim/bodies/narrow/sphere_contacts.hpp"

namespace game::sim::bodies {

namespace {

using narrow::Manifold;

constexpr std::uint32_t sphere_on_track = 4294967294u;
constexpr std::uint32_t body_code = 2147483648u;  // top bit: the other side is a body
const Fixed uncapped{2147483648.0};

// What one body brings to its contacts this substep.
struct Own {
    std::uint32_t slot = 0;
    const BodySpec* spec = nullptr;
    bool sphere = false;
    Fixed radius;  // bounding radius; a ball's own
    Fixed sweep;   // m/s: the fastest any point of it moves
    Fixed friction;
    Fixed restitution;
    track::SurfaceKind surface{};
};

Own own_of(const Dynamics& d, std::uint32_t slot) {
    const Solver& s = d.solver;
    const BodySpec& spec = d.pieces.bodies.at(s.slots[slot].body);
    const bodies::MaterialProps& m = d.params.materials.at(static_cast<std::size_t>(spec.material));
    const solver::Body& b = s.bodies.at(slot);
    const Fixed radius = spec.polytope.radius;
    return {slot,
            &spec,
            spec.shape == BodyShape::Sphere,
            radius,
            b.velocity.length() + b.angular_velocity.length() * radius,
            m.friction,
            m.restitution,
            m.surface};
}

// The second side of a contact: the static track, a mover's surface or a body.
struct Side {
    std::optional<std::uint32_t> body;
    Vec3 surface_velocity;
};

// Appends one contact at a manifold point with everything but the friction
// directions and the warm start; spheres keep one contact per face of a
// source, the deepest.
void add_contact(Solver& s, const Own& own, const Side& side, Vec3 point, Vec3 normal, Fixed separation,
                 Fixed friction, Fixed bounce, Fixed cap, std::uint32_t code, track::SurfaceKind surface) {
    Slot& slot = s.slots[own.slot];
    const solver::Body& body = s.bodies[own.slot];
    solver::Contact c;
    c.other = side.body;
    c.normal = normal;
    c.surface_velocity = side.surface_velocity;
    c.origin_a = point;
    c.anchor_a = body.orientation.conjugate().rotate(point - body.position);
    if (side.body) {
        const solver::Body& other = s.bodies.at(*side.body);
        c.origin_b = point;
        c.anchor_b = other.orientation.conjugate().rotate(point - other.position);
    }
    c.separation0 = separation;
    c.separation = separation;
    c.friction = {friction, friction};
    c.max_impulse = cap;
    c.feature = code;
    c.surface = surface;
    if (own.sphere && !side.body) {
        for (std::size_t i = 0; i < slot.contacts.size(); ++i) {
            solver::Contact& earlier = slot.contacts[i];
            if (earlier.other || earlier.feature != code || !(earlier.normal.dot(normal) > Fixed(0.9999)))
                continue;
            if (separation < earlier.separation0) {
                earlier = c;
                slot.bounces[i] = bounce;
            }
            return;
        }
    }
    slot.contacts.push_back(c);
    slot.bounces.push_back(bounce);
}

Vec3 point_velocity(const solver::Body& b, Vec3 point) {
    return b.velocity + b.angular_velocity.cross(point - b.position);
}

Vec3 side_velocity(const Solver& s, const solver::Contact& c, Vec3 point) {
    return c.other ? point_velocity(s.bodies.at(*c.other), point) : c.surface_velocity;
}

void friction_directions(const Solver& s, std::uint32_t slot, solver::Contact& c) {
    const Vec3 n = c.normal;
    const Vec3 relative = point_velocity(s.bodies[slot], c.origin_a) - side_velocity(s, c, c.origin_a);
    Vec3 first = relative - n * relative.dot(n);
    if (!(first.length_squared() >= Fixed(0.01))) {
        const Vec3 reference = n.y.abs() < Fixed(0.9) ? Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)}
                                                      : Vec3{Fixed(1.0), Fixed(0.0), Fixed(0.0)};
        first = reference - n * reference.dot(n);
    }
    first = first.normalized();
    c.tangents = {first, n.cross(first).normalized()};
}

// The first contact of the last substep at nearly the same place on the
// body, against the same surface, with nearly the same normal, hands its
// impulses on.
void warm_start(const Solver& s, const Slot& slot, std::uint32_t own_slot, solver::Contact& c) {
    const Vec3 offset = c.origin_a - s.bodies[own_slot].position;
    for (const solver::Contact& p : slot.previous_contacts) {
        if (p.feature != c.feature) continue;
        if (!((p.arm_a - offset).length_squared() < Fixed(0.0025000000000000005))) continue;
        if (!(p.normal.dot(c.normal) > Fixed(0.9))) continue;
        c.impulse = p.impulse;
        return;
    }
}

Fixed mixed_friction(Fixed a, Fixed b) {
    return (a * b).sqrt();
}

void mover_contacts(Dynamics& d, const Own& own, std::span<const MoverTouch> movers, Fixed margin) {
    Solver& s = d.solver;
    Slot& slot = s.slots[own.slot];
    const solver::Body& body = s.bodies[own.slot];
    const Fixed cap = body.inv_mass > Fixed(0.0)
                          ? (d.params.body_solver.mover_push * substep_length) / body.inv_mass
                          : uncapped;
    const std::size_t first_contact = slot.contacts.size();
    const std::size_t count = std::min<std::size_t>(movers.size(), s.pose_base);
    for (std::size_t g = 0; g < count; ++g) {
        const MoverTouch& m = movers[g];
        if (m.holder && m.open) continue;
        const Fixed grown = (m.bounding_radius + slot.reach) + margin;
        if ((body.position - m.position).length_squared() > grown * grown) continue;
        const Quat back = m.orientation.conjugate();
        const Vec3 centre = back.rotate(body.position - m.position);
        const Fixed pad = slot.reach + margin;
        const Vec3 grow{pad, pad, pad};
        m.world->triangles_overlapping({centre - grow, centre + grow}, s.near_triangles);
        if (!own.sphere) s.placed.place(own.spec->polytope, centre, back * body.orientation);
        const std::uint32_t pose_code = static_cast<std::uint32_t>(g + 1) << 24;
        const bool moving = !m.holder || !(m.velocity == Vec3{}) || !(m.angular_velocity == Vec3{});
        for (const std::uint32_t t : s.near_triangles) {
            const collision::Triangle& tri = m.world->triangles.at(t);
            std::optional<Manifold> found;
            if (own.sphere) {
                found = narrow::sphere_triangle(centre, tri, own.radius, margin);
            } else {
                const narrow::Solid solid{own.spec->polytope, s.placed};
                found = narrow::collide(solid, narrow::Flat::make(tri, centre), s.narrow, margin);
            }
            if (!found) continue;
            const Fixed friction = mixed_friction(
                d.params.surfaces.at(static_cast<std::size_t>(tri.surface)).chassis_friction, own.friction);
            const std::uint32_t code = (own.sphere ? pose_code : (pose_code | t)) & ~body_code;
            for (std::size_t i = 0; i < found->count; ++i) {
                const Vec3 point = m.orientation.rotate(found->points[i].position) + m.position;
                const Vec3 normal = m.orientation.rotate(found->normal);
                const Side side{std::nullopt, m.velocity + m.angular_velocity.cross(point - m.position)};
                add_contact(s, own, side, point, normal, found->points[i].separation, friction, Fixed(0.0),
                            cap, code, tri.surface);
                if (moving) slot.touched = true;
            }
        }
    }
    // The movers' push on one body per substep stays the cap, however many
    // places they touch it at.
    const std::size_t gathered = slot.contacts.size() - first_contact;
    if (gathered < 2 || !(cap < uncapped)) return;
    const Fixed share = cap / Fixed(static_cast<double>(gathered));
    for (std::size_t i = first_contact; i < slot.contacts.size(); ++i) slot.contacts[i].max_impulse = share;
}

void track_contacts(Dynamics& d, const Own& own, Fixed margin) {
    Solver& s = d.solver;
    Slot& slot = s.slots[own.slot];
    if (!d.world) return;
    const Vec3 centre = s.bodies[own.slot].position;
    for (const std::uint32_t t : slot.triangles) {
        const collision::Triangle& tri = d.world->triangles.at(t);
        std::optional<Manifold> found;
        if (own.sphere) {
            found = narrow::sphere_triangle(centre, tri, own.radius, margin);
        } else {
            const narrow::Solid solid{own.spec->polytope, slot.placed};
            found = narrow::collide(solid, narrow::Flat::make(tri, centre), s.narrow, margin);
        }
        if (!found) continue;
        const Fixed friction = mixed_friction(
            d.params.surfaces.at(static_cast<std::size_t>(tri.surface)).chassis_friction, own.friction);
        const std::uint32_t code = own.sphere ? sphere_on_track : t;
        for (std::size_t i = 0; i < found->count; ++i) {
            add_contact(s, own, {}, found->points[i].position, found->normal, found->points[i].separation,
                        friction, own.restitution, uncapped, code, tri.surface);
        }
    }
}

std::optional<Manifold> body_pair(Solver& s, const Own& a, const Own& b, Fixed margin) {
    const Vec3 ca = s.bodies[a.slot].position;
    const Vec3 cb = s.bodies[b.slot].position;
    if (a.sphere && b.sphere) return narrow::sphere_pair(ca, a.radius, cb, b.radius, margin);
    if (a.sphere)
        return narrow::sphere_polytope(ca, b.spec->polytope, s.slots[b.slot].placed, a.radius, margin);
    if (b.sphere) {
        auto m = narrow::sphere_polytope(cb, a.spec->polytope, s.slots[a.slot].placed, b.radius, margin);
        if (m) m->normal = -m->normal;
        return m;
    }
    const narrow::Solid first{a.spec->polytope, s.slots[a.slot].placed};
    const narrow::Solid second{b.spec->polytope, s.slots[b.slot].placed};
    return narrow::polytope_pair(first, second, margin, s.narrow);
}

void pair_contacts(Dynamics& d, const Own& a, std::size_t& cursor) {
    Solver& s = d.solver;
    while (cursor < s.pairs.size() && s.pairs[cursor].first < a.slot) ++cursor;
    for (; cursor < s.pairs.size() && s.pairs[cursor].first == a.slot; ++cursor) {
        const std::uint32_t other = s.pairs[cursor].second;
        if (other <= a.slot) continue;
        const Own b = own_of(d, other);
        const Fixed margin = d.params.body_solver.contact_margin + (b.sweep + a.sweep) * substep_length;
        const auto found = body_pair(s, a, b, margin);
        if (!found) continue;
        const Fixed friction = mixed_friction(a.friction, b.friction);
        const Fixed bounce = a.restitution.max(b.restitution);
        const auto code = static_cast<std::uint32_t>(s.slots[other].body) | body_code;
        for (std::size_t i = 0; i < found->count; ++i) {
            add_contact(s, a, {other, {}}, found->points[i].position, found->normal,
                        found->points[i].separation, friction, bounce, uncapped, code, b.surface);
        }
    }
}

// Friction directions, warm start, prepare, and the bounce each contact
// must reach by the end of the substep.
void prepare_contacts(Dynamics& d, std::uint32_t j) {
    Solver& s = d.solver;
    Slot& slot = s.slots[j];
    for (solver::Contact& c : slot.contacts) {
        friction_directions(s, j, c);
        warm_start(s, slot, j, c);
    }
    solver::Body body = s.bodies[j];
    const std::size_t n = std::min(slot.contacts.size(), slot.bounces.size());
    for (std::size_t i = 0; i < n; ++i) {
        solver::Contact& c = slot.contacts[i];
        c.prepare(body, s.bodies, contact_softness);
        Vec3 other = c.surface_velocity;
        if (c.other) {
            const solver::Body& b = s.bodies[*c.other];
            other = b.velocity + b.angular_velocity.cross(c.arm_b);
        }
        const Fixed approach = c.normal.dot(body.velocity + body.angular_velocity.cross(c.arm_a) - other);
        slot.bounces[i] =
            approach < -d.params.body_solver.bounce_from ? -approach * slot.bounces[i] : Fixed(0.0);
    }
    s.bodies[j] = body;
}

}  // namespace

void gather_contacts(Dynamics& d, std::span<const MoverTouch> movers) {
    Solver& s = d.solver;
    if (s.active_count > s.slots.size() || s.active_count > s.bodies.size()) common::panic("mid > len");
    std::size_t cursor = 0;
    for (std::uint32_t a = 0; a < s.active_count; ++a) {
        Slot& slot = s.slots[a];
        std::swap(slot.contacts, slot.previous_contacts);
        slot.contacts.clear();
        slot.bounces.clear();
        const Own own = own_of(d, a);
        if (slot.active()) {
            const Fixed margin = own.sweep * substep_length + d.params.body_solver.contact_margin;
            mover_contacts(d, own, movers, margin);
            track_contacts(d, own, margin);
        }
        pair_contacts(d, own, cursor);
        prepare_contacts(d, a);
    }
}

}  // namespace game::sim::bodies
