#include "kelvane-impl/scene/particle_system/emitter.hpp"

#include <cmath>
#include <limits>

#include "common/numeric.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"

namespace kelvane_impl::scene::particle_system::emitter {

namespace kv = kelvane_core::visitor;

BaseEmitter::BaseEmitter(const BaseEmitter& other)
    : position(other.position),
      particle_spawn_rate(other.particle_spawn_rate),
      max_particles(other.max_particles),
      lifetime(other.lifetime),
      size(other.size),
      size_modifier(other.size_modifier),
      x_velocity(other.x_velocity),
      y_velocity(other.y_velocity),
      z_velocity(other.z_velocity),
      rotation_speed(other.rotation_speed),
      rotation(other.rotation),
      alive_particles(other.alive_particles),
      time(other.time),
      particles_to_spawn(0),
      resurrect_particles(other.resurrect_particles),
      spawned_particles(other.spawned_particles) {}

BaseEmitter& BaseEmitter::operator=(const BaseEmitter& other) {
    if (this != &other) *this = BaseEmitter(other);
    return *this;
}

std::uint32_t BaseEmitter::tick(float dt) {
    particles_to_spawn = 0;
    // With no rate the period is endless: nothing is due, and the time is
    // kept as it is rather than turned into NaN, which would silence the
    // emitter for good once a rate is set.
    if (particle_spawn_rate == 0) return 0;
    const float t = time + dt;
    const float period = 1.0f / static_cast<float>(particle_spawn_rate);
    const auto n = common::saturating_cast<std::uint32_t>(t / period);
    time = t - static_cast<float>(n) * period;
    std::uint32_t due = n;
    if (max_particles) {
        const std::uint32_t cap = *max_particles;
        due = std::min(due, alive_particles >= cap ? 0u : cap - alive_particles);
        if (!resurrect_particles && spawned_particles >= cap) due = 0;
    }
    particles_to_spawn = due;
    spawned_particles += due;
    return due;
}

void BaseEmitter::emit(Particle& particle, ParticleSystemRng& rng) const {
    particle.lifetime = 0.0f;
    particle.initial_lifetime = rng.in_range(lifetime);
    particle.color = kelvane_core::color::Color{255, 255, 255, 255};
    particle.size = rng.in_range(size);
    particle.size_modifier = rng.in_range(size_modifier);
    const float vx = rng.in_range(x_velocity);
    const float vy = rng.in_range(y_velocity);
    const float vz = rng.in_range(z_velocity);
    particle.velocity = glm::vec3(vx, vy, vz);
    particle.rotation = rng.in_range(rotation);
    particle.rotation_speed = rng.in_range(rotation_speed);
}

void CuboidEmitter::emit(Particle& particle, ParticleSystemRng& rng) const {
    emitter.emit(particle, rng);
    const float x = rng.in_range(-half_width, half_width);
    const float y = rng.in_range(-half_height, half_height);
    const float z = rng.in_range(-half_depth, half_depth);
    particle.position = emitter.position + glm::vec3(x, y, z);
}

void SphereEmitter::emit(Particle& particle, ParticleSystemRng& rng) const {
    emitter.emit(particle, rng);
    const float phi = rng.in_range(0.0f, pi);
    const float theta = rng.in_range(0.0f, two_pi);
    const float r = rng.in_range(0.0f, radius);
    particle.position =
        emitter.position + glm::vec3(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                                     r * std::cos(theta));
}

void CylinderEmitter::emit(Particle& particle, ParticleSystemRng& rng) const {
    emitter.emit(particle, rng);
    const float s = rng.in_range(0.0f, 1.0f);
    const float theta = rng.in_range(0.0f, two_pi);
    const float h = rng.in_range(0.0f, height);
    // The square root spreads the points evenly over the disc's area.
    const float rho = std::sqrt(s) * radius;
    particle.position = emitter.position + glm::vec3(rho * std::cos(theta), rho * std::sin(theta), h);
}

std::optional<Emitter> Emitter::of_kind(std::int32_t kind_id) {
    switch (kind_id) {
        case 1:
            return Emitter(CuboidEmitter{});
        case 2:
            return Emitter(SphereEmitter{});
        case 3:
            return Emitter(CylinderEmitter{});
        default:
            return std::nullopt;
    }
}

const BaseEmitter& Emitter::base() const {
    return std::visit([](const auto& held) -> const BaseEmitter& { return held.value.emitter; },
                      static_cast<const variant&>(*this));
}

BaseEmitter& Emitter::base() {
    return std::visit([](auto& held) -> BaseEmitter& { return held.value.emitter; },
                      static_cast<variant&>(*this));
}

void Emitter::emit(Particle& particle, ParticleSystemRng& rng) const {
    std::visit([&](const auto& held) { held.value.emit(particle, rng); }, static_cast<const variant&>(*this));
}

VisitResult Emitter::visit_members(Visitor& visitor) {
    return std::visit([&](auto& held) { return held.value.visit_members(visitor); },
                      static_cast<variant&>(*this));
}

VisitResult BaseEmitter::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(position, "Position", visitor); !r) return r;
    if (auto r = kv::visit(particle_spawn_rate, "SpawnRate", visitor); !r) return r;
    if (auto r = kv::visit(max_particles, "MaxParticles", visitor); !r) return r;
    if (auto r = kv::visit(lifetime, "LifeTime", visitor); !r) return r;
    if (auto r = kv::visit(size, "Size", visitor); !r) return r;
    if (auto r = kv::visit(size_modifier, "SizeModifier", visitor); !r) return r;
    if (auto r = kv::visit(x_velocity, "XVelocity", visitor); !r) return r;
    if (auto r = kv::visit(y_velocity, "YVelocity", visitor); !r) return r;
    if (auto r = kv::visit(z_velocity, "ZVelocity", visitor); !r) return r;
    if (auto r = kv::visit(rotation_speed, "RotationSpeed", visitor); !r) return r;
    if (auto r = kv::visit(rotation, "Rotation", visitor); !r) return r;
    if (auto r = kv::visit(alive_particles, "AliveParticles", visitor); !r) return r;
    if (auto r = kv::visit(resurrect_particles, "ResurrectParticles", visitor); !r) return r;
    return kv::visit(spawned_particles, "SpawnedParticles", visitor);
}

VisitResult CuboidEmitter::visit_members(Visitor& visitor) {
    if (auto r = emitter.visit("Emitter", visitor); !r) return r;
    if (auto r = kv::visit(half_width, "HalfWidth", visitor); !r) return r;
    if (auto r = kv::visit(half_height, "HalfHeight", visitor); !r) return r;
    return kv::visit(half_depth, "HalfDepth", visitor);
}

VisitResult SphereEmitter::visit_members(Visitor& visitor) {
    if (auto r = emitter.visit("Emitter", visitor); !r) return r;
    return kv::visit(radius, "Radius", visitor);
}

VisitResult CylinderEmitter::visit_members(Visitor& visitor) {
    if (auto r = emitter.visit("Emitter", visitor); !r) return r;
    if (auto r = kv::visit(height, "Height", visitor); !r) return r;
    return kv::visit(radius, "Radius", visitor);
}

namespace {

constexpr std::string_view kind_field = "KindId";

VisitResult write_emitters(std::vector<Emitter>& emitters, Visitor& visitor) {
    // One emitter keeps the older form, its kind beside the list's length;
    // with more, each kind goes into its own item, where no two collide.
    const bool kind_in_list = emitters.size() == 1;
    for (std::size_t i = 0; i < emitters.size(); ++i) {
        std::int32_t kind_id = emitters[i].kind_id();
        if (kind_in_list) {
            if (auto r = kv::visit(kind_id, kind_field, visitor); !r) return r;
        }
        auto item = visitor.enter_region(kv::detail::item_name(i));
        if (!item) return kv::fail(std::move(item.error()));
        if (!kind_in_list) {
            if (auto r = kv::visit(kind_id, kind_field, visitor); !r) return r;
        }
        if (auto r = emitters[i].visit_members(visitor); !r) return r;
    }
    return {};
}

VisitResult read_emitters(std::vector<Emitter>& emitters, std::uint32_t length, Visitor& visitor) {
    emitters.clear();
    for (std::uint32_t i = 0; i < length; ++i) {
        std::int32_t kind_id = 0;
        // The list's own "KindId" is the fallback of an item that has none.
        auto in_list = kv::visit(kind_id, kind_field, visitor);
        auto item = visitor.enter_region(kv::detail::item_name(i));
        if (!item) return kv::fail(std::move(item.error()));
        if (visitor.find_field(kind_field) != nullptr) {
            if (auto r = kv::visit(kind_id, kind_field, visitor); !r) return r;
        } else if (!in_list) {
            return in_list;
        }
        std::optional<Emitter> emitter = Emitter::of_kind(kind_id);
        if (!emitter) return kv::fail(kv::VisitError::user("Invalid emitter id " + std::to_string(kind_id)));
        if (auto r = emitter->visit_members(visitor); !r) return r;
        emitters.push_back(std::move(*emitter));
    }
    return {};
}

}  // namespace

VisitResult visit_emitters(std::vector<Emitter>& emitters, std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) {
        if (auto r = kv::detail::count_fits(emitters.size(), name); !r) return r;
    }
    auto length = static_cast<std::uint32_t>(emitters.size());
    if (auto r = kv::visit(length, "Length", visitor); !r) return r;
    return visitor.is_reading() ? read_emitters(emitters, length, visitor)
                                : write_emitters(emitters, visitor);
}

BaseEmitterBuilder&& BaseEmitterBuilder::with_position(glm::vec3 value) && {
    emitter_.position = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_spawn_rate(std::uint32_t value) && {
    emitter_.particle_spawn_rate = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_max_particles(std::uint32_t value) && {
    emitter_.max_particles = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_lifetime_range(Range<float> value) && {
    emitter_.lifetime = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_size_range(Range<float> value) && {
    emitter_.size = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_size_modifier_range(Range<float> value) && {
    emitter_.size_modifier = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_x_velocity_range(Range<float> value) && {
    emitter_.x_velocity = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_y_velocity_range(Range<float> value) && {
    emitter_.y_velocity = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_z_velocity_range(Range<float> value) && {
    emitter_.z_velocity = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_rotation_speed_range(Range<float> value) && {
    emitter_.rotation_speed = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::with_rotation_range(Range<float> value) && {
    emitter_.rotation = value;
    return std::move(*this);
}
BaseEmitterBuilder&& BaseEmitterBuilder::resurrect_particles(bool value) && {
    emitter_.resurrect_particles = value;
    return std::move(*this);
}

}  // namespace kelvane_impl::scene::particle_system::emitter
