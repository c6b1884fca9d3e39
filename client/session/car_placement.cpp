#include "client/session/car_placement.hpp"

#include <cmath>
#include <variant>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/app/game.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"

namespace client::session {
namespace {

glm::vec3 placement_vec(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

// How many wheels stand on ground that runs along the car's floor: the
// camera leans with the car only while they hold it.
std::uint32_t aligned_wheels(const game::sim::car::CarState& car) {
    const double x = car.orientation.x.to_f64(), y = car.orientation.y.to_f64(),
                 z = car.orientation.z.to_f64(), w = car.orientation.w.to_f64();
    // The car's +Y in the world.
    const double rx = 2.0 * (x * y - w * z), ry = 1.0 - 2.0 * (x * x + z * z), rz = 2.0 * (y * z + w * x);
    std::uint32_t count = 0;
    for (const auto& wheel : car.wheels) {
        if (!wheel.in_contact) continue;
        const double along = wheel.contact_normal.x.to_f64() * rx + wheel.contact_normal.y.to_f64() * ry +
                             wheel.contact_normal.z.to_f64() * rz;
        if (along > 0.7) ++count;
    }
    return count;
}

}  // namespace

car_mesh::CarPose tick_start_pose(const Pose& start, const car_mesh::WheelPoses& wheels) {
    car_mesh::CarPose pose;
    pose.position = {static_cast<float>(start.position[0]), static_cast<float>(start.position[1]),
                     static_cast<float>(start.position[2])};
    pose.orientation = glm::normalize(
        glm::quat(static_cast<float>(start.rotation[3]), static_cast<float>(start.rotation[0]),
                  static_cast<float>(start.rotation[1]), static_cast<float>(start.rotation[2])));
    pose.wheels = wheels;
    return pose;
}

car_mesh::CarPose blend_pose(const car_mesh::CarPose& from, const car_mesh::CarPose& to, float f) {
    car_mesh::CarPose out;
    // At the end of the tick the car stands exactly on its state, with no
    // rounding of the start's share.
    out.position = 1.0f - f == 0.0f ? f * to.position : (1.0f - f) * from.position + f * to.position;
    out.orientation = glm::slerp(glm::normalize(from.orientation), to.orientation, f);
    out.wheels = car_mesh::blend_wheels(from.wheels, to.wheels, f);
    return out;
}

void save_tick_start(Session& session) {
    if (!session.run) return;
    const auto& car = session.run->car;
    session.car_pose.position = {car.position.x.to_f64(), car.position.y.to_f64(), car.position.z.to_f64()};
    session.car_pose.rotation = {car.orientation.x.to_f64(), car.orientation.y.to_f64(),
                                 car.orientation.z.to_f64(), car.orientation.w.to_f64()};
}

void place_cars_and_camera(velarkin_client::Game& game, kelvane_impl::scene::SceneContainer& scenes,
                           float alpha, float dt) {
    if (!game.session || !game.session->run || !game.scene) return;
    Session& s = *game.session;
    kelvane_impl::scene::Scene& target = scenes[*game.scene];
    const auto& car = s.run->car;

    const car_mesh::CarPose now = car_mesh::car_pose(car, game.car_params);
    const car_mesh::CarPose drawn = blend_pose(tick_start_pose(s.car_pose, now.wheels), now, alpha);

    camera::ChaseCamera& chase = game.chase_camera;
    chase.mode = game.camera_mode;
    const camera::Focus focus{drawn.position, drawn.orientation, placement_vec(car.velocity)};
    const camera::CameraShot shot =
        chase.update(focus, {s.run_number, aligned_wheels(car), dt, game.settings.fov_degrees});
    client::scenario::chase_frame(game, focus, shot);

    if (s.car_nodes && target.graph.is_valid_handle(s.car_nodes->root)) {
        car_mesh::FrameView view;
        view.look_clock = static_cast<float>(game.now);
        view.camera = shot.eye;
        s.car_nodes->mesh.apply(target.graph, drawn, car, alpha, view);
        // The dash shows the speed in the player's unit.
        const float speed = glm::length(placement_vec(car.velocity)) *
                            (game.settings.speed_unit == "mph" ? 2.2369363f : 3.6f);
        s.car_nodes->mesh.set_speed(target.graph, speed);
        // 60 / 2π: the crankshaft's rad/s as rpm for the shift lights.
        const float rpm = static_cast<float>(car.engine.omega.to_f64()) * 9.549296585513721f;
        s.car_nodes->mesh.set_revs(car.drivetrain.gear, car.engine.limiter_active, rpm, view.look_clock);
        s.car_nodes->mesh.set_brake(static_cast<float>(car.brake.to_f64()));
    }

    if (!target.graph.is_valid_handle(game.camera)) return;
    auto& node = target.graph[game.camera];
    auto& transform = node.base_mut().local_transform_mut();
    transform.set_local_position(shot.eye);
    transform.set_local_rotation(camera::look_rotation(shot.eye, shot.target, shot.up, shot.roll));
    if (auto* view = node.cast_mut<kelvane_impl::scene::camera::Camera>()) {
        const auto& projection = *view->projection;
        if (const auto* perspective =
                std::get_if<kelvane_impl::scene::camera::projection::Perspective>(&projection)) {
            auto value = perspective->value;
            const float fov = glm::radians(shot.fov);
            if (value.fov != fov) {
                value.fov = fov;
                view->set_projection(value);
            }
        }
    }
}

}  // namespace client::session
