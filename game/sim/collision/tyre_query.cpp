#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "common/panic.hpp"
#include "game/sim/collision/closest_point.hpp"
#include "game/sim/collision/faces4.hpp"
#include "game/sim/collision/work.hpp"
#include "game/sim/collision/world.hpp"

namespace game::sim::collision {

namespace {

constexpr Fixed tiny_length(5.960464477539063e-8);  // 2^-24
constexpr Fixed rim_blend(0.05);                    // |s| below this blends the touch point between the rims
constexpr Fixed edge_slack(0.001);                  // m
constexpr Fixed flat_edge(0.00099);                 // m, an edge this close to a touched face lies in it
constexpr Fixed golden(0.6180339887498949);
constexpr int golden_steps = 17;

// The tyre and the query's derived lengths.
struct Frame {
    Vec3 center;
    Vec3 axis;
    Vec3 side;
    Fixed radius;
    Fixed half_width;
    Fixed rounding;
    Fixed margin;
    Fixed bound;  // farthest a face plane may be from the centre and still matter
    Fixed reach;  // rounding + margin
};

struct FaceVerdict {
    bool near = false;
    bool inside = false;
    Vec3 touch;
    Vec3 normal;
    Fixed at;
};

Fixed sign_of(Fixed s) {
    if (s > Fixed(0.0)) return Fixed(1.0);
    if (s < Fixed(0.0)) return Fixed(-1.0);
    return Fixed(0.0);
}

// The face test of one triangle. faces4_lanes.hpp runs the same operations
// on four triangles at once; any change here is a change there.
FaceVerdict face_test(const Triangle& t, const Frame& f) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    FaceVerdict out;
    const Vec3 np = t.normal.dot(f.side - t.a) < zero ? -t.normal : t.normal;
    const Fixed s = -f.axis.dot(np);
    Vec3 radial = -np - f.axis * s;
    const Fixed l = radial.dot(radial).sqrt();
    radial = l > tiny_length ? radial * (one / l) : Vec3{};

    const Fixed k = f.half_width * sign_of(s);
    const Vec3 deepest = (f.center + f.axis * k) + radial * f.radius;
    const Fixed at = np.dot(deepest - t.a);
    if (!(np.dot(f.center - t.a).abs() < f.bound && at < f.reach)) return out;

    const Fixed kt = f.half_width * (s / rim_blend).clamp(-one, one);
    const Fixed across = one - s * s;
    const Fixed reach_in = across <= zero ? zero : across.sqrt() / rim_blend;
    const Fixed rt = f.radius * reach_in.min(one);
    const Vec3 touch_core = (f.center + f.axis * kt) + radial * rt;
    const Vec3 touch = touch_core - np * np.dot(touch_core - t.a);

    out.near = true;
    out.inside = !closest_point_on_triangle(touch, t.a, t.b, t.c).on_border;
    out.touch = touch;
    out.normal = np;
    out.at = at;
    return out;
}

void fill_lane(FaceLanes& lanes, int lane, const Triangle& t) {
    const std::array<const Vec3*, 4> corners{&t.a, &t.b, &t.c, &t.normal};
    double(*targets[4])[4] = {lanes.a, lanes.b, lanes.c, lanes.n};
    for (int v = 0; v < 4; ++v) {
        targets[v][0][lane] = corners[v]->x.to_f64();
        targets[v][1][lane] = corners[v]->y.to_f64();
        targets[v][2][lane] = corners[v]->z.to_f64();
    }
}

FaceTyre face_tyre(const Frame& f) {
    return {{f.center.x.to_f64(), f.center.y.to_f64(), f.center.z.to_f64()},
            {f.axis.x.to_f64(), f.axis.y.to_f64(), f.axis.z.to_f64()},
            {f.side.x.to_f64(), f.side.y.to_f64(), f.side.z.to_f64()},
            f.radius.to_f64(),
            f.half_width.to_f64(),
            f.bound.to_f64(),
            f.reach.to_f64()};
}

// Sorts a face verdict into the output or the edge list.
void take(const FaceVerdict& v, const Triangle& t, std::uint32_t index, const Frame& f,
          std::vector<Contact>& out, std::vector<EdgeItem>& edges) {
    if (!v.near) return;
    if (v.inside) {
        out.push_back({v.touch, v.normal, f.rounding - v.at, t.normal, index, t.surface});
    } else {
        edges.push_back({index, v.normal});
    }
}

void face_phase(const std::vector<Triangle>& triangles, std::span<const std::uint32_t> filtered,
                const Frame& f, std::vector<Contact>& out, std::vector<EdgeItem>& edges) {
    const std::size_t groups = filtered.size() / 4;
    if (groups > 0) {
        const FaceTyre tyre = face_tyre(f);
        const bool wide = lane_form() == LaneForm::Avx2;
        FaceLanes lanes{};
        FaceResults results{};
        for (std::size_t g = 0; g < groups; ++g) {
            for (int lane = 0; lane < 4; ++lane) fill_lane(lanes, lane, triangles[filtered[g * 4 + lane]]);
            if (wide) {
                faces4_avx2(tyre, lanes, results);
            } else {
                faces4_two_lane(tyre, lanes, results);
            }
            for (int lane = 0; lane < 4; ++lane) {
                const std::uint32_t index = filtered[g * 4 + lane];
                FaceVerdict v;
                v.near = results.near[lane] != 0;
                v.inside = results.inside[lane] != 0;
                v.touch = {Fixed(results.touch[0][lane]), Fixed(results.touch[1][lane]),
                           Fixed(results.touch[2][lane])};
                v.normal = {Fixed(results.normal[0][lane]), Fixed(results.normal[1][lane]),
                            Fixed(results.normal[2][lane])};
                v.at = Fixed(results.at[lane]);
                take(v, triangles[index], index, f, out, edges);
            }
        }
    }
    for (std::size_t i = groups * 4; i < filtered.size(); ++i) {
        const std::uint32_t index = filtered[i];
        take(face_test(triangles[index], f), triangles[index], index, f, out, edges);
    }
}

// Whether the edge from e0 to e1 can come within reach of the core at all,
// judged along the axle and across it.
bool edge_in_reach(Vec3 e0, Vec3 e1, const Frame& f) {
    const Fixed slack = edge_slack + (f.margin + f.rounding);
    const Fixed a0 = f.axis.dot(e0 - f.center);
    const Fixed a1 = f.axis.dot(e1 - f.center);
    const Fixed axial_limit = f.half_width + slack;
    if (a0.min(a1) >= axial_limit || a0.max(a1) <= -axial_limit) return false;

    const Vec3 r0 = (e0 - f.center) - f.axis * a0;
    const Vec3 r1 = (e1 - f.center) - f.axis * a1;
    const Vec3 d = r1 - r0;
    const Fixed q = d.dot(d);
    const Fixed radial_limit = f.radius + slack;
    const Fixed lim2 = radial_limit * radial_limit;
    if (q < Fixed(0.0001)) return true;
    const Fixed w = d.dot(r0);
    if (w >= Fixed(0.0)) return !(r0.dot(r0) * q >= q * lim2);
    if (q > -w) return !(q * lim2 <= r0.dot(r0) * q - w * w);
    return !(q * lim2 <= r1.dot(r1) * q);
}

// Whether a triangle's extent on one axis (its corners' least and greatest
// coordinate) misses [lo, hi].
[[gnu::always_inline]] inline bool outside(Fixed p, Fixed q, Fixed s, Fixed lo, Fixed hi) {
    return lo > p.max(q).max(s) || p.min(q).min(s) > hi;
}

bool lies_in_touched_face(Vec3 e0, Vec3 e1, std::span<const Contact> faces) {
    for (const Contact& c : faces) {
        if ((e0 - c.point).dot(c.normal).abs() < flat_edge &&
            (e1 - c.point).dot(c.normal).abs() < flat_edge) {
            return true;
        }
    }
    return false;
}

// The stretch of an edge that a golden-section search looks along for the
// point nearest to the core: the part of the edge inside the bounding sphere.
struct EdgeSearch {
    Vec3 e0;
    Vec3 dir;  // unit, from e0 towards the edge's other end
    Fixed lo;  // along dir from e0
    Fixed hi;
};

std::optional<EdgeSearch> edge_search(Vec3 e0, Vec3 e1, const Frame& f) {
    const Vec3 v = e1 - e0;
    const Fixed vv = v.dot(v);
    if (!(vv > Fixed(0.0))) return std::nullopt;
    const Fixed len = vv.sqrt();
    const Vec3 dir = v * (Fixed(1.0) / len);
    const Vec3 to_center = f.center - e0;
    const Fixed t0 = to_center.dot(dir);
    const Fixed e2 = to_center.dot(to_center) - t0 * t0;
    const Fixed bound2 = f.bound * f.bound;
    if (e2 >= bound2) return std::nullopt;
    const Fixed h = (bound2 - e2.max(Fixed(0.0))).sqrt();
    const Fixed lo = (t0 - h).max(Fixed(0.0));
    const Fixed hi = (t0 + h).min(len);
    if (lo > hi) return std::nullopt;
    return EdgeSearch{e0, dir, lo, hi};
}

Vec3 found_point(const EdgeSearch& s) {
    return s.dir * ((s.lo + s.hi) * Fixed(0.5)) + s.e0;
}

// The search on one edge; it narrows s.lo and s.hi.
void search_one(const RoundTyre& tyre, EdgeSearch& s) {
    const auto key = [&](Fixed t) { return tyre.core_distance_key(s.dir * t + s.e0); };
    Fixed lo = s.lo;
    Fixed hi = s.hi;
    const Fixed g = (hi - lo) * golden;
    Fixed x1 = hi - g;
    Fixed x2 = g + lo;
    Fixed k1 = key(x1);
    Fixed k2 = key(x2);
    for (int step = 0; step < golden_steps; ++step) {
        if (k2 >= k1) {
            hi = x2;
            x2 = x1;
            k2 = k1;
            x1 = (hi - lo) * (-golden) + hi;
            k1 = key(x1);
        } else {
            lo = x1;
            x1 = x2;
            k1 = k2;
            x2 = (hi - lo) * golden + lo;
            k2 = key(x2);
        }
    }
    s.lo = lo;
    s.hi = hi;
}

// Headroom of the look below over the exact distance: far more than rounding
// can move the found point's distance or the core's reach along a direction.
constexpr Fixed beyond_slack(0.00001);  // m

// Whether the search's stretch of the edge surely stays beyond the reach of
// the core, so that its search could only end on a point out of reach. The
// core is convex: along any unit direction u, no point of the stretch comes
// nearer to it than the stretch's least u-projection less the core's
// greatest. u is taken from the core towards the stretch's point nearest the
// centre. The found point lies on the stretch, so its worked-out distance is
// at least this bound less rounding. The search's set-up has already taken
// roots of the centre's distance and the core's size, which stop the program
// on a centre that is not finite; an axis that is not finite or a radius that
// is not positive goes the exact way, which stops the program where it did.
// Kept out of the edge loop: most queries on a drive search no edge at all.
[[gnu::noinline]] bool surely_beyond(const RoundTyre& tyre, const Frame& f, const EdgeSearch& s) {
    if (!(tyre.axis.dot(tyre.axis) < Fixed(1e300)) || !(tyre.radius > Fixed(0.0))) return false;
    const Fixed t = (f.center - s.e0).dot(s.dir).clamp(s.lo, s.hi);
    const Vec3 p = s.dir * t + s.e0;
    const auto [dist, nearest] = tyre.core_distance(p);
    const Fixed limit = f.reach + beyond_slack;
    if (!(dist > limit)) return false;
    const Vec3 u = (p - nearest) * (Fixed(1.0) / dist);
    const Fixed along = tyre.axis.dot(u);
    const Fixed across = (u.dot(u) - along * along).max(Fixed(0.0));
    const Fixed core_high =
        (tyre.center.dot(u) + tyre.half_width * along.abs()) + tyre.radius * across.sqrt();
    const Fixed low = u.dot(s.dir * s.lo + s.e0).min(u.dot(s.dir * s.hi + s.e0));
    return low - core_high > limit;
}

// An edge waiting for its search, and what its contact needs afterwards.
struct EdgeAt {
    EdgeSearch search;
    const EdgeItem* item = nullptr;
};

void edge_contact(const RoundTyre& tyre, const Frame& f, const std::vector<Triangle>& triangles,
                  const EdgeAt& at, std::vector<Contact>& found) {
    const Vec3 p = found_point(at.search);
    const auto [dist, nearest] = tyre.core_distance(p);
    if (!(dist < f.reach)) return;
    const Triangle& t = triangles[at.item->triangle];
    const Vec3 normal = dist > edge_slack ? (nearest - p).normalized() : at.item->normal;
    found.push_back({p, normal, f.rounding - dist, t.normal, at.item->triangle, t.surface});
}

// Up to four searches at once, one edge a lane (edge_search_lanes.hpp), in
// the processor's lane form; a lane left over repeats the last edge. Each
// lane ends on the bits search_one gives its edge, so batching edges changes
// no result.
void search_four(const RoundTyre& tyre, std::span<EdgeAt> edges) {
    EdgeLanes l{};
    const std::array<Fixed Vec3::*, 3> xyz{&Vec3::x, &Vec3::y, &Vec3::z};
    for (int i = 0; i < 3; ++i) {
        l.center[i] = (tyre.center.*xyz[i]).to_f64();
        l.axis[i] = (tyre.axis.*xyz[i]).to_f64();
    }
    l.radius = tyre.radius.to_f64();
    l.half_width = tyre.half_width.to_f64();
    l.golden = golden.to_f64();
    l.steps = golden_steps;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const EdgeSearch& s = edges[std::min(lane, edges.size() - 1)].search;
        for (int i = 0; i < 3; ++i) {
            l.dir[i][lane] = (s.dir.*xyz[i]).to_f64();
            l.e0[i][lane] = (s.e0.*xyz[i]).to_f64();
        }
        l.lo[lane] = s.lo.to_f64();
        l.hi[lane] = s.hi.to_f64();
    }
    if (lane_form() == LaneForm::Avx2) {
        edges4_avx2(l);
    } else {
        edges4_two_lane(l);
    }
    const int used = (1 << edges.size()) - 1;
    if ((l.ordered & used) != used) {
        // The one-edge search stops the program on that value, as it would
        // have without the batching.
        for (EdgeAt& e : edges) search_one(tyre, e.search);
        return;
    }
    for (std::size_t lane = 0; lane < edges.size(); ++lane) {
        edges[lane].search.lo = Fixed(l.lo[lane]);
        edges[lane].search.hi = Fixed(l.hi[lane]);
    }
}

// The waiting edges' searches, then their contacts in order. Kept out of the
// edge loop: most queries on a drive search no edge at all.
[[gnu::noinline]] void run_waiting(const RoundTyre& tyre, const Frame& f,
                                   const std::vector<Triangle>& triangles, std::span<EdgeAt> waiting,
                                   std::vector<Contact>& found) {
    if (waiting.size() == 1) {
        search_one(tyre, waiting[0].search);
    } else {
        search_four(tyre, waiting);
    }
    for (const EdgeAt& e : waiting) edge_contact(tyre, f, triangles, e, found);
}

// The edges of the triangles whose face test left them to their edges, in
// triangle and edge order; the searches run four by four, the contacts are
// made in that order.
[[gnu::always_inline]] inline void edge_phase(const std::vector<Triangle>& triangles, const RoundTyre& tyre,
                                              const Frame& f, std::span<const EdgeItem> items,
                                              std::span<const Contact> faces, std::vector<Contact>& found) {
    if (items.empty()) return;
    std::array<EdgeAt, 4> waiting{};
    std::size_t count = 0;
    for (const EdgeItem& item : items) {
        const Triangle& t = triangles[item.triangle];
        for (int k = 0; k < 3; ++k) {
            const Vec3 e0 = t.corner(k);
            const Vec3 e1 = t.corner((k + 1) % 3);
            if (!edge_in_reach(e0, e1, f)) continue;
            if (lies_in_touched_face(e0, e1, faces)) continue;
            const std::optional<EdgeSearch> s = edge_search(e0, e1, f);
            if (!s) continue;
            if (surely_beyond(tyre, f, *s)) continue;
            waiting[count++] = EdgeAt{*s, &item};
            if (count < waiting.size()) continue;
            run_waiting(tyre, f, triangles, waiting, found);
            count = 0;
        }
    }
    if (count > 0) run_waiting(tyre, f, triangles, std::span(waiting).first(count), found);
}

}  // namespace

void CollisionWorld::tyre_contacts_among(std::span<const std::uint32_t> candidates, const RoundTyre& tyre,
                                         Vec3 side, std::vector<Contact>& out, Fixed margin) const {
    out.clear();
    const WorkLoan work;
    Frame f{tyre.center, tyre.axis, side, tyre.radius, tyre.half_width, tyre.rounding, margin, {}, {}};
    f.bound =
        ((tyre.radius * tyre.radius + tyre.half_width * tyre.half_width).sqrt() + tyre.rounding) + margin;
    f.reach = tyre.rounding + margin;

    // Only triangles whose extent meets the box around the reach.
    const Fixed reach = tyre.rounding + f.bound;
    const Vec3 lo{tyre.center.x - reach, tyre.center.y - reach, tyre.center.z - reach};
    const Vec3 hi{tyre.center.x + reach, tyre.center.y + reach, tyre.center.z + reach};
    work->candidates.clear();
    for (const std::uint32_t index : candidates) {
        if (index >= triangles.size()) {
            common::panic("a candidate triangle of a tyre query is outside its collision world");
        }
        const Triangle& t = triangles[index];
        if (outside(t.a.x, t.b.x, t.c.x, lo.x, hi.x) || outside(t.a.y, t.b.y, t.c.y, lo.y, hi.y) ||
            outside(t.a.z, t.b.z, t.c.z, lo.z, hi.z)) {
            continue;
        }
        work->candidates.push_back(index);
    }

    work->edge_items.clear();
    face_phase(triangles, work->candidates, f, out, work->edge_items);

    const std::size_t faces = out.size();
    work->edge_contacts.clear();
    edge_phase(triangles, tyre, f, work->edge_items, std::span(out).first(faces), work->edge_contacts);
    for (const Contact& c : work->edge_contacts) {
        const bool in_a_face = std::any_of(
            out.begin(), out.begin() + static_cast<std::ptrdiff_t>(faces),
            [&](const Contact& face) { return (c.point - face.point).dot(face.normal).abs() < edge_slack; });
        if (!in_a_face) out.push_back(c);
    }
    // In place and stable: std::stable_sort would take a buffer from the heap
    // on every query, and a car step must not allocate once warm. Each
    // contact is shifted into its place rather than swapped down to it: the
    // same comparisons and the same order, a third of the copies.
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (!(out[i].triangle < out[i - 1].triangle)) continue;
        const Contact moving = out[i];
        std::size_t j = i;
        for (; j > 0 && moving.triangle < out[j - 1].triangle; --j) out[j] = out[j - 1];
        out[j] = moving;
    }
}

}  // namespace game::sim::collision
