#include <algorithm>
#include <optional>

#include "common/panic.hpp"
#include "game/sim/collision/closest_point.hpp"
#include "game/sim/collision/work.hpp"
#include "game/sim/collision/world.hpp"

namespace game::sim::collision {

namespace {

constexpr Fixed tiny(0.000001);
constexpr Fixed normal_distance(0.0001);  // m, nearer than this the direction between the points is noise
constexpr Fixed flat_border(0.001);       // m

struct Pair {
    Vec3 on_triangle;
    Vec3 on_segment;
    Fixed distance_squared;
};

// A fraction num / den clamped to [0, 1], with the clamps decided before
// dividing: 0 unless num > 0, 1 when den ≤ num.
Fixed clamped_fraction(Fixed num, Fixed den) {
    if (!(num > Fixed(0.0))) return Fixed(0.0);
    if (den <= num) return Fixed(1.0);
    return num / den;
}

// The nearest points between the edge from e along r and the segment from a
// along d. An end that cannot move is taken as it is.
Pair nearest_between(Vec3 e, Vec3 r, Vec3 a, Vec3 d) {
    const Vec3 ae = a - e;
    const Fixed len_r = r.dot(r);
    const Fixed len_d = d.dot(d);
    const Fixed w = r.dot(ae);
    const Fixed z = ae.dot(d);
    const Fixed k = d.dot(r);
    const auto pair = [](Vec3 p, Vec3 q) { return Pair{p, q, (p - q).length_squared()}; };
    if (len_d <= tiny) {
        if (len_r <= tiny) return pair(e, a);
        return pair(e + r * clamped_fraction(w, len_r), a);
    }
    if (len_r <= tiny) return pair(e, a + d * clamped_fraction(-z, len_d));

    const Fixed den = len_d * len_r - k * k;
    Fixed v(0.0);
    if (den > tiny) v = clamped_fraction(w * k - len_r * z, den);
    const Fixed x = w + k * v;
    Fixed u;
    if (!(x > Fixed(0.0))) {
        u = Fixed(0.0);
        v = clamped_fraction(-z, len_d);
    } else if (len_r > x) {
        u = x / len_r;
    } else {
        u = Fixed(1.0);
        v = clamped_fraction(k - z, len_d);
    }
    return pair(e + r * u, a + d * v);
}

// The gap on one axis between the triangle's extent and the segment's.
// Inlined: it runs three times for every candidate of every span.
[[gnu::always_inline]] inline Fixed gap(Fixed p, Fixed q, Fixed s, Fixed a, Fixed b) {
    const Fixed low = p.min(q).min(s);
    const Fixed high = p.max(q).max(s);
    return (low - a.max(b)).max(a.min(b) - high);
}

// Headroom of the quick looks below over the exact distance: far more than
// rounding can move a worked-out distance (well under a nanometre for
// coordinates of a few kilometres), so a triangle they turn away is one the
// exact test would find out of reach, and could not be pierced.
constexpr Fixed apart_slack(0.000001);  // m

// Whether both ends of a span are finite, the quick looks' condition.
bool finite_ends(Vec3 a, Vec3 b) {
    return a.dot(a) + b.dot(b) < Fixed(1e300);
}

// Whether the span and the triangle lie apart on the axis u (of any length)
// by more than `limit`, given as limit² · (u·u) and compared squared, so no
// root is taken. Any axis bounds the distance between the two from below.
[[gnu::always_inline]] inline bool apart_on(Vec3 u, const Triangle& t, Vec3 a, Vec3 b, Fixed limit2) {
    const Fixed p0 = u.dot(t.a);
    const Fixed p1 = u.dot(t.b);
    const Fixed p2 = u.dot(t.c);
    const Fixed s0 = u.dot(a);
    const Fixed s1 = u.dot(b);
    const Fixed g = (p0.min(p1).min(p2) - s0.max(s1)).max(s0.min(s1) - p0.max(p1).max(p2));
    return g > Fixed(0.0) && g * g > limit2 * u.dot(u);
}

// Whether the span is sure to pass the triangle beyond the reach: the three
// box gaps taken together, then the axes across the span and each edge,
// which part a span passing over an edge or a corner. Most candidates that
// get past the box test are turned away here, before the nearest points.
[[gnu::always_inline]] inline bool surely_apart(const Triangle& t, Vec3 a, Vec3 b, Vec3 d, Fixed gap_x,
                                                Fixed gap_y, Fixed gap_z, Fixed limit2) {
    const Fixed zero(0.0);
    const Fixed gx = gap_x.max(zero);
    const Fixed gy = gap_y.max(zero);
    const Fixed gz = gap_z.max(zero);
    if ((gx * gx + gy * gy) + gz * gz > limit2) return true;
    for (int k = 0; k < 3; ++k) {
        const Vec3 u = (t.corner((k + 1) % 3) - t.corner(k)).cross(d);
        if (apart_on(u, t, a, b, limit2)) return true;
    }
    return false;
}

// Strictly nearer only: the first edge keeps ties.
Pair nearest_edge_pair(const Triangle& t, Vec3 a, Vec3 d) {
    std::optional<Pair> best;
    for (int k = 0; k < 3; ++k) {
        const Vec3 e = t.corner(k);
        const Pair pair = nearest_between(e, t.corner((k + 1) % 3) - e, a, d);
        if (!best || pair.distance_squared < best->distance_squared) best = pair;
    }
    if (!best) common::panic("a triangle has three edges");
    return *best;
}

// Where the segment crosses the triangle's plane, if that lies inside it.
bool pierces(const Triangle& t, Vec3 a, Vec3 d, Fixed da, Fixed db) {
    const Fixed ada = da.abs();
    const Fixed sum = ada + db.abs();
    Fixed f;
    if (ada == Fixed(0.0)) {
        f = Fixed(0.0);
    } else if (ada >= sum) {
        f = Fixed(1.0);
    } else {
        f = ada / sum;
    }
    const Vec3 x = a + d * f;
    for (int k = 0; k < 3; ++k) {
        const Vec3 g1 = t.corner(k) - x;
        const Vec3 g2 = t.corner((k + 1) % 3) - x;
        if (t.normal.dot(g1.cross(g2)) < Fixed(0.0)) return false;
    }
    return true;
}

}  // namespace

void CollisionWorld::capsule_contacts_among(std::span<const Triangle> triangles,
                                            std::span<const std::uint32_t> candidates, Vec3 a, Vec3 b,
                                            Fixed radius, Fixed margin, std::vector<Contact>& out) {
    out.clear();
    const WorkLoan work;
    work->near.clear();
    work->piercing.clear();
    const Fixed reach = margin + radius;
    const Fixed reach2 = reach * reach;
    const Fixed limit = reach + apart_slack;
    const Fixed limit2 = limit * limit;
    // The quick looks take a span of finite ends only: one that is not a
    // number goes the exact way, which stops the program where it did.
    const bool finite_span = finite_ends(a, b);
    const Vec3 d = b - a;

    for (const std::uint32_t index : candidates) {
        if (index >= triangles.size()) {
            common::panic("a candidate triangle of a capsule query is outside its collision world");
        }
        const Triangle& t = triangles[index];
        const Vec3 n = t.normal;
        const Fixed da = n.dot(a - t.a);
        const Fixed db = n.dot(b - t.a);
        if ((da >= reach && db >= reach) || (da <= -reach && db <= -reach)) continue;

        const Fixed gap_x = gap(t.a.x, t.b.x, t.c.x, a.x, b.x);
        const Fixed gap_y = gap(t.a.y, t.b.y, t.c.y, a.y, b.y);
        const Fixed gap_z = gap(t.a.z, t.b.z, t.c.z, a.z, b.z);
        if (gap_x.max(gap_y).max(gap_z) > reach + tiny) continue;
        if (finite_span && surely_apart(t, a, b, d, gap_x, gap_y, gap_z, limit2)) continue;

        const Pair edge = nearest_edge_pair(t, a, d);
        const Vec3 fallback = da >= Fixed(0.0) ? n : -n;

        if ((da < Fixed(0.0)) != (db < Fixed(0.0)) && pierces(t, a, d, da, db)) {
            const Fixed dist = edge.distance_squared.sqrt();
            const Vec3 normal = dist > normal_distance
                                    ? (edge.on_triangle - edge.on_segment) * (Fixed(1.0) / dist)
                                    : fallback;
            work->piercing.push_back({edge.on_triangle, normal, radius + dist, n, index, t.surface});
            continue;
        }

        Pair best = edge;
        bool on_border = true;
        const ClosestPoint at_a = closest_point_on_triangle(a, t.a, t.b, t.c);
        const Fixed wa = (a - at_a.nearest).length_squared();
        if (best.distance_squared > wa || (!at_a.on_border && best.distance_squared == wa)) {
            best = {at_a.nearest, a, wa};
            on_border = at_a.on_border;
        }
        const ClosestPoint at_b = closest_point_on_triangle(b, t.a, t.b, t.c);
        const Fixed wb = (b - at_b.nearest).length_squared();
        if (best.distance_squared > wb || (best.distance_squared == wb && !at_b.on_border)) {
            best = {at_b.nearest, b, wb};
            on_border = at_b.on_border;
        }
        if (!(best.distance_squared < reach2)) continue;
        const Fixed dist = best.distance_squared.sqrt();
        const Vec3 normal =
            dist > normal_distance ? (best.on_segment - best.on_triangle) * (Fixed(1.0) / dist) : fallback;
        work->near.push_back({{best.on_triangle, normal, radius - dist, n, index, t.surface}, on_border});
    }

    // A border contact lying in the plane of a face contact is that face's
    // seam, not a ledge to push against.
    const auto is_face = [](const BorderContact& c) { return !c.on_border; };
    const bool any_face = std::any_of(work->near.begin(), work->near.end(), is_face);
    for (const BorderContact& c : work->near) {
        if (any_face && c.on_border) {
            const bool in_a_face =
                std::any_of(work->near.begin(), work->near.end(), [&](const BorderContact& f) {
                    return is_face(f) &&
                           (c.contact.point - f.contact.point).dot(f.contact.face_normal).abs() < flat_border;
                });
            if (in_a_face) continue;
        }
        out.push_back(c.contact);
    }
    out.insert(out.end(), work->piercing.begin(), work->piercing.end());
    // In place and stable: std::stable_sort would take a buffer from the heap
    // on every query, and a car step must not allocate once warm.
    for (std::size_t i = 1; i < out.size(); ++i) {
        for (std::size_t j = i; j > 0 && out[j].triangle < out[j - 1].triangle; --j)
            std::swap(out[j - 1], out[j]);
    }
}

bool CollisionWorld::segment_surely_beyond(const Triangle& t, Vec3 a, Vec3 b, Fixed distance) {
    if (!finite_ends(a, b)) return false;
    const Fixed limit = distance + apart_slack;
    const Fixed gap_x = gap(t.a.x, t.b.x, t.c.x, a.x, b.x);
    const Fixed gap_y = gap(t.a.y, t.b.y, t.c.y, a.y, b.y);
    const Fixed gap_z = gap(t.a.z, t.b.z, t.c.z, a.z, b.z);
    return surely_apart(t, a, b, b - a, gap_x, gap_y, gap_z, limit * limit);
}

}  // namespace game::sim::collision
