#pragma once
// A small track of features built in code: pieces of boxes on a flat floor,
// and the timers, thrusters, pools, turrets, zones and breaks that act on
// them, added one by one. The run's state comes from the run's own start.
// A scene's `pieces` can also be handed to a scene that steps the car.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/sim/bodies/shapes.hpp"
#include "game/sim/collision/triangle.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/features/features.hpp"
#include "game/sim/features/pool_rounds.hpp"
#include "game/sim/features/run.hpp"
#include "game/sim/num/dmath.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::features::testing {

using game::tests::v;

// A body still at p, as the description would place it.
inline bodies::BodyState body_at(Vec3 p, bool lost = false) {
    bodies::BodyState body;
    body.position = p;
    body.lost = lost;
    return body;
}

// A timer started at race tick `at` (none: by something else), firing after
// `delay` ticks and every `every` ticks after that.
inline TimerSpec when(std::optional<std::uint64_t> at, std::uint64_t delay = 0,
                      std::optional<std::uint64_t> every = std::nullopt) {
    TimerSpec timer;
    timer.at = at;
    timer.delay = delay;
    timer.every = every;
    return timer;
}

// A turn of `degrees` about the unit `axis`.
inline Quat turn(Vec3 axis, double degrees) {
    const dmath::SinCos sc = dmath::sin_cos(Fixed(degrees * 0.008726646259971648));  // half the angle, rad
    return Quat{axis.x * sc.sin, axis.y * sc.sin, axis.z * sc.sin, sc.cos}.normalized();
}

struct FeatureScene {
    bodies::Pieces pieces;
    collision::CollisionWorld floor;

    // A 400 m square of asphalt at y = 0.
    FeatureScene() {
        std::vector<collision::Triangle> tris;
        const Vec3 a = v(-200, 0, -200), b = v(-200, 0, 200), c = v(200, 0, 200), d = v(200, 0, -200);
        tris.push_back(*collision::make_triangle(a, b, c, track::SurfaceKind::Asphalt));
        tris.push_back(*collision::make_triangle(a, c, d, track::SurfaceKind::Asphalt));
        floor = collision::CollisionWorld::hierarchy(std::move(tris));
    }

    // A piece of 0.5 m wooden cubes of 2 kg at the given spots; its index.
    std::size_t add_piece(const std::vector<Vec3>& spots, bool held = false) {
        bodies::PieceSpec piece;
        piece.bodies.first = pieces.bodies.size();
        piece.joints.first = piece.joints.end = pieces.joints.size();
        for (Vec3 spot : spots) {
            bodies::BodySpec body;
            body.polytope = bodies::box_polytope(Fixed(0.25), Fixed(0.25), Fixed(0.25));
            body.shape = bodies::BodyShape::Box;
            body.dims = {Fixed(0.25), Fixed(0.25), Fixed(0.25), Fixed(0.0)};
            body.piece = pieces.pieces.size();
            body.mass = Fixed(2.0);
            body.inv_mass = Fixed(0.5);
            const Fixed i = Fixed(1.0) / (Fixed(2.0) / Fixed(3.0) * Fixed(0.125));
            body.inv_inertia = {i, i, i};
            body.position = spot;
            body.orientation = Quat::identity();
            body.material = bodies::Material::Wood;
            pieces.bodies.push_back(std::move(body));
        }
        piece.bodies.end = pieces.bodies.size();
        piece.held = held;
        pieces.pieces.push_back(piece);
        pieces.features.floats.resize(pieces.bodies.size());
        return pieces.pieces.size() - 1;
    }

    // A fixed joint of the last piece's body `a` (index within the piece) to
    // the world; its global index.
    std::size_t add_joint_to_world(std::size_t a) {
        const std::size_t piece = pieces.pieces.size() - 1;
        bodies::PieceSpec& spec = pieces.pieces.at(piece);
        bodies::JointSpec joint;
        joint.a = spec.bodies.first + a;
        joint.kind = bodies::FixedJoint{};
        joint.first = {v(0, 0, 0), v(1, 0, 0), v(0, 0, 1)};
        joint.second = {pieces.bodies.at(joint.a).position, v(1, 0, 0), v(0, 0, 1)};
        pieces.joints.push_back(joint);
        spec.joints.end += 1;
        pieces.bodies.at(joint.a).jointed = true;
        return spec.joints.end - 1;
    }

    std::size_t add_timer(features::TimerSpec timer) {
        pieces.features.timers.push_back(timer);
        return pieces.features.timers.size() - 1;
    }

    // A timer that fires once at race tick `at`.
    std::size_t timer_at(std::uint64_t at) { return add_timer(when(at)); }

    // A thruster on body `body` (within `piece`) pushing along the body's
    // `direction` with `force` N for `burn` ticks.
    std::size_t add_thruster(std::size_t piece, std::size_t body, Vec3 direction, Fixed force,
                             std::uint64_t burn, std::optional<std::size_t> timer) {
        features::ThrusterSpec thruster;
        thruster.body = pieces.pieces.at(piece).bodies.first + body;
        thruster.piece = piece;
        thruster.point = v(0, 0, 0);
        thruster.direction = direction;
        thruster.force = force;
        thruster.burn = burn;
        thruster.timer = timer;
        pieces.features.thrusters.push_back(thruster);
        return pieces.features.thrusters.size() - 1;
    }

    // A pool firing the piece's bodies in rounds of `round_bodies` from
    // `muzzle` along its orientation's z axis at `speed`. The rest poses keep
    // each round's layout as modelled. The reference lasts until the next
    // pool is added.
    features::PoolSpec& add_pool(std::size_t piece, Vec3 muzzle, Quat orientation, Fixed speed,
                                 std::uint64_t round_bodies = 1) {
        const bodies::PieceSpec& spec = pieces.pieces.at(piece);
        features::PoolSpec pool;
        pool.piece = piece;
        pool.position = muzzle;
        pool.orientation = orientation;
        pool.speed = speed;
        pool.round_bodies = round_bodies;
        for (std::size_t k = 0; k < spec.bodies.size(); ++k) {
            const bodies::BodySpec& body = pieces.bodies[spec.bodies.first + k];
            const bodies::BodySpec& lead = pieces.bodies[spec.bodies.first + k / round_bodies * round_bodies];
            pool.rest.push_back({body.orientation, body.position - lead.position});
        }
        pieces.features.pools.push_back(pool);
        return pieces.features.pools.back();
    }

    // The map's defaults for a turret, turning `turn_deg` per second.
    static features::TurretSpec turret(double turn_deg_per_second) {
        const auto cos_of = [](double deg) { return dmath::sin_cos(Fixed(deg * 0.017453292519943295)).cos; };
        const dmath::SinCos turn = dmath::sin_cos(Fixed(turn_deg_per_second / 200 * 0.017453292519943295));
        features::TurretSpec t;
        t.turn_sin = turn.sin;
        t.turn_cos = turn.cos;
        t.cone_cos = cos_of(60);
        t.aim_cos = cos_of(2);
        t.reload = 400;
        t.range = Fixed(80.0);
        t.lob_over = Fixed(1.15);
        t.ahead_turn = Fixed(90 * 0.017453292519943295);
        t.ahead_steps = 1;
        t.road_slope_cos = cos_of(30);
        t.road_search = Fixed(10.0);
        return t;
    }

    // A zone of half extents `half` about `centre`, axis-aligned; the
    // reference lasts until the next zone is added.
    features::ZoneSpec& add_zone(Vec3 centre, Vec3 half, Vec3 push) {
        features::ZoneSpec zone;
        zone.box = {centre, v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), half.x, half.y, half.z};
        zone.push = push;
        zone.bounds_min = centre - half;
        zone.bounds_max = centre + half;
        pieces.features.zones.push_back(zone);
        return pieces.features.zones.back();
    }

    // The run's pieces and features at the start of a run.
    bodies::PiecesRun run() const { return bodies::PiecesRun::at_start(pieces); }
};

}  // namespace game::sim::features::testing
