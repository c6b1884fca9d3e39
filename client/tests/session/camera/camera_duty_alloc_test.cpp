// The camera duty of a frame, once warm, asks the heap for nothing: the
// chase camera, the other modes' eyes, the near plane and the camera check
// over the recorded test_loop drive.
#include <gtest/gtest.h>

#include <cstdint>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/session/camera/camera_check.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "client/session/camera/near_plane.hpp"
#include "client/session/camera/views.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/golden_race.hpp"

namespace client::session::camera {
namespace camera_duty_alloc_test {

TEST(CameraDuty, AllocatesNothingPerFrameOverTheRecordedDrive) {
    const game::track::Track& track = game::race::golden::test_loop();
    const auto params = game::sim::car::CarParams::gt_v10();
    const std::vector<game::wire::WireInput> inputs = game::race::golden::golden_inputs();
    game::race::RunState run = game::race::RunState::at_start(params, track);

    ChaseCamera chase;
    CameraCheck check;
    FrameInput in;
    in.world = &track.collision;
    in.dt = 1.0f / 60.0f;
    std::uint64_t frames = 0, allocated = 0;
    const CameraMode modes[] = {CameraMode::Chase, CameraMode::Far, CameraMode::Hood, CameraMode::Orbit};
    for (std::size_t tick = 0; tick < inputs.size(); ++tick) {
        if (game::race::tick(params, track, run, inputs[tick].decode())) break;
        if (tick % 3 != 0) continue;  // about 60 drawn frames a second
        const car::car_mesh::CarPose pose = car::car_mesh::car_pose(run.car, params);
        const Focus focus{
            pose.position,
            pose.orientation,
            {static_cast<float>(run.car.velocity.x.to_f64()), static_cast<float>(run.car.velocity.y.to_f64()),
             static_cast<float>(run.car.velocity.z.to_f64())}};
        // Every mode in turn, a few seconds each.
        chase.mode = modes[(frames / 240) % 4];
        const std::uint64_t before = common::testing::allocations_made_on_this_thread();
        CameraShot shot = chase.update(focus, in);
        const ModeInput mode_input{focus,           chase.heading,     chase.up,    78.0f,
                                   chase.fov_boost, chase.orbit_angle, std::nullopt};
        if (const std::optional<Shot> other = mode_shot(chase.mode, mode_input)) shot = *other;
        const float near = near_plane(in.world, shot, chase.mode, 0.0f, 0.0f, 16.0f / 9.0f);
        JudgedView view;
        view.car = focus.position;
        view.up = chase.up;
        view.eye = shot.eye;
        view.rotation = look_rotation(shot.eye, shot.target, shot.up, shot.roll);
        view.near = near;
        view.fov = shot.fov;
        view.unguarded_eye = chase.unguarded_eye;
        view.target = shot.target;
        view.roll = shot.roll;
        view.lift = chase.lift;
        if (chase.mode == CameraMode::Chase || chase.mode == CameraMode::Far)
            check.judge(track.collision, view);
        const std::uint64_t after = common::testing::allocations_made_on_this_thread();
        if (frames > 0) allocated += after - before;
        ++frames;
    }
    EXPECT_GT(frames, 1000u) << "the drive was cut short";
    EXPECT_EQ(check.blocked, 0u) << check.failure.value_or("");
    EXPECT_EQ(allocated, 0u) << "allocations over " << frames << " frames";
}

}  // namespace camera_duty_alloc_test
}  // namespace client::session::camera
