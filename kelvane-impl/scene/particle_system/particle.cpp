#include "kelvane-impl/scene/particle_system/particle.hpp"

#include "kelvane-core/visitor/glm_kinds.hpp"

namespace kelvane_impl::scene::particle_system {

kelvane_core::visitor::VisitResult Particle::visit(std::string_view name,
                                                   kelvane_core::visitor::Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(position, "Pos", visitor); !r) return r;
    if (auto r = kv::visit(velocity, "Vel", visitor); !r) return r;
    if (auto r = kv::visit(size, "Size", visitor); !r) return r;
    if (auto r = kv::visit(size_modifier, "SizeModifier", visitor); !r) return r;
    if (auto r = kv::visit(initial_lifetime, "InitialLifetime", visitor); !r) return r;
    if (auto r = kv::visit(rotation_speed, "RotationSpeed", visitor); !r) return r;
    if (auto r = kv::visit(rotation, "Rotation", visitor); !r) return r;
    if (auto r = kv::visit(color, "Color", visitor); !r) return r;
    if (auto r = kv::visit(alive, "Alive", visitor); !r) return r;
    if (auto r = kv::visit(emitter_index, "EmitterIndex", visitor); !r) return r;
    return kv::visit(lifetime, "LifeTime", visitor);
}

}  // namespace kelvane_impl::scene::particle_system
