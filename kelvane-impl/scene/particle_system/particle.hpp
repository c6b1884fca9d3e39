#pragma once
// One slot of a particle system's particle list, live or dead. A particle
// is drawn as a camera-facing quad of half-edge `size` around `position`,
// which is node-local or world space by the system's coordinate system.
// `velocity` is a displacement per update, not per second.
//
// Saved form: a region holding "Pos", "Vel", "Size", "SizeModifier",
// "InitialLifetime", "RotationSpeed", "Rotation", "Color", "Alive",
// "EmitterIndex", "LifeTime"; a slot read from a file starts as the default
// particle. The distance to the camera is a renderer's scratch value, never
// saved.

#include <cstdint>
#include <string_view>

#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::particle_system {

struct Particle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};       // per update
    float size = 1.0f;              // half the quad's edge
    float size_modifier = 0.0f;     // per second
    float initial_lifetime = 2.0f;  // s: the age it dies at
    float rotation_speed = 0.0f;    // rad/s
    float rotation = 0.0f;          // rad
    kelvane_core::color::Color color{255, 255, 255, 255};
    bool alive = true;
    std::uint32_t emitter_index = 0;
    float lifetime = 0.0f;  // s: its age
    // Written while the renderer collects the system for one observer.
    mutable float sqr_distance_to_camera = 0.0f;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    friend bool operator==(const Particle&, const Particle&) = default;
};

}  // namespace kelvane_impl::scene::particle_system
