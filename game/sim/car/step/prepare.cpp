// The per-tick preparation: steering angles, the belt under the car, the
// five solver bodies, what the car can touch within the tick, the link trims
// and the strut row templates.

#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/car/step/loose_bodies.hpp"
#include "game/sim/car/step/tick.hpp"
#include "game/sim/environment/surface_motion.hpp"
#include "game/sim/num/dmath.hpp"
#include "game/sim/num/sym3.hpp"

namespace game::sim::car::step {

namespace {

constexpr Fixed gravity{9.81};
// A contact names its mover entry by the entry's place plus one in a byte,
// where 255 is taken.
constexpr std::size_t max_entries = 254;

void steer(Tick& t) {
    const CarParams& p = t.params;
    const Fixed delta = t.input.steer.clamp(Fixed(-1.0), Fixed(1.0)) * p.steering.max_angle;
    if (delta.abs() < Fixed(0.0001)) {
        for (std::size_t w = 0; w < 4; ++w)
            t.state.wheels[w].steer_angle = -p.wheels[w].side * p.wheels[w].toe;
        return;
    }
    const Fixed base = p.wheels[0].hardpoint.z - p.wheels[2].hardpoint.z;
    const Fixed track = p.wheels[0].hardpoint.x - p.wheels[1].hardpoint.x;
    const dmath::SinCos sc = dmath::sin_cos(delta);
    const Fixed radius = (base * sc.cos) / sc.sin;
    const Fixed s = delta > Fixed(0.0) ? Fixed(1.0) : Fixed(-1.0);
    const Fixed half_track = (s * track) / Fixed(2.0);
    const Fixed a = dmath::atan(base / (radius - half_track));
    const Fixed b = dmath::atan(base / (radius + half_track));
    for (std::size_t w = 0; w < 4; ++w) {
        const WheelParams& wp = p.wheels[w];
        Fixed angle = -wp.side * wp.toe;
        if (wp.steerable) {
            const Fixed pick = (delta > Fixed(0.0)) == (wp.side >= Fixed(0.0)) ? b : a;
            angle = (delta + p.steering.ackermann * (pick - delta)) - wp.side * wp.toe;
        }
        t.state.wheels[w].steer_angle = angle;
    }
}

void belt(Tick& t) {
    const collision::CollisionWorld& world = t.world.world;
    bool any_contact = false;
    bool all_zero = true;
    for (std::size_t w = 0; w < 4; ++w) {
        const WheelState& ws = t.state.wheels[w];
        t.wheel_belt[w] = {};
        any_contact = any_contact || ws.in_contact;
        if (world.surface_zones.empty() || !ws.in_contact) continue;
        t.wheel_belt[w] = static_surface_velocity(t, ws.contact_point, ws.contact_normal);
        all_zero = all_zero && t.wheel_belt[w] == Vec3{};
    }
    t.belt = all_zero && any_contact ? Vec3{} : t.state.belt_taken;
}

void bodies(Tick& t) {
    const CarParams& p = t.params;
    CarState& s = t.state;
    const Fixed one(1.0);
    solver::Body& car = t.bodies[0];
    car.orientation = s.orientation;
    car.position = s.position;
    car.velocity = s.velocity;
    car.angular_velocity = s.angular_velocity;
    car.inv_mass = one / p.mass;
    car.inv_inertia_local = {one / p.inertia.x, one / p.inertia.y, one / p.inertia.z};
    car.inv_inertia = Sym3::rotated_diagonal(car.orientation, car.inv_inertia_local);
    for (std::size_t w = 0; w < 4; ++w) {
        const WheelParams& wp = p.wheels[w];
        const WheelState& ws = s.wheels[w];
        t.turns[w] = wheel_turn(ws.steer_angle, wp.side, wp.static_camber);
        const Quat hub = s.orientation * t.turns[w];
        solver::Body& b = t.bodies[w + 1];
        b.position = s.wheel_center(p, w);
        b.orientation = (hub * ws.hub_orientation).normalized();
        const Vec3 arm = b.position - s.position;
        const Vec3 relative{ws.offset_velocity.x, ws.travel_velocity, ws.offset_velocity.z};
        b.velocity = (s.velocity + s.angular_velocity.cross(arm)) + s.orientation.rotate(relative);
        const Vec3 axle = hub.rotate(x_axis);
        b.angular_velocity = (s.angular_velocity + axle * ws.omega) + hub.rotate(ws.tilt_velocity);
        const Fixed tilt = (wp.unsprung_mass * (wp.radius * wp.radius)) / Fixed(4.0);
        b.inv_mass = one / wp.unsprung_mass;
        b.inv_inertia_local = {one / wp.inertia, one / tilt, one / tilt};
        b.inv_inertia = Sym3::rotated_diagonal(b.orientation, b.inv_inertia_local);
    }
}

collision::Box around(Vec3 centre, Fixed half) {
    return {centre - Vec3{half, half, half}, centre + Vec3{half, half, half}};
}

collision::Box grown(collision::Box box, Vec3 by) {
    return {box.min - by, box.max + by};
}

// The box in a mover's own frame that holds a world box.
collision::Box into_frame(const collision::Box& box, const movers::MoverPose& pose) {
    collision::Box out = collision::Box::empty();
    const Quat inverse = pose.orientation.conjugate();
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                          (i & 4) ? box.max.z : box.min.z};
        out.grow(inverse.rotate(corner - pose.position));
    }
    return out;
}

struct Reach {
    collision::Box body;
    collision::Box hulls;  // within `body`: what the hulls can touch
    std::array<collision::Box, 4> wheels;
    collision::Box car;
    Vec3 growth;
};

// Headroom of the hulls' box over the exact extent of the box around the
// hulls: far more than rounding moves it.
constexpr Fixed hull_box_slack{0.01};  // m

// What the hulls can touch within the tick, a part of the body's box: the
// box around all hulls turned with the body, its extent in world axes grown
// by the body's growth, and besides by the tick's turn of its farthest
// corner at the body's spin. The cube of the body's box holds the hulls in
// any turn; this box holds them as they lie, which leaves out most of the
// ground under the car and what passes beside it.
collision::Box within_hulls_reach(const Tick& t, Fixed spin, Vec3 growth, const collision::Box& body) {
    const CarParams& p = t.params;
    collision::Box box{p.hull.from, p.hull.to};
    for (const Hull& h : p.extra_hulls) box.grow(collision::Box{h.from, h.to});
    const Vec3 middle = (box.min + box.max) * Fixed(0.5);
    const Vec3 half = (box.max - box.min) * Fixed(0.5);
    const solver::Body& car = t.bodies[0];
    const std::array<Vec3, 3> sides{car.orientation.rotate(x_axis) * half.x,
                                    car.orientation.rotate(y_axis) * half.y,
                                    car.orientation.rotate(z_axis) * half.z};
    const Fixed turn = (spin * (middle.length() + half.length())) * tick_length + hull_box_slack;
    const auto extent = [&](Fixed Vec3::*axis) {
        return ((sides[0].*axis).abs() + (sides[1].*axis).abs()) + (sides[2].*axis).abs() + turn;
    };
    const Vec3 reach{extent(&Vec3::x), extent(&Vec3::y), extent(&Vec3::z)};
    const Vec3 centre = car.position + car.orientation.rotate(middle);
    const collision::Box hulls = grown({centre - reach, centre + reach}, growth);
    // Never beyond the body's box, so the hulls meet no triangle they would
    // not have met through it.
    return {{hulls.min.x.max(body.min.x), hulls.min.y.max(body.min.y), hulls.min.z.max(body.min.z)},
            {hulls.max.x.min(body.max.x), hulls.max.y.min(body.max.y), hulls.max.z.min(body.max.z)}};
}

Reach sweep(const Tick& t) {
    Reach r;
    const Fixed spin = t.bodies[0].angular_velocity.length();
    const Fixed allowance = Fixed(0.0635) + (spin * Fixed(2.5)) * Fixed(0.005);
    std::array<Fixed, 3> fastest{};
    for (const solver::Body& b : t.bodies) {
        fastest[0] = fastest[0].max(b.velocity.x.abs());
        fastest[1] = fastest[1].max(b.velocity.y.abs());
        fastest[2] = fastest[2].max(b.velocity.z.abs());
    }
    const Fixed travel(0.00625);
    r.growth = {fastest[0] * travel + allowance, fastest[1] * travel + allowance,
                fastest[2] * travel + allowance};
    r.body = grown(around(t.bodies[0].position, t.params.body_half_size.length()), r.growth);
    r.hulls = within_hulls_reach(t, spin, r.growth, r.body);
    r.car = r.body;
    for (std::size_t w = 0; w < 4; ++w) {
        const WheelParams& wp = t.params.wheels[w];
        const Fixed half = (wp.radius + t.state.wheels[w].soft_lift.max(Fixed(0.0))) + Fixed(0.05);
        r.wheels[w] = grown(around(t.bodies[w + 1].position, half), r.growth);
        r.car.grow(r.wheels[w]);
    }
    return r;
}

// Fractions along each span where its capsule starts: two radii past the
// point where it leaves the car's hulls.
// The stretch [t_in, t_out) of a + s (b − a) inside a hull, or none when the
// segment misses it.
struct Inside {
    Fixed t_in;
    Fixed t_out;
    bool hit = false;
};

// Headroom of the box look below: far more than rounding can move a clip.
constexpr Fixed box_slack{0.01};  // m

// Whether the segment from a to a + d lies wholly beyond one side of the
// hull's box by more than the headroom. A hull's faces close around its
// corners, so such a segment meets none of it and its clip is empty: the
// look saves a division per face for links that pass a hull by.
bool beyond_box(const Hull& hull, Vec3 a, Vec3 d) {
    const Vec3 b = a + d;
    const auto beyond = [](Fixed p, Fixed q, Fixed lo, Fixed hi) {
        const Fixed below = lo - box_slack;
        const Fixed above = hi + box_slack;
        return (p < below && q < below) || (p > above && q > above);
    };
    return beyond(a.x, b.x, hull.from.x, hull.to.x) || beyond(a.y, b.y, hull.from.y, hull.to.y) ||
           beyond(a.z, b.z, hull.from.z, hull.to.z);
}

Inside clip(const Hull& hull, Vec3 a, Vec3 d) {
    if (beyond_box(hull, a, d)) return {};
    Fixed t_in(0.0);
    Fixed t_out(1.0);
    for (const Plane& f : hull.faces) {
        const Fixed den = f.normal.dot(d);
        const Fixed num = f.offset - f.normal.dot(a);
        if (den > Fixed(0.001)) {
            t_out = t_out.min(num / den);
        } else if (den < Fixed(-0.001)) {
            t_in = t_in.max(num / den);
        } else if (num < Fixed(0.0)) {
            return {};
        }
        // The stretch only shrinks from here: once empty it moves nothing.
        if (!(t_out > t_in)) return {};
    }
    return {t_in, t_out, true};
}

// Where a link leaves the car's hulls: each pass walks the hulls in order
// and moves past every hull the link is inside at the pass's start, until a
// pass moves nothing. A hull's stretch does not depend on the pass, so each
// is clipped once.
Fixed trim(const CarParams& p, Vec3 a, Vec3 b, Fixed radius) {
    const Vec3 d = b - a;
    constexpr std::size_t most_hulls = 8;
    std::array<Inside, most_hulls> inside{};
    const std::size_t hulls = 1 + p.extra_hulls.size();
    const bool cached = hulls <= most_hulls;
    if (cached) {
        inside[0] = clip(p.hull, a, d);
        for (std::size_t k = 1; k < hulls; ++k) inside[k] = clip(p.extra_hulls[k - 1], a, d);
    }
    const auto stretch = [&](std::size_t k) {
        if (cached) return inside[k];
        return clip(k == 0 ? p.hull : p.extra_hulls[k - 1], a, d);
    };
    Fixed t(0.0);
    for (;;) {
        const Fixed old = t;
        for (std::size_t k = 0; k < hulls; ++k) {
            const Inside s = stretch(k);
            if (s.hit && s.t_out > s.t_in && s.t_in <= old && old < s.t_out) t = t.max(s.t_out);
        }
        if (t == old) break;
    }
    const Fixed length = d.length();
    if (length > radius) return (t + (Fixed(2.0) * radius) / length).min(Fixed(1.0));
    return Fixed(1.0);
}

struct Sphere {
    Vec3 centre;
    Fixed radius;
};

Sphere bounding(const links::Span& s) {
    const Vec3 c = (s.a + s.b) * Fixed(0.5);
    return {c, (s.b - s.a).length() * Fixed(0.5) + s.radius};
}

// The least and greatest signed distance of the spheres' surfaces from the
// plane only ever move outwards from sphere to sphere, so once one sphere
// has come within the reach from below and one from above, the rest cannot
// change the answer and are not looked at.
bool plane_within_reach(const collision::Triangle& tri, const std::array<Sphere, 16>& spheres,
                        const std::array<solver::Body, 5>& bodies, Fixed margin) {
    const Vec3 p = tri.a;
    const Vec3 n = tri.normal;
    Fixed e(0.0);
    for (const solver::Body& b : bodies) e = e.max(b.velocity.dot(n).abs());
    const Fixed reach = margin + ((e * Fixed(0.00125) + Fixed(0.02)) + e * Fixed(0.005));
    Fixed low(2147483648.0);
    Fixed high(-2147483648.0);
    for (const Sphere& s : spheres) {
        const Fixed d = ((s.centre.x - p.x) * n.x + (s.centre.y - p.y) * n.y) + (s.centre.z - p.z) * n.z;
        low = low.min(d - s.radius);
        high = high.max(d + s.radius);
        if (low < reach && -reach < high) return true;
    }
    return false;
}

// Whether two lists hold the same bits.
template <class T>
bool same_bits(std::span<const T> a, std::span<const T> b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

// The link mounts depend only on the car's parameters: worked out again only
// when the main hull's faces or a wheel's hardpoint or rest length differ in
// any bit from the last car stepped on this thread.
void link_mounts(Tick& t) {
    const CarParams& p = t.params;
    Scratch::Mounts& known = t.scratch.mounts;
    std::array<Vec3, 4> hardpoints{};
    std::array<Fixed, 4> rest_lengths{};
    for (std::size_t w = 0; w < 4; ++w) {
        hardpoints[w] = p.wheels[w].hardpoint;
        rest_lengths[w] = p.wheels[w].rest_length;
    }
    const bool same = known.known && same_bits<Plane>(known.faces, p.hull.faces) &&
                      same_bits<Vec3>(known.hardpoints, hardpoints) &&
                      same_bits<Fixed>(known.rest_lengths, rest_lengths);
    if (!same) {
        known.known = false;
        for (std::size_t w = 0; w < 4; ++w) known.mounts[w] = links::mounts(p, w);
        known.faces = p.hull.faces;
        known.hardpoints = hardpoints;
        known.rest_lengths = rest_lengths;
        known.known = true;
    }
    t.mounts = known.mounts;
}

// Headroom of the untrimmed spans' box over the trimmed ones': a trimmed end
// may lie a rounding step beyond its span's end.
constexpr Fixed untrimmed_slack{0.001};  // m

// Allowance of a span's box for what the substeps' impulses change of its
// ends' paths, and of the reach for a speed gained within the tick.
constexpr Fixed span_allowance{0.002};  // m

// Where a trimmed span is expected to be over the tick with its reach: its
// ends carried along by the velocities the tick starts with (the body end
// with the body, the hub end with its hub, both turning at the body's spin),
// the box around them grown by the reach a substep would give it at half as
// much speed again, and by the allowance. Only an expectation: a substep
// checks that its span lies inside before it takes the span's own list.
collision::Box span_box(const links::Span& s, const solver::Body& car, const solver::Body& hub, Fixed speed,
                        Scratch::SpanCourse& course) {
    const Vec3 velocity_a = car.velocity + car.angular_velocity.cross(s.a - car.position);
    const Vec3 velocity_b = hub.velocity + car.angular_velocity.cross(s.b - hub.position);
    const Vec3 along_a = velocity_a * tick_length;
    const Vec3 along_b = velocity_b * tick_length;
    collision::Box box = collision::Box::empty();
    box.grow(s.a);
    box.grow(s.b);
    box.grow(s.a + along_a);
    box.grow(s.b + along_b);
    const Fixed reach = (s.radius + Fixed(0.02)) + (speed * Fixed(1.5)) * substep_length;
    // The substeps start at a quarter of the tick apart: the middle of the
    // four starts lies a substep and a half on.
    const Fixed middle = Fixed(1.5) * substep_length;
    course.a = s.a + velocity_a * middle;
    course.b = s.b + velocity_b * middle;
    course.motion = velocity_a.length().max(velocity_b.length()) * middle + span_allowance;
    course.reach = reach + Fixed(0.00001);
    const Fixed by = reach + span_allowance;
    return grown(box, {by, by, by});
}

void prepare_links(Tick& t, const Reach& reach) {
    const CarParams& p = t.params;
    Scratch& sc = t.scratch;
    const solver::Body& car = t.bodies[0];
    const Quat inverse = car.orientation.conjugate();
    std::array<Sphere, 16> spheres{};
    std::array<collision::Box, 4> boxes{};
    collision::Box all = collision::Box::empty();
    const std::array<Quat, 4> knuckle = knuckles(car.orientation, t.turns);
    link_mounts(t);
    std::array<links::Spans, 4> all_spans{};
    collision::Box untrimmed = collision::Box::empty();
    for (std::size_t w = 0; w < 4; ++w) {
        all_spans[w] = links::spans(t.mounts[w], car.position, car.orientation, t.bodies[w + 1].position,
                                    knuckle[w], p.wheels[w].hardpoint.x, p.wheels[w].width);
        for (const links::Span& span : all_spans[w]) {
            const Fixed r = (span.radius + Fixed(0.02)) + untrimmed_slack;
            untrimmed.grow(span.a - Vec3{r, r, r});
            untrimmed.grow(span.a + Vec3{r, r, r});
            untrimmed.grow(span.b - Vec3{r, r, r});
            untrimmed.grow(span.b + Vec3{r, r, r});
        }
    }
    // The trimmed spans lie on the untrimmed ones, so when no mover's
    // triangles are near the links and no static triangle meets the
    // untrimmed spans' box, every wheel's list below comes out empty: the
    // tick has no link data and needs no trims.
    const collision::CollisionWorld& world = t.world.world;
    if (!t.link_data) {
        world.triangles_overlapping(grown(untrimmed, reach.growth), sc.flat_candidates);
        if (sc.flat_candidates.empty()) {
            for (std::vector<std::uint32_t>& list : sc.link_candidates) list.clear();
            return;
        }
    }
    for (std::size_t w = 0; w < 4; ++w) {
        const links::Spans& spans = all_spans[w];
        collision::Box box = collision::Box::empty();
        std::array<links::Span, 5> trimmed{};
        for (std::size_t k = 0; k < 5; ++k) {
            const Vec3 a = inverse.rotate(spans[k].a - car.position);
            const Vec3 b = inverse.rotate(spans[k].b - car.position);
            t.trims[w][k] = trim(p, a, b, spans[k].radius);
            trimmed[k] = spans[k];
            trimmed[k].a = spans[k].a + (spans[k].b - spans[k].a) * t.trims[w][k];
            const Fixed r = spans[k].radius + Fixed(0.02);
            box.grow(trimmed[k].a - Vec3{r, r, r});
            box.grow(trimmed[k].a + Vec3{r, r, r});
            box.grow(trimmed[k].b - Vec3{r, r, r});
            box.grow(trimmed[k].b + Vec3{r, r, r});
        }
        const Fixed speed = car.velocity.length() + Fixed(2.5) * car.angular_velocity.length();
        for (std::size_t k = 0; k < 5; ++k)
            sc.span_boxes[w][k] = span_box(trimmed[k], car, t.bodies[w + 1], speed, sc.span_courses[w][k]);
        boxes[w] = grown(box, reach.growth);
        all.grow(boxes[w]);
        for (std::size_t k = 0; k < 3; ++k) spheres[w * 4 + k] = bounding(trimmed[k]);
        // The last sphere holds the rear upper link and the strut.
        const Sphere strut = bounding(trimmed[4]);
        Fixed r = strut.radius;
        r = r.max((trimmed[3].a - strut.centre).length() + trimmed[3].radius);
        r = r.max((trimmed[3].b - strut.centre).length() + trimmed[3].radius);
        spheres[w * 4 + 3] = {strut.centre, r};
    }
    world.triangles_overlapping(all, sc.flat_candidates);
    const Fixed margin = (car.angular_velocity.length() * Fixed(2.5)) * Fixed(0.005);
    std::size_t kept = 0;
    for (const std::uint32_t i : sc.flat_candidates) {
        if (plane_within_reach(world.triangles[i], spheres, t.bodies, margin)) sc.flat_candidates[kept++] = i;
    }
    sc.flat_candidates.resize(kept);
    for (std::size_t w = 0; w < 4; ++w) {
        sc.link_candidates[w].clear();
        for (std::vector<std::uint32_t>& list : sc.span_candidates[w]) list.clear();
    }
    // Each wheel's list and each span's, a part of its wheel's, in the order
    // of the candidates.
    for (const std::uint32_t i : sc.flat_candidates) {
        const collision::Triangle& tri = world.triangles[i];
        const collision::Box around = collision::Box::around(tri.a, tri.b, tri.c);
        for (std::size_t w = 0; w < 4; ++w) {
            if (!around.overlaps(boxes[w])) continue;
            sc.link_candidates[w].push_back(i);
            for (std::size_t k = 0; k < 5; ++k) {
                if (!around.overlaps(sc.span_boxes[w][k])) continue;
                const Scratch::SpanCourse& course = sc.span_courses[w][k];
                if (collision::CollisionWorld::segment_surely_beyond(tri, course.a, course.b,
                                                                     course.reach + course.motion))
                    continue;
                sc.span_candidates[w][k].push_back(i);
            }
        }
    }
    for (std::size_t w = 0; w < 4; ++w) {
        if (!sc.link_candidates[w].empty()) t.link_data = true;
    }
}

void movers_within_reach(Tick& t, const Reach& reach) {
    Scratch& sc = t.scratch;
    const std::size_t n = t.world.movers.size();
    if (n > max_entries) {
        common::panic(fmt::format("more than {} movers and bodies within the car's reach", max_entries));
    }
    loose_bodies::mark_spheres(t);
    if (sc.mover_candidates.size() < n) sc.mover_candidates.resize(n);
    if (sc.mover_link_candidates.size() < n) sc.mover_link_candidates.resize(n);
    t.top_mover_speed = Fixed(0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const movers::Mover& m = t.world.movers[i];
        for (auto& list : sc.mover_candidates[i]) list.clear();
        sc.mover_link_candidates[i].clear();
        const Fixed top = m.top_surface_speed();
        t.top_mover_speed = t.top_mover_speed.max(top);
        if (const auto* holder = std::get_if<movers::Holder>(&m.motion)) {
            if (t.world.tick >= holder->delay + holder->open_ticks) continue;
        }
        const Fixed sweep_by = top * tick_length;
        if (!grown(m.world_bounds(), {sweep_by, sweep_by, sweep_by}).overlaps(reach.car)) continue;
        const movers::MoverPose pose = m.pose(t.world.tick, 0);
        const Vec3 slack{sweep_by, sweep_by, sweep_by};
        m.world->triangles_overlapping(grown(into_frame(reach.body, pose), slack), sc.mover_candidates[i][0]);
        collision::Box links_box = collision::Box::empty();
        for (std::size_t w = 0; w < 4; ++w) {
            m.world->triangles_overlapping(grown(into_frame(reach.wheels[w], pose), slack),
                                           sc.mover_candidates[i][w + 1]);
            links_box.grow(reach.wheels[w]);
        }
        links_box.grow(reach.body);
        m.world->triangles_overlapping(grown(into_frame(links_box, pose), slack),
                                       sc.mover_link_candidates[i]);
        if (!sc.mover_link_candidates[i].empty()) t.link_data = true;
    }
}

void strut_templates(Tick& t) {
    const CarParams& p = t.params;
    const solver::Body& car = t.bodies[0];
    const Quat q = car.orientation;
    const std::array<Quat, 4> knuckle = knuckles(q, t.turns);
    const Vec3 up = q.rotate(y_axis);
    const Vec3 across = q.rotate(x_axis);
    const Vec3 along = q.rotate(z_axis);
    for (std::size_t w = 0; w < 4; ++w) {
        WheelTemplate& tp = t.templates[w];
        const Vec3 lever = t.bodies[w + 1].position - car.position;
        tp.axis = strut::linear_row(w, lever, up, t.bodies, t.engine);
        tp.axis.max_bias = unbounded_cap;
        tp.negated_axis = tp.axis;
        for (std::uint64_t k = 0; k < tp.negated_axis.n; ++k) {
            solver::Term& term = tp.negated_axis.terms[k];
            term.vector = -term.vector;
            term.lever = -term.lever;
        }
        tp.lateral[0] = strut::linear_row(w, lever, across, t.bodies, t.engine);
        tp.lateral[1] = strut::linear_row(w, lever, along, t.bodies, t.engine);
        const Vec3 axle = t.bodies[w + 1].orientation.rotate(x_axis);
        tp.alignment[0] = strut::angular_row(w, axle, knuckle[w].rotate(y_axis), t.bodies, t.engine);
        tp.alignment[1] = strut::angular_row(w, axle, knuckle[w].rotate(z_axis), t.bodies, t.engine);
        tp.directions = {across, along, up};
        const WheelParams& wp = p.wheels[w];
        tp.spring = solver::Softness::spring(wp.spring_rate, Fixed(0.0), tp.axis.k_inv);
        tp.droop_stop = solver::Softness::spring(wp.droop_stop_rate, wp.bump_stop_damping, tp.axis.k_inv);
    }
}

}  // namespace

void prepare(Tick& t) {
    const CarParams& p = t.params;
    const Fixed one(1.0);
    steer(t);
    belt(t);
    const WheelState* ws = t.state.wheels.data();
    t.mean_ground_velocity =
        (((ws[0].ground_velocity + ws[1].ground_velocity) + ws[2].ground_velocity) + ws[3].ground_velocity) *
        Fixed(0.25);
    bodies(t);

    Scratch& sc = t.scratch;
    sc.hull_contacts.clear();
    sc.link_contacts.clear();
    for (ContactList& list : sc.tyre_contacts) list.clear();

    const Reach reach = sweep(t);
    const collision::CollisionWorld& world = t.world.world;
    world.triangles_overlapping(reach.hulls, sc.hull_candidates);
    for (std::size_t w = 0; w < 4; ++w) {
        world.triangles_overlapping(reach.wheels[w], sc.wheel_candidates[w]);
        // A long list is put in the order the tyre query sorts its contacts
        // in: each candidate is met once and judged on its own, so its
        // contacts come out the same, and its sort is left next to nothing
        // to move in each substep. A short one leaves it little to sort.
        std::vector<std::uint32_t>& list = sc.wheel_candidates[w];
        if (list.size() > 8) std::sort(list.begin(), list.end());
    }
    t.water_near = false;
    for (const WaterVolume& v : world.water) {
        if (collision::Box{v.min, v.max}.overlaps(reach.car)) {
            t.water_near = true;
            break;
        }
    }
    movers_within_reach(t, reach);
    prepare_links(t, reach);
    if (!(p.wheels[0].hardpoint.z - p.wheels[2].hardpoint.z > Fixed(0.1))) {
        common::panic("front wheels must be ahead of rear wheels");
    }
    strut_templates(t);

    // Front share of the weight: the centre of mass is the car's origin.
    const Fixed zf = p.wheels[0].hardpoint.z;
    const Fixed zr = p.wheels[2].hardpoint.z;
    const Fixed front = -zr / (zf - zr);
    const Fixed weight = (Fixed(0.5) * p.mass) * gravity;
    for (std::size_t w = 0; w < 4; ++w) t.static_load[w] = weight * (w < 2 ? front : one - front);

    t.engine[0] = {t.state.engine.omega, one / p.engine.inertia};
    t.inv_engine_inertia = t.engine[0].inv_inertia;
    const Fixed c = (one - t.input.clutch).clamp(Fixed(0.0), one);
    t.clutch_share = (Fixed(3.0) - Fixed(2.0) * c) * (c * c);
    t.drive_shares = drivetrain::torque_split(p, t.modifiers.skis);
    const Fixed bias = p.brakes.bias_front;
    t.brake_shares = {Fixed(0.5) * bias, Fixed(0.5) * bias, Fixed(0.5) * (one - bias),
                      Fixed(0.5) * (one - bias)};
    t.brake_input = t.input.brake.clamp(Fixed(0.0), one);
    t.handbrake_torque = one.min(t.input.handbrake) * p.brakes.handbrake_torque;
    for (std::size_t w = 0; w < 4; ++w) {
        t.travel_low[w] = Fixed(-0.15) - p.wheels[w].max_droop;
        t.travel_high[w] = p.wheels[w].max_compression + Fixed(0.15);
    }
    const Fixed air(0.6125);
    t.air_front = air * p.aero.downforce_front_cla;
    t.air_rear = air * p.aero.downforce_rear_cla;
    t.air_brake = t.brake_input * (air * p.aero.brake_downforce_cla);
    t.ground_gain = p.aero.ground_downforce - one;
    t.steadying = p.brakes.air_steadying * t.brake_input;
    const Fixed water(500.0);
    t.water_drag = water * p.water.wheel_drag;
    t.water_side_drag = water * p.water.wheel_side_drag;
    t.water_lift = water * p.water.tyre_planing_lift;

    for (std::size_t w = 0; w < 4; ++w) {
        t.filtered_load[w] = t.state.wheels[w].grip_load;
        t.in_contact[w] = t.state.wheels[w].in_contact;
    }
    t.clutch_torque = t.state.drivetrain.clutch_torque;
}

Vec3 static_surface_velocity(const Tick& t, Vec3 point, Vec3 normal) {
    const collision::CollisionWorld& world = t.world.world;
    if (world.surface_zones.empty()) return {};
    const std::array<Fixed, 2> speeds = t.params.surface_motion.belt_speeds();
    return surface_motion::surface_velocity(world.surface_zones, speeds, point, normal);
}

Fixed water_depth_at(const collision::CollisionWorld& world, Vec3 point) {
    Fixed h(0.0);
    for (const WaterVolume& v : world.water) h = h.max(v.depth_at(point));
    return h;
}

}  // namespace game::sim::car::step
