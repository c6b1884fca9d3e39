#include "game/sim/bodies/narrow/polytope_contacts.hpp"

#include <span>

namespace game::sim::bodies::narrow {

namespace {

const Fixed lowest(-2147483648.0);
const Fixed highest(2147483648.0);

Fixed least_along(Vec3 axis, std::span<const Vec3> verts) {
    Fixed least = highest;
    for (const Vec3& v : verts) least = least.min(axis.dot(v));
    return least;
}

Fixed most_along(Vec3 axis, std::span<const Vec3> verts) {
    Fixed most = lowest;
    for (const Vec3& v : verts) most = most.max(axis.dot(v));
    return most;
}

struct EdgeSearch {
    bool separated = false;
    std::optional<EdgeAxis> best;
};

// Every cross product of a direction of X with one of Y, pointing along δ
// (from X towards Y); ends as soon as a taken axis separates by more than
// the margin.
template <class X, class Y>
EdgeSearch edge_axes(const X& x, const Y& y, Vec3 delta, Fixed margin) {
    EdgeSearch out;
    for (const Vec3& d : x.dirs()) {
        for (const Vec3& e : y.dirs()) {
            Vec3 c = d.cross(e);
            if (c.length_squared() < Fixed(1e-6)) continue;
            c = c.normalized();
            if (c.dot(delta) < Fixed(0.0)) c = -c;
            const Fixed s = least_along(c, y.verts()) - most_along(c, x.verts());
            if (out.best && !(s > out.best->separation)) continue;
            out.best = EdgeAxis{s, c, d, e};
            if (s > margin) {
                out.separated = true;
                return out;
            }
        }
    }
    return out;
}

bool along(Vec3 p, Vec3 q, Vec3 dir) {
    return (q - p).normalized().dot(dir).abs() >= Fixed(0.999);
}

Manifold edge_point(std::pair<Vec3, Vec3> first, std::pair<Vec3, Vec3> second, const EdgeAxis& axis) {
    const auto [c1, c2] = closest_on_segments(first.first, first.second, second.first, second.second);
    Manifold m;
    m.points[0] = {(c1 + c2) * Fixed(0.5), axis.separation};
    m.normal = -axis.axis;
    m.count = 1;
    return m;
}

// The solid's edge along `dir` lying farthest along the axis (`sign` +1) or
// least far (`sign` −1).
std::optional<std::pair<Vec3, Vec3>> extreme_edge(const Solid& s, Vec3 dir, Vec3 axis, Fixed sign) {
    std::optional<std::pair<Vec3, Vec3>> best;
    Fixed best_key;
    for (const auto& [a, b] : s.edges()) {
        const Vec3 va = s.verts()[a];
        const Vec3 vb = s.verts()[b];
        if (!along(va, vb, dir)) continue;
        const Fixed key = sign * ((va + vb) * Fixed(0.5)).dot(axis);
        if (best && !(key.cmp(best_key) > 0)) continue;
        best = {va, vb};
        best_key = key;
    }
    return best;
}

// Clips the polygon in scratch.polygon against the side planes of a face
// whose corners run round its normal n; false when nothing is left.
bool clip_to_sides(std::span<const Vec3> rim, Vec3 n, NarrowScratch& scratch) {
    const std::size_t count = rim.size();
    for (std::size_t k = 1; k <= count; ++k) {
        const Vec3 p = rim[k - 1];
        const Vec3 q = rim[k == count ? 0 : k];
        const Vec3 side = (q - p).cross(n);
        clip_polygon(scratch.polygon, side, side.dot(p), scratch.clipped);
        std::swap(scratch.polygon, scratch.clipped);
        if (scratch.polygon.empty()) return false;
    }
    return true;
}

// The clipped points within the margin of the plane n·x = o, moved halfway
// back to it.
void keep_within(Vec3 n, Fixed o, Fixed margin, NarrowScratch& scratch) {
    scratch.points.clear();
    for (const Vec3& p : scratch.polygon) {
        const Fixed sep = n.dot(p) - o;
        if (sep <= margin) scratch.points.push_back({p - n * (sep * Fixed(0.5)), sep});
    }
}

// The corners of one face, in order.
void fill_rim(const Solid& s, std::size_t face, std::vector<Vec3>& out) {
    out.clear();
    for (const std::uint16_t c : s.corners(face)) out.push_back(s.verts()[c]);
}

std::optional<Manifold> unless_empty(const Manifold& m) {
    if (m.count == 0) return std::nullopt;
    return m;
}

}  // namespace

std::pair<std::size_t, Fixed> best_face(std::size_t face_count, const Solid& owner, const Solid& other,
                                        Fixed margin) {
    Fixed best = lowest;
    std::size_t index = 0;
    for (std::size_t i = 0; i < face_count; ++i) {
        const Fixed s = least_along(owner.normal(i), other.verts()) - owner.offset(i);
        if (!(s > best)) continue;
        if (s > margin) return {i, s};
        best = s;
        index = i;
    }
    return {index, best};
}

Manifold face_contact(const Solid& reference, std::size_t face, const Solid& incident, Fixed margin,
                      bool flip, NarrowScratch& scratch) {
    const Vec3 n = reference.normal(face);
    const Fixed o = reference.offset(face);
    std::size_t opposing = 0;
    Fixed least = highest;
    for (std::size_t j = 0; j < incident.face_count(); ++j) {
        const Fixed d = incident.normal(j).dot(n);
        if (d.cmp(least) < 0) {
            least = d;
            opposing = j;
        }
    }
    scratch.polygon.clear();
    for (const std::uint16_t c : incident.corners(opposing)) scratch.polygon.push_back(incident.verts()[c]);
    scratch.points.clear();
    fill_rim(reference, face, scratch.rim);
    if (clip_to_sides(scratch.rim, n, scratch)) keep_within(n, o, margin, scratch);
    return reduce(scratch.points, flip ? -n : n);
}

std::optional<Manifold> edge_contact(const Solid& solid, const Flat& flat, const EdgeAxis& axis) {
    const auto own = extreme_edge(solid, axis.first_dir, axis.axis, Fixed(1.0));
    if (!own) return std::nullopt;
    std::optional<std::pair<Vec3, Vec3>> theirs;
    Fixed least;
    for (std::size_t k = 0; k < 3; ++k) {
        const Vec3 p = flat.corners[k];
        const Vec3 q = flat.corners[k == 2 ? 0 : k + 1];
        if (!along(p, q, axis.second_dir)) continue;
        const Fixed key = ((p + q) * Fixed(0.5)).dot(axis.axis);
        if (theirs && !(key.cmp(least) < 0)) continue;
        theirs = {p, q};
        least = key;
    }
    if (!theirs) return std::nullopt;
    return edge_point(*own, *theirs, axis);
}

std::optional<Manifold> collide(const Solid& solid, const Flat& flat, NarrowScratch& scratch, Fixed margin) {
    const std::span<const Vec3> tri = flat.verts();
    Fixed face_sep = lowest;
    std::size_t f = 0;
    for (std::size_t i = 0; i < solid.face_count(); ++i) {
        const Vec3 n = solid.normal(i);
        const Fixed s = least_along(n, tri) - solid.offset(i);
        if (!(s > face_sep)) continue;
        if (s > margin) return std::nullopt;
        face_sep = s;
        f = i;
    }
    const Fixed t = lowest.max(least_along(flat.normal, solid.verts()) - flat.offset);
    if (t > margin) return std::nullopt;

    if (!solid.dirs().empty() && flat.dir_count > 0) {
        const EdgeSearch edges = edge_axes(solid, flat, flat.centroid - solid.centre(), margin);
        if (edges.separated) return std::nullopt;
        if (edges.best && edges.best->separation > face_sep.max(t) * Fixed(0.95) + Fixed(0.01)) {
            if (!flat.admits(-edges.best->axis)) return std::nullopt;
            return edge_contact(solid, flat, *edges.best);
        }
    }

    const Fixed prefer_triangle = (face_sep - Fixed(0.001)) - Fixed(0.001);
    const std::array<Vec3, 3> rim{flat.corners[flat.order[0]], flat.corners[flat.order[1]],
                                  flat.corners[flat.order[2]]};
    if (t >= prefer_triangle) {
        const Vec3 n = flat.normal;
        std::size_t opposing = 0;
        Fixed least = highest;
        for (std::size_t j = 0; j < solid.face_count(); ++j) {
            const Fixed d = solid.normal(j).dot(n);
            if (d.cmp(least) < 0) {
                least = d;
                opposing = j;
            }
        }
        scratch.polygon.clear();
        for (const std::uint16_t c : solid.corners(opposing)) scratch.polygon.push_back(solid.verts()[c]);
        if (!clip_to_sides(rim, n, scratch)) return std::nullopt;
        keep_within(n, flat.offset, margin, scratch);
        return unless_empty(reduce(scratch.points, n));
    }
    const Vec3 n = solid.normal(f);
    if (!flat.admits(-n)) return std::nullopt;
    scratch.polygon.assign(rim.begin(), rim.end());
    fill_rim(solid, f, scratch.rim);
    if (!clip_to_sides(scratch.rim, n, scratch)) return std::nullopt;
    keep_within(n, solid.offset(f), margin, scratch);
    return unless_empty(reduce(scratch.points, -n));
}

std::optional<Manifold> polytope_pair(const Solid& a, const Solid& b, Fixed margin, NarrowScratch& scratch) {
    const auto [i1, f1] = best_face(a.face_count(), a, b, margin);
    if (f1 > margin) return std::nullopt;
    const auto [i2, f2] = best_face(b.face_count(), b, a, margin);
    if (f2 > margin) return std::nullopt;
    if (!a.dirs().empty() && !b.dirs().empty()) {
        const EdgeSearch edges = edge_axes(a, b, b.centre() - a.centre(), margin);
        if (edges.separated) return std::nullopt;
        if (edges.best && edges.best->separation > f1.max(f2) * Fixed(0.95) + Fixed(0.01)) {
            const EdgeAxis& axis = *edges.best;
            const auto own = extreme_edge(a, axis.first_dir, axis.axis, Fixed(1.0));
            if (!own) return std::nullopt;
            const auto theirs = extreme_edge(b, axis.second_dir, axis.axis, Fixed(-1.0));
            if (!theirs) return std::nullopt;
            return edge_point(*own, *theirs, axis);
        }
    }
    if (f2 > f1 * Fixed(0.98) + Fixed(0.001))
        return unless_empty(face_contact(b, i2, a, margin, false, scratch));
    return unless_empty(face_contact(a, i1, b, margin, true, scratch));
}

}  // namespace game::sim::bodies::narrow
