// The contacts of a hull with a triangle and with a sphere: separating axes
// on the exact hull, then clipping, with a distance test on the rounded core.

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/car/hull.hpp"
#include "game/sim/car/hull_geometry.hpp"
#include "game/sim/car/simplex.hpp"

namespace game::sim::car {

namespace {

struct Pick {
    bool valid = false;
    Fixed depth;
    Vec3 normal;
};

struct Within {
    bool valid = false;
    Fixed s;
    Vec3 normal;
};

enum class Group { face, edge };

struct Span {
    Fixed low;
    Fixed high;
};

// The triangle's least and greatest projection on an axis.
[[gnu::always_inline]] inline Span projection(Vec3 axis, const std::array<Vec3, 3>& tri) {
    Fixed tmin = far_away;
    Fixed tmax = -far_away;
    for (const Vec3& v : tri) {
        const Fixed p = axis.dot(v);
        tmin = tmin.min(p);
        tmax = tmax.max(p);
    }
    return {tmin, tmax};
}

// Whether the axis parts the triangle from the hull's interval [lo, hi] by
// more than the margin.
[[gnu::always_inline]] inline bool parts(Span t, Fixed lo, Fixed hi, Fixed margin) {
    return t.high < lo - margin || hi + margin < t.low;
}

// The working record of one contact_on call.
struct Axes {
    Pick face;
    Pick edge;
    Within within;  // the best separating axis within the margin
    Vec3 tri_normal;
    std::array<Vec3, 3> edge_normals{};  // in the triangle's plane, pointing out of it
    bool on_surface = false;             // some candidate stayed on the surface
    Fixed surface_depth;
    std::array<Vec3, 3> tri{};
    std::array<bool, 3> sharp{};

    // Whether a candidate normal slides along the triangle's surface into a
    // flat neighbour rather than off a crease.
    bool stays_on_surface(Vec3 c) const {
        if (sharp[0] && sharp[1] && sharp[2]) return false;
        const Vec3 h = c - tri_normal * c.dot(tri_normal);
        if (h.length() < Fixed(0.3)) return false;
        bool crosses_sharp = false;
        bool crosses_flat = false;
        for (int k = 0; k < 3; ++k) {
            if (!(h.dot(edge_normals[k]) > Fixed(0.1))) continue;
            (sharp[k] ? crosses_sharp : crosses_flat) = true;
        }
        return !crosses_sharp || crosses_flat;
    }

    // stays_on_surface for c and for −c at once: −c leaves −h, of the same
    // length, and negates each dot product with an edge normal exactly.
    std::pair<bool, bool> stays_on_surface_either_way(Vec3 c) const {
        if (sharp[0] && sharp[1] && sharp[2]) return {false, false};
        const Vec3 h = c - tri_normal * c.dot(tri_normal);
        if (h.length() < Fixed(0.3)) return {false, false};
        std::array<bool, 2> crosses_sharp{};
        std::array<bool, 2> crosses_flat{};
        for (int k = 0; k < 3; ++k) {
            const Fixed along = h.dot(edge_normals[k]);
            if (along > Fixed(0.1)) (sharp[k] ? crosses_sharp[0] : crosses_flat[0]) = true;
            if (-along > Fixed(0.1)) (sharp[k] ? crosses_sharp[1] : crosses_flat[1]) = true;
        }
        return {!crosses_sharp[0] || crosses_flat[0], !crosses_sharp[1] || crosses_flat[1]};
    }

    // Whether test() on this edge axis is sure to leave the record as it is
    // and not to separate, judged from [inner_lo, inner_hi], the interval of
    // some of the hull's rungs: it lies within the hull's interval [lo, hi]
    // (the values of some of its corners), and rounded subtraction
    // is monotonic, so tmax − lo ≥ tmax − inner_lo and hi − tmin ≥
    // inner_hi − tmin bound either depth test() could take from below, and
    // the overlap and the gaps likewise. Then the axis parts nothing, lies
    // apart by nothing, and its depth, whichever way its normal points,
    // neither undercuts the surface depth (when the normal stays on the
    // surface) nor the best edge depth so far.
    bool leaves_alone(Vec3 axis, Fixed inner_lo, Fixed inner_hi, Fixed margin) const {
        const auto [tmin, tmax] = projection(axis, tri);
        if (!(tmax >= inner_lo - margin && inner_hi + margin >= tmin)) return false;
        if (!((tmin - inner_hi).max(inner_lo - tmax) <= Fixed(0.0))) return false;
        const auto [up, down] = stays_on_surface_either_way(axis);
        const auto untouched = [&](bool stays, Fixed least_depth) {
            if (stays) return on_surface && least_depth > surface_depth;
            return edge.valid && least_depth >= edge.depth;
        };
        return untouched(up, tmax - inner_lo) && untouched(down, inner_hi - tmin);
    }

    // One axis against the hull's interval [lo, hi]. True when it separates
    // beyond the margin.
    bool test(Vec3& axis, Fixed lo, Fixed hi, Fixed margin, bool face_axis, Group group) {
        const auto [tmin, tmax] = projection(axis, tri);
        if (parts({tmin, tmax}, lo, hi, margin)) return true;

        Vec3 normal;
        Fixed depth;
        if (face_axis) {
            if (axis.dot(tri[0]) > Fixed(0.0)) {
                normal = -axis;
                depth = hi - tmin;
            } else {
                normal = axis;
                depth = tmax - lo;
            }
        } else if (hi - tmin >= tmax - lo) {
            normal = axis;
            depth = tmax - lo;
        } else {
            normal = -axis;
            depth = hi - tmin;
        }

        if (stays_on_surface(normal)) {
            surface_depth = on_surface ? depth.min(surface_depth) : depth;
            on_surface = true;
            return false;
        }

        Pick& best = group == Group::face ? face : edge;
        if (!best.valid || depth < best.depth) best = {true, depth, normal};

        if (face_axis) {
            if (depth < Fixed(0.0)) {
                const Fixed s = -depth;
                if (!within.valid || within.s < s) within = {true, s, normal};
                axis = normal;
            }
            return false;
        }
        const Fixed above = tmin - hi;
        const Fixed below = lo - tmax;
        const Fixed s = above.max(below);
        if (s > Fixed(0.0) && (!within.valid || s > within.s))
            within = {true, s, above > below ? -axis : axis};
        return false;
    }
};

struct Polygon {
    std::array<Vec3, max_hull_points> points{};
    std::size_t count = 0;

    void add(Vec3 p) {
        if (count == max_hull_points) common::panic("clipped contact polygon overflow");
        points[count++] = p;
    }
};

// The triangle clipped by every hull face moved out by the margin. The
// polygon passes between the two buffers face by face, so no polygon is
// made or copied per face; the result is one of them.
const Polygon& clipped(const std::vector<Plane>& faces, const std::array<Vec3, 3>& tri, Fixed margin,
                       std::array<Polygon, 2>& buffers) {
    Polygon* poly = &buffers[0];
    Polygon* next = &buffers[1];
    poly->count = 0;
    for (const Vec3& v : tri) poly->add(v);
    for (const Plane& face : faces) {
        next->count = 0;
        const Fixed level = face.offset + margin;
        // Each corner's level is worked out once, as the start of its side
        // and again, the same number, as the end of the side before.
        const std::size_t count = poly->count;
        const Fixed first = face.normal.dot(poly->points[0]) - level;
        Fixed s = first;
        for (std::size_t i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            const Vec3 p = poly->points[i];
            const Vec3 q = poly->points[last ? 0 : i + 1];
            const Fixed t = last ? first : face.normal.dot(q) - level;
            if (s <= Fixed(0.0)) next->add(p);
            const bool opposite = (s < Fixed(0.0) && t > Fixed(0.0)) || (s > Fixed(0.0) && t < Fixed(0.0));
            if (opposite) next->add(p + (q - p) * (s / (s - t)));
            s = t;
        }
        std::swap(poly, next);
        if (poly->count == 0) break;
    }
    return *poly;
}

// Whether triangle edge k can be left out of the edge-edge tests: its point
// nearest the hull box's centre lies well inside every hull face.
bool edge_is_buried(const Hull& hull, const std::array<Vec3, 3>& tri, int k, Fixed slack) {
    const Vec3 vk = tri[k];
    const Vec3 e = tri[(k + 1) % 3] - vk;
    const Vec3 w = tri[(k + 2) % 3] - vk;
    const Fixed ee = e.dot(e);
    if (ee < Fixed(1e-4)) return false;
    const Vec3 centre = (hull.from + hull.to) * Fixed(0.5);
    const Vec3 q = centre - vk;
    const Fixed ew = e.dot(w);
    const Fixed num = ee * q.dot(w) - q.dot(e) * ew;
    Fixed z(0.0);
    if (num > Fixed(0.0)) {
        const Fixed den = w.dot(w) * ee - ew * ew;
        z = num < den ? num / den : Fixed(1.0);
    }
    const Fixed y = (q.dot(e) - ew * z) / ee;
    const Vec3 p = (vk + e * y) + w * z;
    for (const Plane& face : hull.faces) {
        if (!(face.offset >= face.normal.dot(p) + slack)) return false;
    }
    return true;
}

}  // namespace

std::optional<HullContact> Hull::contact_on(const std::array<Vec3, 3>& triangle,
                                            const std::array<bool, 3>& sharp, bool moving,
                                            Fixed margin) const {
    const auto& [a, b, c] = triangle;
    const Vec3 raw = (b - a).cross(c - a);
    const Fixed raw_length = raw.length();
    if (raw_length < Fixed(1e-6)) return std::nullopt;
    // raw.normalized(), with the length already in hand: a length this large
    // always has a direction.
    const Vec3 n = raw * (Fixed(1.0) / raw_length);

    // The box around the hull against the triangle's plane.
    const Fixed box_low =
        (n.x * from.x).min(n.x * to.x) + (n.y * from.y).min(n.y * to.y) + (n.z * from.z).min(n.z * to.z);
    const Fixed box_high =
        (n.x * from.x).max(n.x * to.x) + (n.y * from.y).max(n.y * to.y) + (n.z * from.z).max(n.z * to.z);
    const Fixed ta = n.dot(a);
    const Fixed tb = n.dot(b);
    const Fixed tc = n.dot(c);
    const Fixed tri_low = ta.min(tb).min(tc);
    const Fixed tri_high = ta.max(tb).max(tc);
    if ((box_low - margin) - Fixed(1e-6) > tri_high || tri_low > (box_high + margin) + Fixed(1e-6)) {
        return std::nullopt;
    }

    // Any axis that parts the two beyond the margin ends the search below with
    // no contact, whichever it meets first. The hull's faces part most of the
    // triangles that get this far: look at them first, before the search's
    // bookkeeping, with the very numbers the search would work out.
    for (std::size_t k = 0; k < faces.size(); ++k) {
        if (parts(projection(faces[k].normal, triangle), extents[k].first, extents[k].second, margin))
            return std::nullopt;
    }

    Axes axes;
    axes.tri = triangle;
    axes.sharp = sharp;
    axes.tri_normal = n;
    for (int k = 0; k < 3; ++k) {
        const Vec3 e = triangle[(k + 1) % 3] - triangle[k];
        axes.edge_normals[k] = e.cross(n).normalized();
    }

    // The triangle's own face.
    const auto [hmin, hmax] = rung_interval(rungs, n);
    Vec3 face_axis = n;
    if (axes.test(face_axis, hmin, hmax, margin, true, Group::face)) return std::nullopt;
    const Fixed level = ta;
    Pick face_choice;
    bool near_face = false;
    if (hmax - level >= level - hmin) {
        face_choice = {true, level - hmin, n};
        near_face = (level - hmin).abs() <= Fixed(0.03);
    } else {
        face_choice = {true, hmax - level, -n};
        near_face = (hmax - level).abs() <= Fixed(0.03);
    }

    for (std::size_t k = 0; k < faces.size(); ++k) {
        Vec3 axis = faces[k].normal;
        if (axes.test(axis, extents[k].first, extents[k].second, margin, false, Group::face))
            return std::nullopt;
    }

    if (!axes.face.valid) common::panic("a triangle normal axis always exists");
    const Fixed edge_threshold = Fixed(0.95) * axes.face.depth - Fixed(0.01);

    std::array<bool, 3> skipped{};
    if (!axes.within.valid) {
        const Fixed slack = edge_threshold > Fixed(0.0) ? edge_threshold + Fixed(0.002) : Fixed(0.002);
        for (int k = 0; k < 3; ++k) skipped[k] = edge_is_buried(*this, triangle, k, slack);
    }

    for (const Vec3& hull_axis : this->axes) {
        for (int k = 0; k < 3; ++k) {
            if (skipped[k]) continue;
            const Vec3 edge = triangle[(k + 1) % 3] - triangle[k];
            const Vec3 cross = edge.cross(hull_axis);
            const Fixed length = cross.length();
            if (length < Fixed(0.001)) continue;
            // cross.normalized(), with the length already in hand: a length
            // this large always has a direction.
            Vec3 axis = cross * (Fixed(1.0) / length);
            // The first and last rungs: most edge axes are settled by their
            // extremes alone (see leaves_alone), without the whole hull's
            // interval. The hull's holds their values, whatever their bits.
            if (!rungs.empty()) {
                const auto [front_low, front_high] = rung_extremes(rungs.front(), axis);
                const auto [back_low, back_high] = rung_extremes(rungs.back(), axis);
                if (axes.leaves_alone(axis, front_low.min(back_low), front_high.max(back_high), margin))
                    continue;
            }
            const auto [lo, hi] = rung_interval(rungs, axis);
            if (axes.test(axis, lo, hi, margin, false, Group::edge)) return std::nullopt;
        }
    }

    // Choice of normal and depth.
    Vec3 normal;
    Fixed depth;
    const Within& sep = axes.within;
    if (near_face && sep.valid && face_choice.depth >= Fixed(0.0) && n.z.abs() >= Fixed(0.7) && !moving &&
        sep.normal.dot(n).abs() < Fixed(0.9)) {
        normal = sep.normal;
        depth = -sep.s;
    } else if (near_face) {
        normal = face_choice.normal;
        depth = face_choice.depth;
    } else if (sep.valid) {
        normal = sep.normal;
        depth = -sep.s;
    } else if (axes.edge.valid && axes.edge.depth < edge_threshold) {
        normal = axes.edge.normal;
        depth = axes.edge.depth;
    } else {
        normal = axes.face.normal;
        depth = axes.face.depth;
    }

    if (axes.on_surface) {
        const Fixed ds = axes.surface_depth;
        if (ds < Fixed(0.03) && depth > ds && depth > Fixed(0.05)) return std::nullopt;
        if (!moving && ds < Fixed(0.0)) return std::nullopt;
    }

    Fixed reference;
    const bool rounded = radius > Fixed(0.0);
    if (rounded) {
        if (!moving) {
            const Separation apart = separation_between(core, triangle);
            if (!apart.near && !(apart.distance < Fixed(1e-4))) {
                if (apart.distance > margin + radius) return std::nullopt;
                const Fixed s = apart.distance;
                const Vec3 u{apart.v.x / s, apart.v.y / s, apart.v.z / s};
                if (!axes.stays_on_surface(u)) normal = u;
            }
        }
        reference = rounded_low(normal);
    } else {
        reference = project(rungs, normal);
    }

    std::array<Polygon, 2> buffers;
    const Polygon& poly = clipped(faces, triangle, margin, buffers);
    if (poly.count == 0) return std::nullopt;

    HullContact contact;
    contact.normal = normal;
    bool reaches = false;
    for (std::size_t i = 0; i < poly.count; ++i) {
        const Vec3 p = poly.points[i];
        const Fixed d = p.dot(normal) - reference;
        reaches = reaches || d >= -margin;
        contact.points.points[contact.points.count++] = {p, d};
    }
    if (rounded && !reaches) return std::nullopt;
    return contact;
}

std::optional<HullContact> Hull::sphere_contact(Vec3 centre, Fixed sphere_radius, Fixed margin) const {
    const Fixed reach = sphere_radius + radius;
    Fixed largest;
    std::size_t largest_face = 0;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const Fixed e = faces[k].normal.dot(centre) - (faces[k].offset - radius);
        if (e > reach + margin) return std::nullopt;
        if (k == 0 || e > largest) {
            largest = e;
            largest_face = k;
        }
    }
    if (faces.empty()) return std::nullopt;
    const Vec3 face_normal = faces[largest_face].normal;

    HullContact contact;
    contact.points.count = 1;
    if (largest <= Fixed(0.0)) {
        // The centre is inside the core.
        contact.normal = -face_normal;
        contact.points.points[0] = {centre + face_normal * (radius - largest), reach - largest};
        return contact;
    }

    const std::array<Vec3, 1> point = {centre};
    const Separation apart = separation_between(core, point);
    const Fixed distance = apart.distance;
    if (!apart.surrounded && distance - reach > margin) return std::nullopt;
    if (apart.surrounded || distance <= Fixed(1e-6)) {
        contact.normal = -face_normal;
        contact.points.points[0] = {centre, reach};
        return contact;
    }
    const Vec3 closest = centre + apart.v;
    contact.normal = {apart.v.x / distance, apart.v.y / distance, apart.v.z / distance};
    contact.points.points[0] = {closest - contact.normal * radius, reach - distance};
    return contact;
}

}  // namespace game::sim::car
