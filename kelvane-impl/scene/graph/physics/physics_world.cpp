#include "kelvane-impl/scene/graph/physics/physics_world.hpp"

#include <chrono>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/graph/physics/world_settings.hpp"

namespace kelvane_impl::scene::graph::physics {

PhysicsWorld::PhysicsWorld(const PhysicsWorld& other)
    : enabled(other.enabled), integration_parameters(other.integration_parameters), gravity(other.gravity) {}

PhysicsWorld& PhysicsWorld::operator=(const PhysicsWorld& other) {
    if (this != &other) *this = PhysicsWorld(other);
    return *this;
}

void PhysicsWorld::step(float dt, bool advance_time) {
    performance_statistics.reset();
    const auto start = std::chrono::steady_clock::now();
    const float time_step =
        warnings_.checked_time_step(chosen_time_step(*integration_parameters, dt, advance_time));
    const glm::vec3 g = *gravity;
    const float components[] = {g.x, g.y, g.z};
    if (*enabled && warnings_.gravity_is_finite(components)) {
        engine_.step(time_step, g, *integration_parameters);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    performance_statistics.step_time += std::max(elapsed, decltype(elapsed)::zero());
}

kelvane_core::visitor::VisitResult PhysicsWorld::visit(std::string_view name,
                                                       kelvane_core::visitor::Visitor& visitor) {
    return visit_world_settings(enabled, integration_parameters, gravity, name, visitor);
}

}  // namespace kelvane_impl::scene::graph::physics
