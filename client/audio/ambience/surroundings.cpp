#include "client/audio/ambience/surroundings.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <glm/geometric.hpp>

#include "game/race/run_state.hpp"
#include "game/sim/bodies/materials.hpp"
#include "game/track/track.hpp"

namespace client::audio::ambience {

namespace {

using Point = std::array<float, 3>;

struct Near {
    double x = 0, y = 0, z = 0;
};

Near near_of(const game::sim::Vec3& v) {
    return {v.x.to_f64(), v.y.to_f64(), v.z.to_f64()};
}
double dot(const Near& a, const Near& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double length_of(const Near& v) {
    return std::sqrt(dot(v, v));
}
Point point_of(const Near& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// The point of a box (or, with a zero third axis, a rectangle) nearest to
// the listener: the listener's offset along each axis, clamped to the half
// size there.
Point nearest_in_box(const Near& centre, const std::array<Near, 3>& axes, const std::array<double, 3>& halves,
                     const Point& listener) {
    const Near offset{listener[0] - centre.x, listener[1] - centre.y, listener[2] - centre.z};
    Near at = centre;
    for (std::size_t k = 0; k < 3; ++k) {
        const double along = std::clamp(dot(offset, axes[k]), -halves[k], halves[k]);
        at.x += axes[k].x * along;
        at.y += axes[k].y * along;
        at.z += axes[k].z * along;
    }
    return point_of(at);
}

// The point of a path nearest to the listener, the first of equal ones;
// none for an empty path.
std::optional<Point> nearest_on_path(std::span<const glm::vec3> path, const Listener& listener) {
    std::optional<Point> best;
    float best_d2 = 0.0f;
    const Point& l = listener.position;
    for (const glm::vec3& at : path) {
        const float dx = at.x - l[0], dy = at.y - l[1], dz = at.z - l[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (!best || d2 < best_d2) {
            best = Point{at.x, at.y, at.z};
            best_d2 = d2;
        }
    }
    return best;
}

void path_spot(const SoundPath& path, const Listener& listener, std::vector<SourceSpot>& out) {
    if (const std::optional<Point> at = nearest_on_path(path.path, listener))
        out.push_back({path.key, path.id, *at, 0.0f});
}

// A marker is heard from the listener's own place within its radius, and
// from its rim outside it.
void marker_spots(std::span<const Marker> markers, const Listener& listener, std::vector<SourceSpot>& out) {
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const Marker& m = markers[i];
        const Point& l = listener.position;
        const Point towards{l[0] - m.position[0], l[1] - m.position[1], l[2] - m.position[2]};
        const float d =
            std::sqrt(towards[0] * towards[0] + towards[1] * towards[1] + towards[2] * towards[2]);
        Point at = l;
        if (d > m.radius) {
            const float share = m.radius / d;
            at = {m.position[0] + towards[0] * share, m.position[1] + towards[1] * share,
                  m.position[2] + towards[2] * share};
        }
        out.push_back({m.name, marker_ids + i, at, 0.0f});
    }
}

void mover_spots(const game::track::Track& track, const game::race::RunState* run,
                 std::vector<SourceSpot>& out) {
    const std::uint64_t tick = run ? run->ticks : 0;
    for (std::size_t i = 0; i < track.movers.size(); ++i) {
        const auto& mover = track.movers[i];
        // A carried pose stands for a body near the car, never a part of the map.
        if (std::holds_alternative<game::sim::movers::Carried>(mover.motion)) continue;
        const auto pose = mover.pose(tick, 0);
        const double speed = length_of(near_of(pose.velocity)) +
                             length_of(near_of(pose.angular_velocity)) * mover.radius.to_f64();  // m/s
        out.push_back({"mover:" + std::string(game::sim::movers::kind_word(mover.motion)), i,
                       point_of(near_of(pose.position)), static_cast<float>(speed)});
    }
}

void water_spots(const game::track::Track& track, const Listener& listener, std::vector<SourceSpot>& out) {
    const auto& water = track.collision.water;
    for (std::size_t i = 0; i < water.size(); ++i) {
        const auto& w = water[i];
        const Point at = nearest_in_box(near_of(w.center), {near_of(w.axis_a), near_of(w.axis_b), Near{}},
                                        {w.half_a.to_f64(), w.half_b.to_f64(), 0.0}, listener.position);
        out.push_back({"water", water_ids + i, at, 0.0f});
    }
}

void pad_spots(const game::track::Track& track, const Listener& listener, std::vector<SourceSpot>& out) {
    const auto& pads = track.effect_zones;
    for (std::size_t i = 0; i < pads.size(); ++i) {
        const auto& box = pads[i].box;
        const Point at =
            nearest_in_box(near_of(box.center), {near_of(box.axis0), near_of(box.axis1), near_of(box.axis2)},
                           {box.half0.to_f64(), box.half1.to_f64(), box.half2.to_f64()}, listener.position);
        out.push_back({"pad:" + std::string(game::sim::name_of(pads[i].kind)), pad_ids + i, at, 0.0f});
    }
}

// The run's loose bodies still in play, each named by its material.
void body_spots(const game::track::Track& track, const game::race::RunState& run,
                std::vector<SourceSpot>& out) {
    const auto& specs = track.pieces.pieces;
    const auto& pieces = run.pieces.pieces;
    for (std::size_t p = 0; p < std::min(specs.size(), pieces.size()); ++p) {
        const auto& bodies = pieces[p]->bodies;
        for (std::size_t k = 0; k < bodies.size(); ++k) {
            const std::size_t index = specs[p].bodies.first + k;
            if (bodies[k].lost || index >= track.pieces.bodies.size()) continue;
            const auto material = game::sim::bodies::info(track.pieces.bodies[index].material).word;
            out.push_back({"body:" + std::string(material), body_ids + index,
                           point_of(near_of(bodies[k].position)),
                           static_cast<float>(length_of(near_of(bodies[k].velocity)))});
        }
    }
}

}  // namespace

Surroundings surroundings(const TrackScene& scene, const Listener& listener) {
    Surroundings around;
    if (!scene.scene) return around;
    const SceneSounds& sounds = *scene.scene;
    around.place = sounds.place;
    around.spots = sounds.spots;
    for (const SoundPath& path : sounds.paths) path_spot(path, listener, around.spots);
    marker_spots(sounds.markers, listener, around.spots);
    if (scene.track == nullptr) return around;
    mover_spots(*scene.track, scene.run, around.spots);
    water_spots(*scene.track, listener, around.spots);
    pad_spots(*scene.track, listener, around.spots);
    if (scene.run) body_spots(*scene.track, *scene.run, around.spots);
    return around;
}

}  // namespace client::audio::ambience
