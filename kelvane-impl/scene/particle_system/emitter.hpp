#pragma once
// Emitters: where a particle system's particles come from. `BaseEmitter`
// holds what every emitter has (its offset in the system, its rate and cap,
// the ranges a new particle's lifetime, size, growth, velocity, rotation and
// spin are drawn from, and its run-time counters); the shape decides where
// inside it a particle appears: a box, a ball or a cylinder along local Z.
// Every random value comes from the system's generator, in a fixed order,
// so a seeded system is the same everywhere.
//
// `tick` turns elapsed time into a count of particles due: the fraction of a
// particle is carried to the next update in `time`. A rate of 0 spawns
// nothing and leaves `time` alone. With a cap, the emitter never has more
// live particles than the cap; without resurrection it stops for good once
// it has spawned the cap in total.
//
// Saved form of the system's emitter list: a region with "Length" and one
// region "ItemN" per emitter, each holding a region "Emitter" (the base
// fields) and the shape's sizes. The kind (1 cuboid, 2 sphere, 3 cylinder)
// is the I32 "KindId": beside "Length" in the list's own region when the
// list holds one emitter, first inside each "ItemN" when it holds more.
// Reading looks inside the item first, then in the list's region; any other
// kind is refused with "Invalid emitter id N". Time and the particles due
// are not saved; the live and spawned counts are.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-core/range/range.hpp"
#include "kelvane-core/reflect/optional.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/particle_system/particle.hpp"
#include "kelvane-impl/scene/particle_system/rng.hpp"

namespace kelvane_impl::scene::particle_system::emitter {

using kelvane_core::range::Range;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

// The float nearest to π, and to 2π.
inline constexpr float pi = 3.1415927f;
inline constexpr float two_pi = 6.2831855f;

struct BaseEmitter {
    BaseEmitter() = default;
    // A copy has no particles due.
    BaseEmitter(const BaseEmitter& other);
    BaseEmitter& operator=(const BaseEmitter& other);
    BaseEmitter(BaseEmitter&&) = default;
    BaseEmitter& operator=(BaseEmitter&&) = default;

    glm::vec3 position{0.0f};                 // offset in the system's local space
    std::uint32_t particle_spawn_rate = 100;  // per second
    std::optional<std::uint32_t> max_particles;
    Range<float> lifetime{5.0f, 10.0f};  // s
    Range<float> size{0.125f, 0.25f};
    Range<float> size_modifier{0.0005f, 0.001f};  // per second
    Range<float> x_velocity{-0.001f, 0.001f};     // per update
    Range<float> y_velocity{-0.001f, 0.001f};
    Range<float> z_velocity{-0.001f, 0.001f};
    Range<float> rotation_speed{-0.02f, 0.02f};  // rad/s
    Range<float> rotation{-pi, pi};              // rad
    std::uint32_t alive_particles = 0;
    float time = 0.0f;  // s not yet turned into particles
    std::uint32_t particles_to_spawn = 0;
    bool resurrect_particles = true;
    std::uint64_t spawned_particles = 0;

    // Advances the time and gives the particles due in this update.
    std::uint32_t tick(float dt);
    // Fills the particle's lifetime, colour, size, growth, velocity,
    // rotation and spin, in that order of draws.
    void emit(Particle& particle, ParticleSystemRng& rng) const;

    // The region "Emitter" of the saved form.
    VisitResult visit(std::string_view name, Visitor& visitor);

    // Every field, floats by value.
    friend bool operator==(const BaseEmitter&, const BaseEmitter&) = default;
};

struct CuboidEmitter {
    BaseEmitter emitter;
    float half_width = 0.5f;
    float half_height = 0.5f;
    float half_depth = 0.5f;

    void emit(Particle& particle, ParticleSystemRng& rng) const;
    VisitResult visit_members(Visitor& visitor);
    friend bool operator==(const CuboidEmitter&, const CuboidEmitter&) = default;
};

struct SphereEmitter {
    BaseEmitter emitter;
    float radius = 0.5f;

    void emit(Particle& particle, ParticleSystemRng& rng) const;
    VisitResult visit_members(Visitor& visitor);
    friend bool operator==(const SphereEmitter&, const SphereEmitter&) = default;
};

struct CylinderEmitter {
    BaseEmitter emitter;
    float height = 1.0f;
    float radius = 0.5f;

    void emit(Particle& particle, ParticleSystemRng& rng) const;
    VisitResult visit_members(Visitor& visitor);
    friend bool operator==(const CylinderEmitter&, const CylinderEmitter&) = default;
};

namespace kind {
struct Cuboid {
    CuboidEmitter value;
    friend bool operator==(const Cuboid&, const Cuboid&) = default;
};
struct Sphere {
    SphereEmitter value;
    friend bool operator==(const Sphere&, const Sphere&) = default;
};
struct Cylinder {
    CylinderEmitter value;
    friend bool operator==(const Cylinder&, const Cylinder&) = default;
};
}  // namespace kind

// Kind ids of the saved form: Cuboid 1, Sphere 2, Cylinder 3.
struct Emitter : std::variant<kind::Cuboid, kind::Sphere, kind::Cylinder> {
    using variant::variant;
    Emitter(CuboidEmitter e) : variant(kind::Cuboid{std::move(e)}) {}      // NOLINT: one of its forms
    Emitter(SphereEmitter e) : variant(kind::Sphere{std::move(e)}) {}      // NOLINT: one of its forms
    Emitter(CylinderEmitter e) : variant(kind::Cylinder{std::move(e)}) {}  // NOLINT: one of its forms

    // The default emitter of a kind id, or none.
    static std::optional<Emitter> of_kind(std::int32_t kind_id);
    std::int32_t kind_id() const { return static_cast<std::int32_t>(index()) + 1; }

    const BaseEmitter& base() const;
    BaseEmitter& base();

    // The base values, then the position by the shape.
    void emit(Particle& particle, ParticleSystemRng& rng) const;
    // The item's own fields (region "Emitter" and the sizes); the kind is
    // the list's business.
    VisitResult visit_members(Visitor& visitor);

    friend bool operator==(const Emitter& a, const Emitter& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

KELVANE_REFLECT(
    BaseEmitter, "kelvane_impl::scene::particle_system::emitter::base::BaseEmitter", "kelvane-impl",
    type_doc(" See module docs."), KELVANE_FIELD(position, doc(" Offset from center of particle system.")),
    KELVANE_FIELD(
        particle_spawn_rate,
        doc(" Particle spawn rate in unit-per-second. If < 0, spawns `max_particles`, spawns nothing "
            "if `max_particles` < 0")),
    KELVANE_FIELD(max_particles, doc(" Maximum amount of particles emitter can emit. Unlimited if < 0")),
    KELVANE_FIELD(lifetime, doc(" Range of initial lifetime of a particle")),
    KELVANE_FIELD(size, doc(" Range of initial size of a particle")),
    KELVANE_FIELD(size_modifier, doc(" Range of initial size modifier of a particle")),
    KELVANE_FIELD(x_velocity, doc(" Range of initial X-component of velocity for a particle")),
    KELVANE_FIELD(y_velocity, doc(" Range of initial Y-component of velocity for a particle")),
    KELVANE_FIELD(z_velocity, doc(" Range of initial Z-component of velocity for a particle")),
    KELVANE_FIELD(rotation_speed, doc(" Range of initial rotation speed for a particle")),
    KELVANE_FIELD(rotation, doc(" Range of initial rotation for a particle")),
    KELVANE_FIELD(resurrect_particles))

KELVANE_REFLECT(CuboidEmitter, "kelvane_impl::scene::particle_system::emitter::cuboid::CuboidEmitter",
                "kelvane-impl", type_doc(" See module docs."), KELVANE_FIELD(emitter),
                KELVANE_FIELD(half_width, min(0.0), step(0.1)),
                KELVANE_FIELD(half_height, min(0.0), step(0.1)),
                KELVANE_FIELD(half_depth, min(0.0), step(0.1)))

KELVANE_REFLECT(SphereEmitter, "kelvane_impl::scene::particle_system::emitter::sphere::SphereEmitter",
                "kelvane-impl", type_doc(" See module docs."), KELVANE_FIELD(emitter),
                KELVANE_FIELD(radius, min(0.0), step(0.1)))

KELVANE_REFLECT(CylinderEmitter, "kelvane_impl::scene::particle_system::emitter::cylinder::CylinderEmitter",
                "kelvane-impl", type_doc(" See module docs."), KELVANE_FIELD(emitter),
                KELVANE_FIELD(height, min(0.0), step(0.1)), KELVANE_FIELD(radius, min(0.0), step(0.1)))

KELVANE_REFLECT_ENUM(Emitter, "kelvane_impl::scene::particle_system::emitter::Emitter", "kelvane-impl",
                     type_doc(" See module docs."),
                     KELVANE_CASE(Cuboid, kind::Cuboid, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Sphere, kind::Sphere, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Cylinder, kind::Cylinder, KELVANE_FIELD_AS(value, "0")))

// The emitter list of a system in its saved form (header comment).
VisitResult visit_emitters(std::vector<Emitter>& emitters, std::string_view name, Visitor& visitor);

class BaseEmitterBuilder {
public:
    BaseEmitterBuilder&& with_position(glm::vec3 value) &&;
    BaseEmitterBuilder&& with_spawn_rate(std::uint32_t value) &&;
    BaseEmitterBuilder&& with_max_particles(std::uint32_t value) &&;
    BaseEmitterBuilder&& with_lifetime_range(Range<float> value) &&;
    BaseEmitterBuilder&& with_size_range(Range<float> value) &&;
    BaseEmitterBuilder&& with_size_modifier_range(Range<float> value) &&;
    BaseEmitterBuilder&& with_x_velocity_range(Range<float> value) &&;
    BaseEmitterBuilder&& with_y_velocity_range(Range<float> value) &&;
    BaseEmitterBuilder&& with_z_velocity_range(Range<float> value) &&;
    BaseEmitterBuilder&& with_rotation_speed_range(Range<float> value) &&;
    BaseEmitterBuilder&& with_rotation_range(Range<float> value) &&;
    BaseEmitterBuilder&& resurrect_particles(bool value) &&;
    BaseEmitter build() && { return std::move(emitter_); }

private:
    BaseEmitter emitter_;
};

class CuboidEmitterBuilder {
public:
    explicit CuboidEmitterBuilder(BaseEmitterBuilder base) : shape_{std::move(base).build()} {}
    CuboidEmitterBuilder&& with_half_width(float value) && {
        shape_.half_width = value;
        return std::move(*this);
    }
    CuboidEmitterBuilder&& with_half_height(float value) && {
        shape_.half_height = value;
        return std::move(*this);
    }
    CuboidEmitterBuilder&& with_half_depth(float value) && {
        shape_.half_depth = value;
        return std::move(*this);
    }
    Emitter build() && { return Emitter(std::move(shape_)); }

private:
    CuboidEmitter shape_;
};

class SphereEmitterBuilder {
public:
    explicit SphereEmitterBuilder(BaseEmitterBuilder base) : shape_{std::move(base).build()} {}
    SphereEmitterBuilder&& with_radius(float value) && {
        shape_.radius = value;
        return std::move(*this);
    }
    Emitter build() && { return Emitter(std::move(shape_)); }

private:
    SphereEmitter shape_;
};

class CylinderEmitterBuilder {
public:
    explicit CylinderEmitterBuilder(BaseEmitterBuilder base) : shape_{std::move(base).build()} {}
    CylinderEmitterBuilder&& with_height(float value) && {
        shape_.height = value;
        return std::move(*this);
    }
    CylinderEmitterBuilder&& with_radius(float value) && {
        shape_.radius = value;
        return std::move(*this);
    }
    Emitter build() && { return Emitter(std::move(shape_)); }

private:
    CylinderEmitter shape_;
};

}  // namespace kelvane_impl::scene::particle_system::emitter

namespace kelvane_core::visitor {

// The list form of the header comment, for the inheritable emitter list.
template <>
struct Visit<std::vector<kelvane_impl::scene::particle_system::emitter::Emitter>> {
    static VisitResult visit(std::vector<kelvane_impl::scene::particle_system::emitter::Emitter>& value,
                             std::string_view name, Visitor& visitor) {
        return kelvane_impl::scene::particle_system::emitter::visit_emitters(value, name, visitor);
    }
};

}  // namespace kelvane_core::visitor
