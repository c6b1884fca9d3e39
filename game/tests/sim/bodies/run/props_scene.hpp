#pragma once
// A car on a flat course among loose pieces described in code, stepped the
// way a race tick steps them: the thread's body work taken, the features'
// features' actions, the car's reach, the body work begun, the car stepped
// with the bodies near it, the work finished, the features after the step,
// the buffer given back and held pieces let go.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/sim/bodies/pieces_run.hpp"
#include "game/sim/bodies/work.hpp"
#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/bodies/run/pieces_fixture.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::bodies::testing {

// The body's own triangles, in its frame, from its solid's faces.
inline std::shared_ptr<const collision::CollisionWorld> mesh_of(const Polytope& p,
                                                                track::SurfaceKind surface) {
    std::vector<track::SurfacedTriangle> tris;
    for (const Face& f : p.faces) {
        for (std::size_t i = 2; i < f.corners.size(); ++i) {
            tris.push_back(
                {p.verts[f.corners[0]], p.verts[f.corners[i - 1]], p.verts[f.corners[i]], surface});
        }
    }
    return std::make_shared<const collision::CollisionWorld>(
        collision::CollisionWorld::build(std::move(tris)).value().world);
}

// Every body gets its mesh, so that the car can touch it.
inline void give_meshes(Pieces& pieces) {
    for (BodySpec& spec : pieces.bodies) spec.world = mesh_of(spec.polytope, track::SurfaceKind::Wood);
}

struct PropsScene {
    car::CarParams params = car::CarParams::gt_v10();
    collision::CollisionWorld world = car::step::testing::flat_world();
    Pieces pieces;
    std::vector<movers::Mover> track_movers;
    car::CarState car;
    PiecesRun run;
    std::uint64_t ticks = 0;  // stepped so far, countdown included

    // Call once the pieces are described.
    void start() {
        give_meshes(pieces);
        car = car::CarState::spawn_on_ground(params, world, Vec3{}, at(0, 0, 1));
        run = PiecesRun::at_start(pieces);
    }

    // One tick; gives whether loose bodies took part.
    bool tick(const CarInput& input) {
        Work work = Work::take();
        Modifiers modifiers;
        modifiers.extra_acceleration = work.prepare(pieces, world, run, car, ticks);
        const bool with_bodies =
            work.begin(pieces, track_movers, world, run, CarReach::of(params, car), params.body_solver);
        if (with_bodies) {
            Dynamics dynamics{pieces, &world, world.water, {}, params, work.solver};
            const car::step::Surroundings around{world, work.movers, {}, ticks};
            car::step::step_among(params, car, input, around, modifiers, &dynamics);
            work.finish(pieces, run, CarReach::of(params, car), params.body_solver, world_floor());
        } else {
            const car::step::Surroundings around{world, track_movers, {}, ticks};
            car::step::step_among(params, car, input, around, modifiers, nullptr);
        }
        work.after_step(pieces, run, ticks);
        Work::put(std::move(work));
        release(pieces.pieces, run.pieces, ticks);
        ++ticks;
        return with_bodies;
    }

    Fixed world_floor() const { return Fixed(0.0); }
};

}  // namespace game::sim::bodies::testing
