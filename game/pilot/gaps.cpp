// Threading the gaps between loose bodies: every point where bodies stand
// near the road is probed across in 0.1 m slots, neighbouring probed points
// form runs, each run's widest free span the car fits through becomes a gap,
// and the room is narrowed so that the line moves over to it gradually.

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "game/pilot/road_steps.hpp"
#include "game/sim/num/quat.hpp"
#include "game/track/track.hpp"

namespace game::pilot::road {

namespace {

constexpr std::size_t slot_count = 481;
constexpr std::ptrdiff_t centre_slot = 240;

struct Bounds {
    Vec3 min;
    Vec3 max;
};

bool overlap(const Bounds& a, const Bounds& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

Bounds around(std::span<const Vec3> points) {
    Bounds b{points[0], points[0]};
    for (const Vec3& p : points.subspan(1)) {
        b.min = Vec3{b.min.x.min(p.x), b.min.y.min(p.y), b.min.z.min(p.z)};
        b.max = Vec3{b.max.x.max(p.x), b.max.y.max(p.y), b.max.z.max(p.z)};
    }
    return b;
}

struct Obstacle {
    const sim::collision::CollisionWorld* world = nullptr;
    sim::Quat inverse;
    Vec3 position;
    Bounds bounds;
};

std::vector<Obstacle> obstacles_of(const track::Track& track) {
    std::vector<Obstacle> found;
    const auto& pieces = track.pieces;
    for (const auto& body : pieces.bodies) {
        if (body.piece < pieces.pieces.size()) {
            const auto& kind = pieces.pieces[body.piece].kind;
            if (kind && std::string_view(*kind).starts_with("catapult")) continue;
        }
        const Fixed r = body.polytope.radius;
        const Vec3 grow{r, r, r};
        found.push_back(Obstacle{body.world.get(), body.orientation.conjugate(), body.position,
                                 Bounds{body.position - grow, body.position + grow}});
    }
    return found;
}

Fixed slot_offset(std::ptrdiff_t k) {
    return Fixed(static_cast<double>(k - centre_slot)) * Fixed(0.1);
}

std::ptrdiff_t slot_of(Fixed offset) {
    const auto k =
        static_cast<std::ptrdiff_t>((offset / Fixed(0.1) + Fixed(0.5)).floor().to_f64()) + centre_slot;
    return std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(slot_count) - 1);
}

struct Row {
    std::array<bool, slot_count> blocked{};
    std::ptrdiff_t from = 0;
    std::ptrdiff_t to = 0;
};

std::optional<Row> probe(const GapWork& work, const std::vector<Obstacle>& obstacles, std::size_t i) {
    const Line& line = work.line;
    const std::size_t n = line.size();
    const Room rr = work.road_room[i];
    if (rr.lo == Fixed(0.0) && rr.hi == Fixed(0.0)) return std::nullopt;
    const Fixed w = work.half_width + Fixed(0.5);
    const std::size_t a = i + 1 < n ? i : n - 2;
    const Vec3 along = line.points[a + 1] - line.points[a];
    const Vec3 t = unit(along);
    const Fixed reach = along.length() + Fixed(0.25);
    const Vec3 drawn = line.points[i];
    const Vec3 side = line.sides[i];
    const Vec3 up = line.ups[i];

    Row row;
    row.from = slot_of(rr.lo - w);
    row.to = slot_of(rr.hi + w);
    if (row.to < row.from) return std::nullopt;
    std::array<Vec3, 8> corners;
    std::size_t c = 0;
    for (const std::ptrdiff_t k : {row.from, row.to})
        for (const Fixed b : {Fixed(0.0), Fixed(1.0)})
            for (const Fixed f : {Fixed(0.0), Fixed(1.0)})
                corners[c++] = drawn + side * slot_offset(k) + up * b + t * (reach * f);
    const Bounds region = around(corners);
    std::vector<const Obstacle*> candidates;
    for (const Obstacle& o : obstacles)
        if (overlap(o.bounds, region)) candidates.push_back(&o);
    if (candidates.empty()) return std::nullopt;

    bool any = false;
    for (std::ptrdiff_t k = row.from; k <= row.to; ++k) {
        bool hit = false;
        for (const Fixed height : {Fixed(0.15), Fixed(0.5), Fixed(1.0)}) {
            const Vec3 start = drawn + side * slot_offset(k) + up * height;
            const Vec3 end = start + t * reach;
            const std::array<Vec3, 2> ends{start, end};
            const Bounds ray = around(ends);
            for (const Obstacle* o : candidates) {
                if (o->world == nullptr || !overlap(o->bounds, ray)) continue;
                const Vec3 origin = o->inverse.rotate(start - o->position);
                const Vec3 dir = o->inverse.rotate(t);
                if (o->world->raycast(origin, dir, reach)) {
                    hit = true;
                    break;
                }
            }
            if (hit) break;
        }
        if (hit) {
            row.blocked[static_cast<std::size_t>(k)] = true;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return row;
}

// The gap of one run of probed points, if a span the car fits through is
// found.
std::optional<Gap> gap_of_run(const GapWork& work, const std::vector<std::optional<Row>>& rows,
                              std::size_t first, std::size_t last) {
    std::array<bool, slot_count> merged{};
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(slot_count) - 1;
    for (std::size_t i = first; i <= last; ++i) {
        if (!rows[i]) continue;
        for (std::size_t k = 0; k < slot_count; ++k) merged[k] = merged[k] || rows[i]->blocked[k];
        low = std::max(low, rows[i]->from);
        high = std::min(high, rows[i]->to);
    }
    if (high < low) return std::nullopt;
    const Fixed car_width = work.half_width * Fixed(2.0);
    struct Span {
        Fixed left;
        Fixed right;
        bool holds_line;
    };
    std::optional<Span> chosen;
    for (std::ptrdiff_t k = low; k <= high;) {
        if (merged[static_cast<std::size_t>(k)]) {
            ++k;
            continue;
        }
        std::ptrdiff_t e = k;
        while (e + 1 <= high && !merged[static_cast<std::size_t>(e + 1)]) ++e;
        const Span span{slot_offset(k), slot_offset(e), false};
        const bool holds = span.left <= Fixed(0.0) && Fixed(0.0) <= span.right;
        const bool enclosed = k > low && e < high;
        if (span.right - span.left >= car_width && (holds || enclosed)) {
            const Span candidate{span.left, span.right, holds};
            if (!chosen) {
                chosen = candidate;
            } else if (!chosen->holds_line &&
                       (holds || candidate.right - candidate.left > chosen->right - chosen->left)) {
                chosen = candidate;
            }
        }
        k = e + 1;
    }
    if (!chosen) return std::nullopt;
    const Fixed w = work.half_width + Fixed(0.5);
    const Fixed c = (chosen->left + chosen->right) / Fixed(2.0);
    const Fixed half = ((chosen->right - chosen->left) / Fixed(2.0) - w).max(Fixed(0.0));
    return Gap{first, last, c - half, c + half};
}

Room narrowed(Room room, Fixed lo, Fixed hi) {
    const auto clamp = [&](Fixed x) { return x < room.lo ? room.lo : x.min(room.hi); };
    return Room{clamp(lo), clamp(hi)};
}

}  // namespace

std::vector<Gap> find_gaps(const GapWork& work, const track::Track& track) {
    const auto obstacles = obstacles_of(track);
    std::vector<Gap> gaps;
    if (obstacles.empty()) return gaps;
    const std::size_t n = work.line.size();
    std::vector<std::optional<Row>> rows(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = probe(work, obstacles, i);

    // Runs of rows at most 3 indices apart, never across a closed line's seam.
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!rows[i]) continue;
        if (first && i - last > 3) {
            if (auto gap = gap_of_run(work, rows, *first, last)) gaps.push_back(*gap);
            first.reset();
        }
        if (!first) first = i;
        last = i;
    }
    if (first)
        if (auto gap = gap_of_run(work, rows, *first, last)) gaps.push_back(*gap);
    return gaps;
}

void apply_gaps(const GapWork& work, std::span<const Gap> gaps) {
    const std::size_t n = work.line.size();
    const auto& distance = work.distance;
    for (const Gap& gap : gaps) {
        const Fixed off = gap.lo.max(Fixed(0.0)) + (-gap.hi).max(Fixed(0.0));
        const Fixed needed = off / Fixed(0.05);
        bool before_ok = true;
        for (std::size_t k = gap.first; k-- > 0;)
            if (work.pinned[k]) {
                before_ok = needed <= distance[gap.first] - distance[k];
                break;
            }
        bool after_ok = true;
        for (std::size_t k = gap.last + 1; k < n; ++k)
            if (work.pinned[k]) {
                after_ok = needed <= distance[k] - distance[gap.last];
                break;
            }
        bool pinned_inside = false;
        for (std::size_t k = gap.first; k <= gap.last; ++k) pinned_inside = pinned_inside || work.pinned[k];
        const bool applied =
            off == Fixed(0.0) || (off <= Fixed(4.0) && !pinned_inside && before_ok && after_ok);
        if (!applied) continue;

        for (std::size_t k = 0; k < n; ++k) {
            const Fixed d =
                (distance[gap.first] - distance[k]).max(distance[k] - distance[gap.last]).max(Fixed(0.0));
            const Fixed limit = k < gap.first ? Fixed(160.0) : Fixed(40.0);
            if (d > limit) continue;
            const Fixed lo = gap.lo - Fixed(0.05) * d;
            const Fixed hi = gap.hi + Fixed(0.05) * d;
            work.road_room[k] = narrowed(work.road_room[k], lo, hi);
            if (!work.pinned[k]) work.room[k] = narrowed(work.room[k], lo, hi);
            if (off != Fixed(0.0)) {
                const Fixed p = Fixed(1.0) - d / limit;
                const Fixed pull = Fixed(3.0) * p * p - Fixed(2.0) * p * p * p;
                work.gap_pulls[k] = work.gap_pulls[k].max(pull);
            }
        }
    }
}

}  // namespace game::pilot::road
