#include "kelvane-impl/scene/particle_system/particle_system.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::particle_system {

namespace kv = kelvane_core::visitor;
using mesh::buffer::VertexAttributeDataType;
using mesh::buffer::VertexAttributeDescriptor;
using mesh::buffer::VertexAttributeUsage;
using renderer::RenderControlFlow;

namespace {

constexpr std::array<VertexAttributeDescriptor, 5> particle_layout = {
    VertexAttributeDescriptor{VertexAttributeUsage::Position, VertexAttributeDataType::F32, 3, 0, 0, false},
    VertexAttributeDescriptor{VertexAttributeUsage::TexCoord0, VertexAttributeDataType::F32, 2, 0, 1, false},
    VertexAttributeDescriptor{VertexAttributeUsage::Custom0, VertexAttributeDataType::F32, 1, 0, 2, false},
    VertexAttributeDescriptor{VertexAttributeUsage::Custom1, VertexAttributeDataType::F32, 1, 0, 3, false},
    VertexAttributeDescriptor{VertexAttributeUsage::Color, VertexAttributeDataType::U8, 4, 0, 4, true},
};

constexpr std::array<glm::vec2, 4> corners = {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1),
                                              glm::vec2(0, 1)};

// (x, y, z, 1) under the matrix, divided by w unless w is exactly 0.
glm::vec3 place_point(const glm::mat4& matrix, const glm::vec3& point) {
    const glm::vec4 placed = matrix * glm::vec4(point, 1.0f);
    return placed.w != 0.0f ? glm::vec3(placed) / placed.w : glm::vec3(placed);
}

// `a` goes before `b`: strictly farther. NaN is never farther, nor nearer.
bool farther(const std::vector<Particle>& particles, std::uint32_t a, std::uint32_t b) {
    return particles[a].sqr_distance_to_camera > particles[b].sqr_distance_to_camera;
}

}  // namespace

std::span<const VertexAttributeDescriptor> ParticleVertex::layout() {
    return particle_layout;
}

void sort_back_to_front(std::vector<std::uint32_t>& indices, const std::vector<Particle>& particles,
                        std::vector<std::uint32_t>& scratch) {
    const std::size_t n = indices.size();
    if (n <= 20) {
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint32_t moving = indices[i];
            std::size_t j = i;
            for (; j > 0 && farther(particles, moving, indices[j - 1]); --j) indices[j] = indices[j - 1];
            indices[j] = moving;
        }
        return;
    }
    // Bottom-up merging: each pass takes from the left run unless the right
    // one's head is strictly farther, which keeps equal distances in order.
    // Only ever compares, so a NaN distance cannot lead it astray.
    scratch.resize(n);
    std::vector<std::uint32_t>* from = &indices;
    std::vector<std::uint32_t>* to = &scratch;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t middle = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t a = left, b = middle, out = left;
            while (a < middle && b < right)
                (*to)[out++] = farther(particles, (*from)[b], (*from)[a]) ? (*from)[b++] : (*from)[a++];
            while (a < middle) (*to)[out++] = (*from)[a++];
            while (b < right) (*to)[out++] = (*from)[b++];
        }
        std::swap(from, to);
    }
    if (from != &indices) indices.swap(scratch);
}

MaterialResource ParticleSystem::new_particle_material() {
    return MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(kelvane_material::Material::from_shader(
            kelvane_material::shader::standard_particle_system().resource)));
}

ParticleSystem::ParticleSystem() : material(new_particle_material()) {}

kelvane_core::uuid::Uuid ParticleSystem::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("8b210eff-97a4-494f-ba7a-a581d3f4a442");
    return uuid;
}

node::GraphNodeConstructor ParticleSystem::constructor() {
    return node::GraphNodeConstructor::of<ParticleSystem>("kelvane-impl").with_variant("Particle System", [] {
        std::vector<Emitter> emitters;
        emitters.push_back(
            emitter::SphereEmitterBuilder(
                emitter::BaseEmitterBuilder().with_max_particles(100).with_spawn_rate(25).resurrect_particles(
                    true))
                .with_radius(1.0f)
                .build());
        return ParticleSystemBuilder(base::BaseBuilder().with_name("ParticleSystem"))
            .with_emitters(std::move(emitters))
            .build_node();
    });
}

void ParticleSystem::replace_particles(std::vector<Particle> list) {
    free_particles.clear();
    particles = std::move(list);
}

std::vector<Emitter>& ParticleSystem::emitters_mut() {
    emitters.mark_modified();
    return emitters.get_value_mut_silent();
}

void ParticleSystem::update(graph::NodeUpdateContext& context) {
    step(context.dt);
}

void ParticleSystem::step(float dt) {
    if (!*is_playing) return;
    std::vector<Emitter>& list = emitters.get_value_mut_silent();
    for (Emitter& e : list) e.base().tick(dt);

    const bool world = *coordinate_system == CoordinateSystem::World;
    for (std::size_t e = 0; e < list.size(); ++e) {
        emitter::BaseEmitter& counters = list[e].base();
        for (std::uint32_t k = 0; k < counters.particles_to_spawn; ++k) {
            Particle particle;
            particle.alive = true;
            particle.emitter_index = static_cast<std::uint32_t>(e);
            ++counters.alive_particles;
            list[e].emit(particle, rng);
            if (world) particle.position = place_point(base.global_transform, particle.position);
            if (!free_particles.empty()) {
                particles[free_particles.back()] = particle;
                free_particles.pop_back();
            } else {
                particles.push_back(particle);
            }
        }
    }

    const glm::vec3 a = *acceleration * (dt * dt);
    const ColorGradient& gradient = *color_over_lifetime;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        Particle& p = particles[i];
        if (!p.alive) continue;
        p.lifetime += dt;
        if (p.lifetime >= p.initial_lifetime) {
            free_particles.push_back(static_cast<std::uint32_t>(i));
            emitters.mark_modified();
            if (p.emitter_index < list.size()) {
                std::uint32_t& alive = list[p.emitter_index].base().alive_particles;
                if (alive > 0) --alive;
            }
            p.alive = false;
            p.lifetime = p.initial_lifetime;
            continue;
        }
        p.velocity += a;
        p.position += p.velocity;
        p.size = std::max(0.0f, p.size + p.size_modifier * dt);
        p.rotation += p.rotation_speed * dt;
        p.color = gradient.get_color(p.lifetime / p.initial_lifetime);
    }
}

RenderControlFlow ParticleSystem::collect_render_data(renderer::RenderContext& context) {
    if (!should_be_rendered(context.frustum, context.render_mask)) return RenderControlFlow::Continue;
    const glm::mat4& global = base.global_transform;
    const glm::vec3 p(global[3]);
    const glm::vec3 observer = context.observer_info.observer_position;
    const float d = glm::length(observer - p);
    if (d > *visible_distance + *fadeout_margin) return RenderControlFlow::Continue;
    if (renderer::is_shadow_pass(context.render_pass_name.text()) && !*base.cast_shadows)
        return RenderControlFlow::Continue;
    const float fade = d >= *visible_distance ? 1.0f - (d - *visible_distance) / *fadeout_margin : 1.0f;

    const bool world = *coordinate_system == CoordinateSystem::World;
    sorted_.clear();
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Particle& particle = particles[i];
        if (!particle.alive) continue;
        const glm::vec3 q = world ? particle.position : p + particle.position;
        const glm::vec3 to_observer = observer - q;
        particle.sqr_distance_to_camera = glm::dot(to_observer, to_observer);
        sorted_.push_back(static_cast<std::uint32_t>(i));
    }
    if (sorted_.empty()) return RenderControlFlow::Continue;
    sort_back_to_front(sorted_, particles, merge_scratch_);

    vertices_.clear();
    for (const std::uint32_t index : sorted_) {
        const Particle& particle = particles[index];
        const glm::vec3 centre = world ? particle.position : place_point(global, particle.position);
        // Truncated; a margin of 0 met exactly makes the fade NaN, which gives 0.
        const auto faded = common::saturating_cast<std::uint8_t>(fade * static_cast<float>(particle.color.a));
        const glm::u8vec4 color(particle.color.r, particle.color.g, particle.color.b, faded);
        for (const glm::vec2 corner : corners)
            vertices_.push_back(ParticleVertex{centre, corner, particle.size, particle.rotation, color});
    }
    const std::vector<ParticleVertex>* quads = &vertices_;
    context.storage.push_triangles(
        context.dynamic_surface_cache, ParticleVertex::layout(), *material, renderer::RenderPath::Forward,
        mesh::sort_key(context.observer_info.view_matrix, p), base.self_handle,
        [quads](mesh::buffer::VertexBufferRefMut& out_vertices,
                mesh::buffer::TriangleBufferRefMut& out_triangles) {
            const std::uint32_t first = out_vertices.buffer().vertex_count();
            if (!out_vertices.push_vertices(std::span<const ParticleVertex>(*quads)))
                common::panic("A particle surface holds vertices of another size.");
            auto& triangles = out_triangles.triangles();
            const auto count = static_cast<std::uint32_t>(quads->size() / 4);
            triangles.reserve(triangles.size() + 2 * count);
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t v = first + 4 * k;
                triangles.push_back(kelvane_math::TriangleDefinition{{v, v + 1, v + 2}});
                triangles.push_back(kelvane_math::TriangleDefinition{{v, v + 2, v + 3}});
            }
        });
    return RenderControlFlow::Continue;
}

void ParticleSystem::drop_bad_free_entries() {
    std::size_t dropped = 0;
    std::vector<bool> seen(particles.size(), false);
    std::erase_if(free_particles, [&](std::uint32_t slot) {
        const bool good = slot < particles.size() && !particles[slot].alive && !seen[slot];
        if (good) seen[slot] = true;
        dropped += good ? 0 : 1;
        return !good;
    });
    if (dropped == 0) return;
    kelvane_core::log::Log::writeln(
        kelvane_core::log::MessageKind::Warning,
        fmt::format("Particle system {}: {} free-list entries name no dead slot; dropped.",
                    base.name().text(), dropped));
}

VisitResult ParticleSystem::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(emitters, "Emitters", visitor); !r) return r;
    if (auto r = kv::visit(acceleration, "Acceleration", visitor); !r) return r;
    if (auto r = kv::visit(color_over_lifetime, "ColorGradient", visitor); !r) return r;
    if (auto r = kv::visit(is_playing, "Enabled", visitor); !r) return r;
    if (auto r = kv::visit(particles, "Particles", visitor); !r) return r;
    if (auto r = kv::visit(free_particles, "FreeParticles", visitor); !r) return r;
    if (visitor.is_reading()) drop_bad_free_entries();
    if (auto r = rng.visit("Rng", visitor); !r) return r;
    if (auto r = kv::visit(visible_distance, "VisibleDistance", visitor); !r) return r;
    if (auto r = kv::visit(coordinate_system, "CoordinateSystem", visitor); !r) return r;
    if (auto r = kv::visit(fadeout_margin, "FadeoutMargin", visitor); !r) return r;
    return kv::visit(material, "Material", visitor);
}

ParticleSystemBuilder::ParticleSystemBuilder(base::BaseBuilder base_builder)
    : base_builder_(std::move(base_builder)), material_(ParticleSystem::new_particle_material()) {}

ParticleSystemBuilder&& ParticleSystemBuilder::with_material(MaterialResource value) && {
    material_ = std::move(value);
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_emitters(std::vector<Emitter> value) && {
    emitters_ = std::move(value);
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_acceleration(glm::vec3 value) && {
    acceleration_ = value;
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_color_over_lifetime_gradient(ColorGradient value) && {
    color_over_lifetime_ = std::move(value);
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_playing(bool value) && {
    is_playing_ = value;
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_visible_distance(float value) && {
    visible_distance_ = value;
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_fadeout_margin(float value) && {
    fadeout_margin_ = value;
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_coordinate_system(CoordinateSystem value) && {
    coordinate_system_ = value;
    return std::move(*this);
}
ParticleSystemBuilder&& ParticleSystemBuilder::with_particles(std::vector<Particle> value) && {
    particles_ = std::move(value);
    return std::move(*this);
}

ParticleSystem ParticleSystemBuilder::build_particle_system() && {
    ParticleSystem system;
    system.base = std::move(base_builder_).build_base();
    system.emitters = std::move(emitters_);
    system.material = std::move(material_);
    system.acceleration = acceleration_;
    system.color_over_lifetime = std::move(color_over_lifetime_);
    system.is_playing = is_playing_;
    system.particles = std::move(particles_);
    system.visible_distance = visible_distance_;
    system.coordinate_system = coordinate_system_;
    system.fadeout_margin = fadeout_margin_;
    return system;
}

node::NodeHandle ParticleSystemBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

}  // namespace kelvane_impl::scene::particle_system

namespace kelvane_core::visitor {

VisitResult Visit<kelvane_impl::scene::particle_system::CoordinateSystem>::visit(
    kelvane_impl::scene::particle_system::CoordinateSystem& value, std::string_view name, Visitor& visitor) {
    return kelvane_impl::scene::graph::physics::visit_stored_enum(value, "CoordinateSystem", 2, name,
                                                                  visitor);
}

}  // namespace kelvane_core::visitor

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::particle_system::ParticleSystem>;
