// Reading the road under a line: where the road is, how much of it lies to
// either side, where the line must keep to its drawn path, where pieces
// launch the car, and where the road is a moving part. Then the line is laid.

#include "game/pilot/line.hpp"
#include "game/pilot/road_steps.hpp"

#include <algorithm>

#include "game/sim/effects/effect_kind.hpp"
#include "game/sim/num/quat.hpp"
#include "game/track/track.hpp"

namespace game::pilot {

namespace {

using sim::collision::RayHit;

std::optional<RayHit> road_ray(const sim::collision::CollisionWorld& world, Vec3 point, Vec3 up) {
    return world.raycast(point + up * Fixed(2.0), -up, Fixed(8.0));
}

bool in_box(const track::Obb& box, Vec3 p) {
    const Vec3 d = p - box.center;
    return box.axis0.dot(d).abs() <= box.half0 && box.axis1.dot(d).abs() <= box.half1 &&
           box.axis2.dot(d).abs() <= box.half2;
}

// How far the road continues from point i towards `dir`, in 0.5 m steps.
Fixed sideways_reach(const sim::collision::CollisionWorld& world, const Line& line, std::size_t i,
                     track::SurfaceKind kind, Fixed height, Vec3 dir) {
    Fixed reach{0.0};
    Fixed last = height;
    for (int step = 1; step <= 32; ++step) {
        const Fixed s = Fixed(0.5 * step);
        const auto hit = road_ray(world, line.points[i] + dir * s, line.ups[i]);
        if (!hit) break;
        if (hit->surface != track::SurfaceKind::Kerb && hit->surface != kind) break;
        if (hit->normal.dot(line.ups[i]) < Fixed(0.866)) break;
        const Fixed c = (hit->point - line.points[i]).dot(line.ups[i]);
        if ((c - last).abs() > Fixed(0.5)) break;
        reach = s;
        last = c;
    }
    return reach;
}

bool held_point(const Line& line, const track::Track& track, std::size_t i, bool has_road) {
    const std::size_t n = line.size();
    if (!has_road) return true;
    if (line.ups[i].y < Fixed(0.94)) return true;
    if (const auto b = line.bend(i); b && b->normal_curvature.abs() > Fixed(0.005)) return true;
    if (line.closed || (i != 0 && i + 1 != n)) {
        const std::size_t prev = (i + n - 1) % n;
        const std::size_t next = i + 1 < n ? i + 1 : 0;
        const Vec3 a = line.points[i] - line.points[prev];
        const Vec3 b = line.points[next] - line.points[i];
        const Fixed la = a.length();
        const Fixed lb = b.length();
        if (la > Fixed(0.001) && lb > Fixed(0.001) && a.dot(b) < Fixed(0.866) * la * lb) return true;
    }
    for (const auto& zone : track.effect_zones)
        if (in_box(zone.box, line.points[i])) return true;
    return false;
}

std::optional<std::vector<std::pair<std::size_t, track::SurfaceKind>>> read_movers(
    const track::Track& track, const Line& line, Fixed half_width, const std::vector<bool>& has_road) {
    if (track.movers.empty()) return std::nullopt;
    std::optional<std::vector<std::pair<std::size_t, track::SurfaceKind>>> found;
    const std::size_t n = line.size();
    for (const auto& mover : track.movers) {
        auto bounds = mover.world_bounds();
        const Fixed e = half_width + Fixed(3.0);
        const Vec3 grow{e, e, e};
        bounds.min -= grow;
        bounds.max += grow;
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 p = line.drawn_points[i];
            if (p.x >= bounds.min.x && p.x <= bounds.max.x && p.y >= bounds.min.y && p.y <= bounds.max.y &&
                p.z >= bounds.min.z && p.z <= bounds.max.z)
                candidates.push_back(i);
        }
        if (candidates.empty()) continue;
        if (!found) found.emplace();
        if (mover.period == 0 || !mover.world) continue;
        const std::uint64_t samples = (mover.period + 3) / 4;
        for (std::uint64_t s = 0; s < samples; ++s) {
            const auto pose = mover.pose(4 * s, 0);
            const sim::Quat inverse = pose.orientation.conjugate();
            for (const std::size_t i : candidates) {
                if (has_road[i]) continue;
                std::optional<track::SurfaceKind> last;
                bool all = true;
                for (const Fixed o : {-half_width, Fixed(0.0), half_width}) {
                    const Vec3 origin = line.drawn_points[i] + line.sides[i] * o + line.drawn_ups[i];
                    const Vec3 local_origin = inverse.rotate(origin - pose.position);
                    const Vec3 local_dir = inverse.rotate(-line.drawn_ups[i]);
                    const auto hit = mover.world->raycast(local_origin, local_dir, Fixed(1.25));
                    if (!hit) {
                        all = false;
                        break;
                    }
                    last = hit->surface;
                }
                if (!all) continue;
                const bool listed =
                    std::any_of(found->begin(), found->end(), [&](const auto& e) { return e.first == i; });
                if (!listed) found->emplace_back(i, *last);
            }
        }
    }
    if (found)
        std::stable_sort(found->begin(), found->end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

}  // namespace

common::Result<void> Line::read_road(Line& line, const track::Track& track,
                                     const sim::car::CarParams& params) {
    if (line.road_read) return common::fail("the road under this line has been read already");
    const Car car = Car::of(params);
    const Fixed margin = car.half_width + Fixed(0.5);
    const std::size_t n = line.size();
    const auto& world = track.collision;

    // Centre rays and the road's room to either side.
    std::vector<bool> has_road(n, false);
    std::vector<Room> road_room(n, Room{});
    for (std::size_t i = 0; i < n; ++i) {
        const auto hit = road_ray(world, line.points[i], line.ups[i]);
        if (!hit) continue;
        has_road[i] = true;
        const Fixed height = (hit->point - line.points[i]).dot(line.ups[i]);
        const Fixed left = sideways_reach(world, line, i, hit->surface, height, -line.sides[i]);
        const Fixed right = sideways_reach(world, line, i, hit->surface, height, line.sides[i]);
        road_room[i].lo = left > margin ? -(left - margin) : -Fixed(0.0);
        road_room[i].hi = right > margin ? right - margin : Fixed(0.0);
    }
    std::vector<Room> room = road_room;

    std::vector<Fixed> distance(n, Fixed(0.0));
    for (std::size_t k = 0; k + 1 < n; ++k) distance[k + 1] = distance[k] + line.segments[k];

    // Held points keep the drawn path; the room is cleared 64 m before and
    // 16 m after each, never across the seam of a closed line.
    std::vector<bool> held(n, false);
    for (std::size_t i = 0; i < n; ++i) held[i] = held_point(line, track, i, has_road[i]);
    std::optional<Fixed> held_at;
    for (std::size_t i = n; i-- > 0;) {
        if (held[i]) held_at = distance[i];
        if (held_at && *held_at - distance[i] <= Fixed(64.0)) room[i] = Room{};
    }
    held_at.reset();
    for (std::size_t i = 0; i < n; ++i) {
        if (held[i]) held_at = distance[i];
        if (held_at && distance[i] - *held_at <= Fixed(16.0)) room[i] = Room{};
    }

    // Launch marks near the heaviest body of every launching piece.
    line.launch_marks.assign(n, 0);
    for (const auto& piece : track.pieces.pieces) {
        if (!piece.kind || (*piece.kind != "catapult" && *piece.kind != "launch_pad")) continue;
        if (piece.bodies.size() == 0) continue;
        std::size_t heaviest = piece.bodies.first;
        for (std::size_t b = piece.bodies.first; b < piece.bodies.end; ++b)
            if (track.pieces.bodies[b].mass >= track.pieces.bodies[heaviest].mass) heaviest = b;
        const Vec3 p = track.pieces.bodies[heaviest].position;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 d = p - line.points[i];
            const Fixed height = d.dot(line.ups[i]);
            if (height.abs() > Fixed(8.0)) continue;
            const Fixed lateral = (d - line.ups[i] * height).length();
            if (lateral <= Fixed(1.5)) {
                line.launch_marks[i] = 2;
            } else if (lateral <= Fixed(8.0) && line.launch_marks[i] == 0) {
                line.launch_marks[i] = 1;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (line.launch_marks[i] != 0) room[i] = Room{};

    if (!line.closed) {
        room.front() = Room{};
        room.back() = Room{};
    }
    std::vector<bool> pinned(n, false);
    for (std::size_t i = 0; i < n; ++i) pinned[i] = room[i].lo == Fixed(0.0) && room[i].hi == Fixed(0.0);
    std::vector<Fixed> gap_pulls(n, Fixed(0.0));

    // Through the gaps between loose bodies on the road, then the smoothest
    // line the room leaves.
    const road::GapWork work{line, distance, pinned, car.half_width, road_room, room, gap_pulls};
    const auto gaps = road::find_gaps(work, track);
    road::apply_gaps(work, gaps);
    line.racing_offsets = road::smoothed_offsets(line.points, line.ups, line.sides, room, line.closed);

    line.gap_pulls = std::move(gap_pulls);
    line.road_room = std::move(road_room);
    line.room = std::move(room);
    line.drawn_points = line.points;
    line.drawn_ups = line.ups;
    line.mover_points = read_movers(track, line, car.half_width, has_road);
    if (auto laid = lay(line, track, params); !laid) return laid;
    line.road_read = true;
    return {};
}

}  // namespace game::pilot
