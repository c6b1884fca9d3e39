#include "kelvane-impl/scene/dim2/physics/physics_world.hpp"

#include <chrono>
#include <cmath>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"
#include "kelvane-impl/scene/graph/physics/world_settings.hpp"

namespace kelvane_impl::scene::dim2::physics {

PhysicsWorld::PhysicsWorld(const PhysicsWorld& other)
    : enabled(other.enabled), integration_parameters(other.integration_parameters), gravity(other.gravity) {}

PhysicsWorld& PhysicsWorld::operator=(const PhysicsWorld& other) {
    if (this != &other) *this = PhysicsWorld(other);
    return *this;
}

void PhysicsWorld::update(float dt, bool advance_time) {
    performance_statistics.reset();
    const auto start = std::chrono::steady_clock::now();
    const float time_step = warnings_.checked_time_step(
        graph::physics::chosen_time_step(*integration_parameters, dt, advance_time));
    const glm::vec2 g = *gravity;
    const float components[] = {g.x, g.y};
    if (*enabled && warnings_.gravity_is_finite(components))
        engine_.step(time_step, g, *integration_parameters);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    performance_statistics.step_time += std::max(elapsed, decltype(elapsed)::zero());
}

kelvane_core::visitor::VisitResult PhysicsWorld::visit(std::string_view name,
                                                       kelvane_core::visitor::Visitor& visitor) {
    return graph::physics::visit_world_settings(enabled, integration_parameters, gravity, name, visitor);
}

Pose2 pose_from_global_transform(const glm::mat4& global_transform) {
    const glm::mat3 r = graph::physics::extract_rotation(glm::mat3(global_transform)).rotation;
    Pose2 pose;
    pose.translation = {global_transform[3][0], global_transform[3][1]};
    // r[c][row]: row 3, column 1 is r[0][2].
    if (std::abs(r[0][2]) < 1.0f) pose.angle = std::atan2(r[0][1], r[0][0]);
    return pose;
}

}  // namespace kelvane_impl::scene::dim2::physics
