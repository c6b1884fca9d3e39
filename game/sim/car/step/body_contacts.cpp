// The car body's contacts: its hulls against the static triangles and the
// movers, and the suspension links as capsules against both, warm-started
// from the substep before.

#include <atomic>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "common/panic.hpp"
#include "game/sim/car/step/tick.hpp"

namespace game::sim::car::step {

namespace {

std::atomic<HullSearch> hull_search{HullSearch::automatic};

constexpr Fixed warm_reach{0.0025000000000000005};  // (0.05 m)²

std::uint32_t entry_feature(std::size_t entry) {
    return static_cast<std::uint32_t>((entry + 1) << 24);
}

solver::Contact body_contact(const Tick& t, Vec3 normal, Vec3 point, Fixed depth, Vec3 surface_velocity,
                             Fixed friction, std::uint32_t feature, track::SurfaceKind surface) {
    const solver::Body& car = t.bodies[0];
    const Tangents tg = tangents(normal, car.velocity);
    solver::Contact c;
    c.normal = normal;
    c.surface_velocity = surface_velocity;
    c.tangents = {tg.t1, tg.t2};
    c.friction = {friction, friction};
    c.anchor_a = car.orientation.conjugate().rotate(point - car.position);
    c.origin_a = point;
    c.separation0 = -depth;
    c.separation = -depth;
    c.sliding_grip = Fixed(1.0);
    c.slide_full = Fixed(2.0);
    c.max_friction = unbounded_cap;
    c.max_impulse = unbounded_cap;
    c.feature = feature;
    c.surface = surface;
    return c;
}

// Impulses of the first earlier contact close enough to be the same touch.
void warm_start(ContactList& now, const ContactList& before) {
    for (solver::Contact& c : now) {
        for (const solver::Contact& d : before) {
            if (d.feature != c.feature) continue;
            const Vec3 gap = d.anchor_a - c.anchor_a;
            const Fixed reach = (gap.y * gap.y + gap.x * gap.x) + gap.z * gap.z;
            if (!(reach < warm_reach) || !(c.normal.dot(d.normal) > Fixed(0.9))) continue;
            c.impulse = d.impulse;
            break;
        }
    }
}

std::size_t feature_runs(const ContactList& list) {
    if (list.size() < 2) return list.size();
    std::size_t runs = 1;
    for (std::size_t i = 1; i < list.size(); ++i) runs += list[i].feature != list[i - 1].feature ? 1 : 0;
    return runs;
}

// The hull's box about the car's body, in world axes: its centre and its
// three half sides.
struct WorldBox {
    Vec3 centre;
    std::array<Vec3, 3> half_sides{};
};

WorldBox world_box(const solver::Body& car, const Hull& hull) {
    const Vec3 half = (hull.to - hull.from) * Fixed(0.5);
    const Vec3 middle = (hull.from + hull.to) * Fixed(0.5);
    return {car.position + car.orientation.rotate(middle),
            {car.orientation.rotate(x_axis) * half.x, car.orientation.rotate(y_axis) * half.y,
             car.orientation.rotate(z_axis) * half.z}};
}

// Headroom of the quick look below over the exact plane test: far more than
// the two frames' rounding can part them by (well under a micrometre), so the
// quick look never turns away a triangle the exact test would keep.
constexpr Fixed quick_look_slack{0.01};  // m

// Whether the triangle's plane passes the hull's box by more than the margin
// and the slack: the exact test's first rejection, done in world axes
// without turning the corners into the car's frame.
bool plane_clear_of(const WorldBox& box, const collision::Triangle& tri, Fixed margin) {
    const Vec3 n = tri.normal;
    const Fixed reach =
        (n.dot(box.half_sides[0]).abs() + n.dot(box.half_sides[1]).abs()) + n.dot(box.half_sides[2]).abs();
    return n.dot(tri.a - box.centre).abs() > (reach + margin) + quick_look_slack;
}

std::optional<HullContact> triangle_test(const Tick& t, const Hull& hull, const WorldBox& box,
                                         std::uint32_t index, Fixed margin) {
    const collision::CollisionWorld& world = t.world.world;
    if (index >= world.triangles.size()) {
        common::panic(fmt::format("index out of bounds: the len is {} but the index is {}",
                                  world.triangles.size(), index));
    }
    const collision::Triangle& tri = world.triangles[index];
    if (plane_clear_of(box, tri, margin)) return std::nullopt;
    const solver::Body& car = t.bodies[0];
    const Quat inverse = car.orientation.conjugate();
    const std::array<Vec3, 3> corners{inverse.rotate(tri.a - car.position),
                                      inverse.rotate(tri.b - car.position),
                                      inverse.rotate(tri.c - car.position)};
    return hull.contact_on(corners, tri.sharp, false, margin);
}

void make_hull_contacts(Tick& t, std::uint32_t index, const HullContact& hc) {
    const collision::Triangle& tri = t.world.world.triangles[index];
    const solver::Body& car = t.bodies[0];
    const Vec3 normal = car.orientation.rotate(hc.normal);
    const Fixed friction = t.params.surfaces[static_cast<std::size_t>(tri.surface)].chassis_friction;
    if (hc.points.count > max_hull_points) common::panic("a hull contact holds more than 32 points");
    for (const HullPoint& p : hc.points.view()) {
        const Vec3 point = car.position + car.orientation.rotate(p.point);
        t.scratch.hull_contacts.push_back(body_contact(t, normal, point, p.depth,
                                                       static_surface_velocity(t, point, normal), friction,
                                                       index, tri.surface));
    }
}

void static_hulls(Tick& t, const Hull& hull, Fixed margin, bool pooled) {
    Scratch& sc = t.scratch;
    const std::vector<std::uint32_t>& candidates = sc.hull_candidates;
    const WorldBox box = world_box(t.bodies[0], hull);
    if (!pooled) {
        for (const std::uint32_t i : candidates) {
            if (auto hc = triangle_test(t, hull, box, i, margin)) make_hull_contacts(t, i, *hc);
        }
        return;
    }
    sc.hull_results.clear();
    sc.hull_results.resize(candidates.size());
    std::atomic<std::size_t> written{0};
    // Isolated: a thread that waits here must not pick up another car's step
    // and find its own scratch taken.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, candidates.size(), 4),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k) {
                                  sc.hull_results[k] = triangle_test(t, hull, box, candidates[k], margin);
                              }
                              written.fetch_add(r.size(), std::memory_order_relaxed);
                          });
    });
    if (written.load() != candidates.size()) common::panic("the hull search left results unwritten");
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (sc.hull_results[k]) make_hull_contacts(t, candidates[k], *sc.hull_results[k]);
    }
}

Vec3 entry_point_velocity(const movers::MoverPose& pose, Vec3 point) {
    return pose.velocity + pose.angular_velocity.cross(point - pose.position);
}

// The hull's points touching a mover entry, as contacts moving with the entry.
void add_mover_contacts(Tick& t, const HullContact& hc, const movers::MoverPose& pose, Fixed friction,
                        std::uint32_t feature, track::SurfaceKind surface) {
    const solver::Body& car = t.bodies[0];
    const Vec3 normal = car.orientation.rotate(hc.normal);
    for (const HullPoint& p : hc.points.view()) {
        const Vec3 point = car.position + car.orientation.rotate(p.point);
        t.scratch.hull_contacts.push_back(body_contact(
            t, normal, point, p.depth, entry_point_velocity(pose, point), friction, feature, surface));
    }
}

// A ball among the loose bodies: a sphere about its pose, its mesh giving
// only the surface.
void sphere_hulls(Tick& t, std::size_t i, Fixed radius, Fixed margin) {
    Scratch& sc = t.scratch;
    const movers::Mover& m = t.world.movers[i];
    const movers::MoverPose& pose = sc.mover_poses[i];
    const collision::Triangle& first = m.world->triangles.at(0);
    const Fixed friction = t.params.surfaces[static_cast<std::size_t>(first.surface)].chassis_friction;
    const solver::Body& car = t.bodies[0];
    const Vec3 centre = car.orientation.conjugate().rotate(pose.position - car.position);
    const auto per_hull = [&](const Hull& hull) {
        if (const auto hc = hull.sphere_contact(centre, radius, margin)) {
            add_mover_contacts(t, *hc, pose, friction, entry_feature(i), first.surface);
        }
    };
    per_hull(t.params.hull);
    for (const Hull& h : t.params.extra_hulls) per_hull(h);
}

void mover_hulls(Tick& t, std::size_t i, Fixed speed) {
    Scratch& sc = t.scratch;
    const movers::Mover& m = t.world.movers[i];
    const movers::MoverPose& pose = sc.mover_poses[i];
    const std::vector<std::uint32_t>& list = sc.mover_candidates[i][0];
    const Fixed margin = (m.top_surface_speed() + speed) * substep_length + Fixed(0.02);
    if (const Fixed radius = t.entry_sphere(i); radius > Fixed(0.0)) {
        sphere_hulls(t, i, radius, margin);
        return;
    }
    const bool carried = std::holds_alternative<movers::Carried>(m.motion);
    const solver::Body& car = t.bodies[0];
    const Quat inverse = car.orientation.conjugate();
    const auto to_car = [&](Vec3 p) {
        return inverse.rotate((pose.position + pose.orientation.rotate(p)) - car.position);
    };
    for (const std::uint32_t index : list) {
        const collision::Triangle& tri = m.world->triangles.at(index);
        const std::array<Vec3, 3> corners{to_car(tri.a), to_car(tri.b), to_car(tri.c)};
        Fixed friction = t.params.surfaces[static_cast<std::size_t>(tri.surface)].chassis_friction;
        if (carried) friction = friction * Fixed(0.25);
        const auto per_hull = [&](const Hull& hull) {
            if (const auto hc = hull.contact_on(corners, tri.sharp, true, margin)) {
                add_mover_contacts(t, *hc, pose, friction, entry_feature(i) + index, tri.surface);
            }
        };
        per_hull(t.params.hull);
        for (const Hull& h : t.params.extra_hulls) per_hull(h);
    }
}

void hull_contacts(Tick& t, Fixed speed) {
    Scratch& sc = t.scratch;
    const std::size_t runs = feature_runs(sc.hull_contacts);
    std::swap(sc.previous_hull_contacts, sc.hull_contacts);
    sc.hull_contacts.clear();
    const Fixed margin = speed * substep_length + Fixed(0.02);
    const HullSearch mode = hull_search.load(std::memory_order_relaxed);
    const bool pooled = mode == HullSearch::parallel || (mode == HullSearch::automatic && runs >= 4);
    static_hulls(t, t.params.hull, margin, pooled);
    for (const Hull& h : t.params.extra_hulls) static_hulls(t, h, margin, pooled);
    const std::size_t entries = std::min(sc.mover_poses.size(), t.world.movers.size());
    for (std::size_t i = 0; i < entries; ++i) {
        if (sc.mover_candidates[i][0].empty()) continue;
        mover_hulls(t, i, speed);
    }
    warm_start(sc.hull_contacts, sc.previous_hull_contacts);
}

// A link span against a ball among the loose bodies: the point of the span
// nearest the ball's centre.
void sphere_link(Tick& t, std::size_t i, const links::Span& span, Fixed radius, Fixed margin) {
    Scratch& sc = t.scratch;
    const movers::MoverPose& pose = sc.mover_poses[i];
    const Vec3 c = pose.position;
    const Vec3 d = span.b - span.a;
    const Fixed length2 = d.dot(d);
    Fixed along(0.0);
    if (length2 > Fixed(0.0)) along = ((c - span.a).dot(d) / length2).clamp(Fixed(0.0), Fixed(1.0));
    const Vec3 e = (span.a + d * along) - c;
    const Fixed dist = e.length();
    const Fixed depth = (span.radius + radius) - dist;
    if (!(dist > Fixed(0.000001)) || !(depth > -margin)) return;
    collision::Contact raw;
    raw.normal = e * (Fixed(1.0) / dist);
    raw.point = c + raw.normal * radius;
    raw.depth = depth;
    raw.face_normal = raw.normal;
    raw.triangle = entry_feature(i);
    raw.surface = t.world.movers[i].world->triangles.at(0).surface;
    sc.gathered.push_back({raw, entry_point_velocity(pose, raw.point)});
}

// Headroom of the look below over the capsule query's box test: far more
// than rounding moves a coordinate of a few kilometres.
constexpr Fixed span_box_slack{0.00001};  // m

// Whether the span with its reach lies inside the box its own list was made
// for. Then a candidate of the wheel whose box misses it lies beyond the
// reach on one axis, and the capsule query's box test turns it away: the
// span's list, the wheel's candidates that meet the box in the wheel's order,
// gives the same contacts. A span with an end that is not a number is not
// inside.
bool within(const collision::Box& box, Vec3 a, Vec3 b, Fixed limit) {
    const auto inside = [&](Vec3 p) {
        return box.min.x <= p.x - limit && p.x + limit <= box.max.x && box.min.y <= p.y - limit &&
               p.y + limit <= box.max.y && box.min.z <= p.z - limit && p.z + limit <= box.max.z;
    };
    return inside(a) && inside(b);
}

void link_span(Tick& t, std::size_t w, std::size_t k, const links::Span& span, Fixed static_margin,
               Fixed link_margin) {
    Scratch& sc = t.scratch;
    const collision::CollisionWorld& world = t.world.world;
    sc.gathered.clear();
    if (!sc.link_candidates[w].empty()) {
        // The span's own list also leaves out what is surely beyond its
        // course: it is taken only with the span's ends within the course's
        // motion and its reach below the course's, as well as inside its box.
        const Fixed limit = (static_margin + span.radius) + span_box_slack;
        const Scratch::SpanCourse& course = sc.span_courses[w][k];
        const Fixed motion2 = course.motion * course.motion;
        const bool on_course = limit <= course.reach && (span.a - course.a).length_squared() <= motion2 &&
                               (span.b - course.b).length_squared() <= motion2;
        const std::vector<std::uint32_t>& candidates =
            on_course && within(sc.span_boxes[w][k], span.a, span.b, limit) ? sc.span_candidates[w][k]
                                                                            : sc.link_candidates[w];
        collision::CollisionWorld::capsule_contacts_among(world.triangles, candidates, span.a, span.b,
                                                          span.radius, static_margin, sc.raw_contacts);
        for (const collision::Contact& c : sc.raw_contacts) {
            sc.gathered.push_back({c, static_surface_velocity(t, c.point, c.normal)});
        }
    }
    const std::size_t entries = std::min(sc.mover_poses.size(), t.world.movers.size());
    for (std::size_t i = 0; i < entries; ++i) {
        if (sc.mover_link_candidates[i].empty()) continue;
        const movers::Mover& m = t.world.movers[i];
        const movers::MoverPose& pose = sc.mover_poses[i];
        if (const Fixed radius = t.entry_sphere(i); radius > Fixed(0.0)) {
            sphere_link(t, i, span, radius, link_margin);
            continue;
        }
        const Quat inverse = pose.orientation.conjugate();
        const Vec3 a = inverse.rotate(span.a - pose.position);
        const Vec3 b = inverse.rotate(span.b - pose.position);
        collision::CollisionWorld::capsule_contacts_among(m.world->triangles, sc.mover_link_candidates[i], a,
                                                          b, span.radius, link_margin, sc.raw_contacts);
        for (collision::Contact c : sc.raw_contacts) {
            c.point = pose.position + pose.orientation.rotate(c.point);
            c.normal = pose.orientation.rotate(c.normal);
            c.face_normal = pose.orientation.rotate(c.face_normal);
            c.triangle = c.triangle + entry_feature(i);
            sc.gathered.push_back({c, entry_point_velocity(pose, c.point)});
        }
    }
    sort_standing(sc.gathered);
    const std::size_t first = sc.link_contacts.size();
    for (const Gathered& g : sc.gathered) {
        const collision::Contact& c = g.contact;
        bool repeated = false;
        for (std::size_t k = first; k < sc.link_contacts.size(); ++k) {
            repeated = repeated || sc.link_contacts[k].normal.dot(c.normal) > Fixed(0.99);
        }
        if (repeated) continue;
        const Fixed friction = t.params.surfaces[static_cast<std::size_t>(c.surface)].chassis_friction;
        sc.link_contacts.push_back(
            body_contact(t, c.normal, c.point, c.depth, g.surface_velocity, friction, c.triangle, c.surface));
    }
}

void link_contacts(Tick& t, Fixed speed) {
    if (!t.link_data) return;
    Scratch& sc = t.scratch;
    std::swap(sc.previous_link_contacts, sc.link_contacts);
    sc.link_contacts.clear();
    const Fixed static_margin = speed * substep_length + Fixed(0.02);
    const Fixed link_margin = (t.top_mover_speed + speed) * substep_length + Fixed(0.02);
    bool any_mover = false;
    const std::size_t entries = std::min(sc.mover_poses.size(), t.world.movers.size());
    for (std::size_t i = 0; i < entries; ++i) any_mover = any_mover || !sc.mover_link_candidates[i].empty();
    const solver::Body& car = t.bodies[0];
    for (std::size_t w = 0; w < 4; ++w) {
        if (sc.link_candidates[w].empty() && !any_mover) continue;
        const WheelParams& wp = t.params.wheels[w];
        links::Spans spans = links::spans(t.mounts[w], car.position, car.orientation,
                                          t.bodies[w + 1].position, t.knuckles[w], wp.hardpoint.x, wp.width);
        for (std::size_t k = 0; k < 5; ++k) {
            spans[k].a = spans[k].a + (spans[k].b - spans[k].a) * t.trims[w][k];
            link_span(t, w, k, spans[k], static_margin, link_margin);
        }
    }
    warm_start(sc.link_contacts, sc.previous_link_contacts);
}

}  // namespace

void force_hull_search(HullSearch mode) {
    hull_search.store(mode, std::memory_order_relaxed);
}

void gather_body_contacts(Tick& t) {
    const solver::Body& car = t.bodies[0];
    const Fixed speed = car.velocity.length() + Fixed(2.5) * car.angular_velocity.length();
    hull_contacts(t, speed);
    link_contacts(t, speed);
}

}  // namespace game::sim::car::step
