// The particle system node: spawning, ageing and dying through its update,
// what it pushes for an observer (order, fade, passes, spaces), its saved
// form (golden text, several emitters, refusals, mended free lists, the
// seed), reflection, and a steady system that allocates nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/tests/support/loading_manager.hpp"
#include "kelvane-impl/tests/support/recording_storage.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::particle_system::system_tests {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;
using emitter::BaseEmitterBuilder;
using emitter::Emitter;
using kelvane_core::color::Color;
using kelvane_core::color_gradient::GradientPoint;
using kelvane_core::sstorage::ImmutableString;

// A sphere emitter of radius 0 whose particles all live `lifetime` seconds.
Emitter steady_emitter(std::uint32_t rate, float lifetime, std::optional<std::uint32_t> cap = std::nullopt,
                       bool resurrect = true) {
    BaseEmitterBuilder base = BaseEmitterBuilder()
                                  .with_spawn_rate(rate)
                                  .with_lifetime_range({lifetime, lifetime})
                                  .resurrect_particles(resurrect);
    if (cap) (void)std::move(base).with_max_particles(*cap);
    return emitter::SphereEmitterBuilder(std::move(base)).with_radius(0.0f).build();
}

std::vector<std::uint8_t> saved_bytes(ParticleSystem& system) {
    kv::Visitor writer;
    EXPECT_TRUE(system.visit("Node", writer));
    return writer.save_binary_to_memory().value_or(std::vector<std::uint8_t>{});
}

ParticleSystem system_with(std::vector<Emitter> emitters) {
    return ParticleSystemBuilder(base::BaseBuilder().with_name("Dust"))
        .with_emitters(std::move(emitters))
        .build_particle_system();
}

std::size_t alive_count(const ParticleSystem& system) {
    return static_cast<std::size_t>(
        std::ranges::count_if(system.particles, [](const Particle& p) { return p.alive; }));
}

Particle particle_at(glm::vec3 position, Color color = {255, 255, 255, 255}) {
    Particle particle;
    particle.position = position;
    particle.color = color;
    particle.initial_lifetime = 100.0f;
    return particle;
}

TEST(ParticleSystemUpdate, SpawningAgeingAndDying) {
    // Rate 1024 and 10/1024 s (both exact in binary): ten particles an update.
    constexpr float dt = 10.0f / 1024.0f;
    ParticleSystem system = system_with({steady_emitter(1024, 0.025f)});
    system.step(dt);
    EXPECT_EQ(alive_count(system), 10u);
    EXPECT_EQ(system.emitters->at(0).base().alive_particles, 10u);
    system.step(dt);
    EXPECT_EQ(alive_count(system), 20u);
    // The first ten reach 3 × dt > 0.025 s in the third update and free their
    // slots; the third update's ten are appended before that.
    system.step(dt);
    EXPECT_EQ(system.particles.size(), 30u);
    EXPECT_EQ(alive_count(system), 20u);
    std::vector<std::uint32_t> freed(10);
    std::iota(freed.begin(), freed.end(), 0u);
    EXPECT_EQ(system.free_particles, freed) << "deaths push ascending";
    EXPECT_EQ(system.emitters->at(0).base().alive_particles, 20u);
    for (std::uint32_t slot : freed) EXPECT_EQ(system.particles[slot].lifetime, 0.025f);
    // The next ten take the freed slots, the highest first, and the list
    // keeps its size; the second ten die and free theirs.
    system.step(dt);
    EXPECT_EQ(system.particles.size(), 30u);
    EXPECT_EQ(system.free_particles.size(), 10u);
    EXPECT_EQ(system.free_particles.front(), 10u);
    for (std::uint32_t slot : freed) EXPECT_TRUE(system.particles[slot].alive) << slot;
    EXPECT_EQ(system.particles[9].lifetime, dt);
}

TEST(ParticleSystemUpdate, ALifetimeWithinTheFirstStepDiesUnseenAndFreesItsSlot) {
    ParticleSystem system = system_with({steady_emitter(100, 0.01f)});
    system.step(0.01f);  // one particle, 0.01 s old at once
    ASSERT_EQ(system.particles.size(), 1u);
    EXPECT_FALSE(system.particles[0].alive);
    EXPECT_EQ(system.free_particles, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(system.emitters->at(0).base().alive_particles, 0u);
    testing::RecordingStorage storage;
    graph::Graph graph;
    const ImmutableString pass("Forward");
    const renderer::ObserverInfo observer{};
    auto context = storage.context(graph, observer, pass);
    system.collect_render_data(context);
    EXPECT_TRUE(storage.calls().empty());
}

TEST(ParticleSystemUpdate, TwoDeathsAreReusedHighestFirst) {
    ParticleSystem system = system_with({steady_emitter(0, 5.0f)});
    std::vector<Particle> list(4, particle_at({}));
    list[1].initial_lifetime = 0.5f;
    list[3].initial_lifetime = 0.5f;
    list[3].emitter_index = 0;
    system.replace_particles(std::move(list));
    system.step(0.5f);
    EXPECT_EQ(system.free_particles, (std::vector<std::uint32_t>{1, 3}));
    system.emitters_mut()[0].base().particle_spawn_rate = 1;
    system.step(1.0f);
    EXPECT_TRUE(system.particles[3].alive);
    EXPECT_FALSE(system.particles[1].alive);
    EXPECT_EQ(system.free_particles, (std::vector<std::uint32_t>{1}));
}

TEST(ParticleSystemUpdate, ADeadParticleOfARemovedEmitterChangesNoCounter) {
    ParticleSystem system = system_with({steady_emitter(0, 1.0f), steady_emitter(0, 1.0f)});
    system.emitters_mut()[0].base().alive_particles = 3;
    std::vector<Particle> list(2, particle_at({}));
    list[0].initial_lifetime = 0.1f;
    list[0].emitter_index = 5;  // no such emitter
    list[1].initial_lifetime = 0.1f;
    list[1].emitter_index = 1;  // whose count is already 0
    system.replace_particles(std::move(list));
    system.emitters.set_flags(kelvane_core::variable::VariableFlags::NONE);
    system.step(0.2f);
    EXPECT_FALSE(system.particles[0].alive);
    EXPECT_FALSE(system.particles[1].alive);
    EXPECT_EQ(system.emitters->at(0).base().alive_particles, 3u);
    EXPECT_EQ(system.emitters->at(1).base().alive_particles, 0u) << "never below 0";
    EXPECT_TRUE(system.emitters.is_modified()) << "every death marks the list";
}

TEST(ParticleSystemUpdate, MotionGrowthSpinAndGradient) {
    ParticleSystem system = system_with({});
    system.set_acceleration({0.0f, -10.0f, 0.0f});
    kelvane_core::color_gradient::ColorGradient gradient;
    gradient.add_point({0.0f, {0, 0, 0, 255}});
    gradient.add_point({1.0f, {200, 100, 50, 0}});
    Particle particle = particle_at({0.0f, 0.0f, 0.0f});
    particle.velocity = {1.0f, 0.0f, 0.0f};
    particle.size = 0.05f;
    particle.size_modifier = -1.0f;
    particle.rotation_speed = 2.0f;
    particle.initial_lifetime = 2.0f;
    system.replace_particles({particle});
    // Without points every live particle is opaque white.
    system.particles[0].color = {1, 2, 3, 4};
    system.step(0.1f);
    const Particle& p = system.particles[0];
    EXPECT_EQ(p.color, (Color{255, 255, 255, 255}));
    EXPECT_FLOAT_EQ(p.velocity.y, -10.0f * 0.01f) << "acceleration × dt²";
    EXPECT_FLOAT_EQ(p.position.x, 1.0f) << "the velocity is per update";
    EXPECT_FLOAT_EQ(p.position.y, -0.1f);
    EXPECT_EQ(p.size, 0.0f) << "never below 0";
    EXPECT_FLOAT_EQ(p.rotation, 0.2f);
    system.set_color_over_lifetime(gradient);
    system.step(0.9f);  // 1 s of 2: halfway
    EXPECT_EQ(system.particles[0].color, (Color{100, 50, 25, 128}));
}

TEST(ParticleSystemUpdate, AStoppedSystemIsFrozenYetDrawn) {
    ParticleSystem system = system_with({steady_emitter(1000, 10.0f)});
    system.replace_particles({particle_at({1.0f, 0.0f, 0.0f})});
    system.set_playing(false);
    const std::vector<Particle> before = system.particles;
    system.step(1.0f);
    EXPECT_EQ(system.particles, before);
    EXPECT_EQ(system.emitters->at(0).base().spawned_particles, 0u);
    testing::RecordingStorage storage;
    graph::Graph graph;
    const ImmutableString pass("Forward");
    const renderer::ObserverInfo observer{};
    auto context = storage.context(graph, observer, pass);
    system.collect_render_data(context);
    ASSERT_EQ(storage.triangles().size(), 1u);
    EXPECT_EQ(storage.triangles()[0]->geometry.vertex_buffer.vertex_count(), 4u);
}

TEST(ParticleSystemUpdate, ACappedEmitterWithoutResurrectionStaysSilentAcrossSaveAndLoad) {
    // Ten particles an update living twenty updates: the cap of 100 binds.
    constexpr float dt = 10.0f / 1024.0f;
    const struct {
        const char* name;
        bool resurrect;
        bool spawns_after_loading;
    } cases[] = {{"resurrecting", true, true}, {"not resurrecting", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem system = system_with({steady_emitter(1024, 20.0f * dt, 100, c.resurrect)});
        std::size_t most_alive = 0;
        for (int i = 0; i < 60; ++i) {
            system.step(dt);
            most_alive = std::max(most_alive, alive_count(system));
        }
        EXPECT_EQ(most_alive, 100u);
        if (!c.resurrect) {
            EXPECT_EQ(system.emitters->at(0).base().spawned_particles, 100u);
        }
        auto reader = testing::loading_reader(saved_bytes(system));
        ASSERT_TRUE(reader.has_value());
        ParticleSystem loaded;
        ASSERT_TRUE(loaded.visit("Node", *reader));
        const std::uint64_t spawned = loaded.emitters->at(0).base().spawned_particles;
        EXPECT_EQ(spawned, system.emitters->at(0).base().spawned_particles);
        for (int i = 0; i < 30; ++i) {
            loaded.step(dt);
            ASSERT_LE(alive_count(loaded), 100u);
        }
        EXPECT_EQ(loaded.emitters->at(0).base().spawned_particles > spawned, c.spawns_after_loading);
    }
}

// ---- drawing ----

renderer::ObserverInfo observer_at(glm::vec3 eye) {
    renderer::ObserverInfo observer;
    observer.observer_position = eye;
    observer.view_matrix = glm::lookAt(eye, eye + glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    return observer;
}

std::vector<ParticleVertex> vertices_of(const testing::RecordedTriangles& pushed) {
    const auto& bytes = pushed.geometry.vertex_buffer.raw_data();
    std::vector<ParticleVertex> out(bytes.size() / sizeof(ParticleVertex));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(ParticleVertex));
    return out;
}

class ParticleDrawing : public ::testing::Test {
protected:
    // What the system pushes for an observer at `eye` in `pass`.
    std::vector<const testing::RecordedTriangles*> draw(ParticleSystem& system, glm::vec3 eye,
                                                        const char* pass = "Forward") {
        storage_.clear();
        observer_ = observer_at(eye);
        const ImmutableString pass_name(pass);
        auto context = storage_.context(graph_, observer_, pass_name);
        EXPECT_EQ(system.collect_render_data(context), renderer::RenderControlFlow::Continue);
        return storage_.triangles();
    }

    graph::Graph graph_;
    renderer::ObserverInfo observer_;
    testing::RecordingStorage storage_;
};

TEST_F(ParticleDrawing, FarthestFirstWithTiesInSlotOrder) {
    ParticleSystem system = system_with({});
    // From the origin: squared distances 4, 9, 1, 9.
    system.replace_particles({particle_at({2, 0, 0}, {1, 0, 0, 255}), particle_at({0, 3, 0}, {2, 0, 0, 255}),
                              particle_at({0, 0, 1}, {3, 0, 0, 255}),
                              particle_at({-3, 0, 0}, {4, 0, 0, 255})});
    system.particles.push_back(particle_at({5, 5, 5}));
    system.particles.back().alive = false;
    const auto pushed = draw(system, {0, 0, 0});
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->render_path, renderer::RenderPath::Forward);
    EXPECT_EQ(pushed[0]->material, system.material.get());
    EXPECT_EQ(pushed[0]->sort_key, 9223372036854775807ull) << "the system at the observer's depth";
    const auto vertices = vertices_of(*pushed[0]);
    ASSERT_EQ(vertices.size(), 16u) << "the dead slot is not drawn";
    const std::uint8_t order[] = {2, 4, 1, 3};
    const glm::vec2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(vertices[4 * k + c].color.r, order[k]) << k;
            EXPECT_EQ(vertices[4 * k + c].tex_coord, corners[c]);
            EXPECT_EQ(vertices[4 * k + c].position, vertices[4 * k].position);
        }
    }
    const auto& triangles = pushed[0]->geometry.geometry_buffer.triangles();
    ASSERT_EQ(triangles.size(), 8u);
    EXPECT_EQ(triangles[6].indices, (std::array<std::uint32_t, 3>{12, 13, 14}));
    EXPECT_EQ(triangles[7].indices, (std::array<std::uint32_t, 3>{12, 14, 15}));
    EXPECT_EQ(system.particles[1].sqr_distance_to_camera, 9.0f);
}

TEST(ParticleSort, AgreesWithAStableSortAtEverySize) {
    for (const std::size_t n : {0u, 1u, 5u, 20u, 21u, 64u, 1000u}) {
        SCOPED_TRACE(n);
        std::vector<Particle> particles(n);
        std::vector<std::uint32_t> indices(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Few distinct distances, so that ties are common.
            particles[i].sqr_distance_to_camera = static_cast<float>((i * 7919) % 13);
            indices[i] = static_cast<std::uint32_t>(i);
        }
        std::vector<std::uint32_t> expected = indices;
        std::ranges::stable_sort(expected, [&](std::uint32_t a, std::uint32_t b) {
            return particles[a].sqr_distance_to_camera > particles[b].sqr_distance_to_camera;
        });
        std::vector<std::uint32_t> scratch;
        sort_back_to_front(indices, particles, scratch);
        EXPECT_EQ(indices, expected);
    }
}

TEST_F(ParticleDrawing, FadesOverTheMarginBeyondTheVisibleDistance) {
    const struct {
        const char* name;
        float visible_distance, margin, distance;
        int alpha;  // -1: nothing pushed
    } cases[] = {
        {"within the distance", 30.0f, 1.5f, 29.0f, 200},
        {"halfway into the margin", 30.0f, 2.0f, 31.0f, 100},
        {"just beyond the margin", 30.0f, 2.0f, 32.01f, -1},
        {"no margin, beyond the distance", 30.0f, 0.0f, 30.01f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem system = system_with({});
        system.set_visible_distance(c.visible_distance);
        system.set_fadeout_margin(c.margin);
        system.replace_particles({particle_at({0, 0, 0}, {10, 20, 30, 200})});
        const auto pushed = draw(system, {0, 0, c.distance});
        if (c.alpha < 0) {
            EXPECT_TRUE(pushed.empty());
            continue;
        }
        ASSERT_EQ(pushed.size(), 1u);
        const auto vertices = vertices_of(*pushed[0]);
        EXPECT_EQ(vertices[0].color, glm::u8vec4(10, 20, 30, c.alpha));
    }
}

TEST_F(ParticleDrawing, ShadowPassesDrawOnlyCastingSystems) {
    const struct {
        const char* pass;
        bool cast_shadows;
        bool pushed;
    } cases[] = {
        {"DirectionalShadow", false, false}, {"SpotShadow", false, false}, {"PointShadow", false, false},
        {"DirectionalShadow", true, true},   {"Forward", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pass) + (c.cast_shadows ? " casting" : " not casting"));
        ParticleSystem system = system_with({});
        system.base.cast_shadows = c.cast_shadows;
        system.replace_particles({particle_at({0, 0, 0})});
        EXPECT_EQ(draw(system, {0, 0, 5}, c.pass).size(), c.pushed ? 1u : 0u);
    }
}

TEST_F(ParticleDrawing, WorldParticlesStayBehindAndLocalOnesFollowTheNode) {
    const struct {
        CoordinateSystem space;
        glm::vec3 drawn;
    } cases[] = {{CoordinateSystem::World, {1, 2, 3}}, {CoordinateSystem::Local, {11, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.space));
        // One particle spawned at the emitter's offset (0, 2, 3) while the
        // node stands at x = 1; then the node moves on to x = 11.
        BaseEmitterBuilder base = BaseEmitterBuilder()
                                      .with_spawn_rate(1)
                                      .with_position({0, 2, 3})
                                      .with_lifetime_range({50.0f, 50.0f})
                                      .with_x_velocity_range({0.0f, 0.0f})
                                      .with_y_velocity_range({0.0f, 0.0f})
                                      .with_z_velocity_range({0.0f, 0.0f});
        ParticleSystem system =
            system_with({emitter::SphereEmitterBuilder(std::move(base)).with_radius(0.0f).build()});
        system.set_acceleration({0, 0, 0});
        system.set_coordinate_system(c.space);
        system.base.global_transform = glm::translate(glm::mat4(1.0f), {1, 0, 0});
        system.step(1.0f);
        ASSERT_EQ(alive_count(system), 1u);
        system.base.global_transform = glm::translate(glm::mat4(1.0f), {11, 0, 0});
        const auto pushed = draw(system, {0, 0, 20});
        ASSERT_EQ(pushed.size(), 1u);
        const auto vertices = vertices_of(*pushed[0]);
        EXPECT_EQ(vertices[0].position, c.drawn);
    }
}

TEST_F(ParticleDrawing, NothingAliveOrHiddenPushesNothing) {
    ParticleSystem empty = system_with({});
    EXPECT_TRUE(draw(empty, {0, 0, 5}).empty());
    ParticleSystem dead = system_with({});
    dead.replace_particles({particle_at({})});
    dead.particles[0].alive = false;
    EXPECT_TRUE(draw(dead, {0, 0, 5}).empty());
    ParticleSystem hidden = system_with({});
    hidden.replace_particles({particle_at({})});
    hidden.base.global_visibility = false;
    EXPECT_TRUE(draw(hidden, {0, 0, 5}).empty());
}

// ---- saved form ----

std::string saved_text(ParticleSystem& system) {
    kv::Visitor writer;
    EXPECT_TRUE(system.visit("Node", writer));
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// What of an emitter is saved: a copy has no particles due, and the time
// carried is not kept.
Emitter stored_part(const Emitter& emitter) {
    Emitter copy = emitter;
    copy.base().time = 0.0f;
    return copy;
}

kv::VisitResult load_text(ParticleSystem& into, const std::string& text) {
    auto reader =
        testing::loading_reader(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!reader) return kv::fail(std::move(reader.error()));
    return into.visit("Node", *reader);
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-emitter system whose every saved value is the same from run to run.
ParticleSystem golden_system() {
    kelvane_core::color_gradient::ColorGradient gradient;
    gradient.add_point({0.0f, {255, 200, 120, 255}});
    gradient.add_point({1.0f, {90, 90, 90, 0}});
    ParticleSystem system =
        ParticleSystemBuilder(base::BaseBuilder().with_name("Wheel dust"))
            .with_material(kelvane_material::standard_particle_system().resource)
            .with_emitters({emitter::CylinderEmitterBuilder(
                                BaseEmitterBuilder().with_spawn_rate(40).with_max_particles(60).with_position(
                                    {0, 0.1f, 0}))
                                .with_height(0.2f)
                                .with_radius(0.3f)
                                .build()})
            .with_acceleration({0.0f, -2.0f, 0.0f})
            .with_color_over_lifetime_gradient(gradient)
            .with_visible_distance(45.0f)
            .with_coordinate_system(CoordinateSystem::World)
            .build_particle_system();
    system.base.instance_id =
        base::SceneNodeId{*kelvane_core::uuid::Uuid::parse("0c6b4b0e-4f0a-4c55-9a51-6d1e2a3b4c5d")};
    system.step(0.1f);
    system.particles.push_back(particle_at({}));
    system.particles.back().alive = false;
    system.free_particles.push_back(static_cast<std::uint32_t>(system.particles.size() - 1));
    return system;
}

TEST(ParticleSystemSaved, TheOneEmitterGoldenTextReadsBack) {
    ParticleSystem system = golden_system();
    const std::string text = saved_text(system);
    const std::string golden =
        std::string(VELARKIN_SOURCE_DIR) + "/kelvane-impl/tests/golden/particle_system.txt";
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1")
        std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, file_text(golden));

    ParticleSystem read;
    ASSERT_TRUE(load_text(read, file_text(golden)));
    EXPECT_EQ(read.particles, system.particles);
    EXPECT_EQ(read.free_particles, system.free_particles);
    ASSERT_EQ(read.emitters->size(), 1u);
    EXPECT_EQ(read.emitters->at(0), stored_part(system.emitters->at(0)));
    EXPECT_EQ(*read.coordinate_system, CoordinateSystem::World);
    EXPECT_EQ(*read.color_over_lifetime, *system.color_over_lifetime);
    EXPECT_EQ(saved_text(read), text);
}

TEST(ParticleSystemSaved, TwoEmittersRoundTrip) {
    ParticleSystem system =
        system_with({steady_emitter(7, 2.0f, 30, false),
                     emitter::CuboidEmitterBuilder(BaseEmitterBuilder().with_spawn_rate(9))
                         .with_half_height(2.0f)
                         .build()});
    system.step(1.0f);
    ParticleSystem read;
    auto reader = testing::loading_reader(saved_bytes(system));
    ASSERT_TRUE(read.visit("Node", *reader));
    ASSERT_EQ(read.emitters->size(), 2u);
    EXPECT_EQ(read.emitters->at(0).kind_id(), 2);
    EXPECT_EQ(read.emitters->at(1).kind_id(), 1);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(read.emitters->at(i), stored_part(system.emitters->at(i))) << i;
    EXPECT_EQ(read.particles, system.particles);
}

TEST(ParticleSystemSaved, ALoadedSystemDrawsFromItsSeedAgain) {
    ParticleSystem system = system_with({steady_emitter(10, 5.0f)});
    system.rng = ParticleSystemRng(1234);
    for (int i = 0; i < 10; ++i) system.rng.next_word();
    ParticleSystem read;
    auto reader = testing::loading_reader(saved_bytes(system));
    ASSERT_TRUE(read.visit("Node", *reader));
    EXPECT_EQ(read.rng.rng_seed, 1234u);
    ParticleSystemRng fresh(1234);
    EXPECT_EQ(read.rng.next_word(), fresh.next_word());
    // A copy goes on where its source is.
    ParticleSystem copy = system;
    EXPECT_EQ(copy.rng.next_word(), system.rng.next_word());
}

TEST(ParticleSystemSaved, UnknownKindsAreRefusedAndKeepTheFieldAsItWas) {
    // Both fields are inheritable: the refusal of the value keeps the
    // field as it was and the rest of the node still reads.
    ParticleSystem system = system_with({steady_emitter(10, 5.0f)});
    system.set_coordinate_system(CoordinateSystem::World);
    const std::string text = saved_text(system);
    // The first `from` after `anchor`, replaced.
    const auto replaced = [&](const std::string& anchor, const std::string& from, const std::string& to) {
        std::string changed = text;
        const auto at = changed.find(from, changed.find(anchor));
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) changed.replace(at, from.size(), to);
        return changed;
    };
    {
        ParticleSystem read;
        ASSERT_TRUE(load_text(read, replaced("CoordinateSystem[", "Value[Id<u32:1>]", "Value[Id<u32:2>]")));
        EXPECT_EQ(*read.coordinate_system, CoordinateSystem::Local);
        EXPECT_EQ(read.emitters->size(), 1u);
    }
    {
        ParticleSystem read;
        ASSERT_TRUE(load_text(read, replaced("Emitters[", "KindId<i32:2>", "KindId<i32:4>")));
        EXPECT_TRUE(read.emitters->empty());
        EXPECT_EQ(*read.coordinate_system, CoordinateSystem::World);
    }
    // The value's own refusal.
    kv::Visitor writer;
    {
        auto region = writer.enter_region("CoordinateSystem");
        ASSERT_TRUE(region.has_value());
        std::uint32_t id = 2;
        ASSERT_TRUE(kv::visit(id, "Id", writer));
    }
    auto reader = testing::loading_reader(*writer.save_binary_to_memory());
    CoordinateSystem space = CoordinateSystem::World;
    const auto result = kv::visit(space, "CoordinateSystem", *reader);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().to_string().find("Unknown ID for type `CoordinateSystem`: `2`"),
              std::string::npos);
    EXPECT_EQ(space, CoordinateSystem::World);
}

TEST(ParticleSystemSaved, FreeListsNamingNoDeadSlotAreMended) {
    ParticleSystem system = system_with({steady_emitter(0, 5.0f)});
    system.replace_particles({particle_at({}), particle_at({}), particle_at({})});
    system.particles[1].alive = false;
    system.particles[2].alive = false;
    const std::string text = saved_text(system);
    const std::string empty_list = "FreeParticles[Length<u32:0>]{}";
    ASSERT_NE(text.find(empty_list), std::string::npos);
    const struct {
        const char* name;
        const char* stored;
        std::vector<std::uint32_t> free_list;
        const char* warning;
    } cases[] = {
        {"dead slots", "FreeParticles[Length<u32:2>Item0<u32:2>Item1<u32:1>]{}", {2, 1}, ""},
        {"live, missing and repeated slots",
         "FreeParticles[Length<u32:5>Item0<u32:0>Item1<u32:2>Item2<u32:7>Item3<u32:2>Item4<u32:1>]{}",
         {2, 1},
         "[WARNING]: Particle system Dust: 3 free-list entries name no dead slot; dropped.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stored = text;
        stored.replace(stored.find(empty_list), empty_list.size(), c.stored);
        ParticleSystem read;
        kelvane_core::testing::StdoutCapture capture;
        const auto result = load_text(read, stored);
        const std::string log = capture.take();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read.free_particles, c.free_list);
        EXPECT_EQ(log, c.warning);
        // Spawns land in dead slots only and never past the list.
        read.emitters_mut()[0].base().particle_spawn_rate = 1024;
        read.step(3.0f / 1024.0f);  // three particles: two into the dead slots, one appended
        EXPECT_EQ(read.particles.size(), 4u);
        EXPECT_EQ(std::ranges::count_if(read.particles, [](const Particle& p) { return p.alive; }), 4);
    }
}

// ---- identity, registry, reflection ----

TEST(ParticleSystemNode, IdentityDefaultsAndReflection) {
    const auto recipe = ParticleSystem::constructor();
    const node::Node made = recipe.variants.at(0).constructor();
    EXPECT_EQ(recipe.variants.at(0).name, "Particle System");
    EXPECT_EQ(recipe.group, "");
    const auto* system = made.cast<ParticleSystem>();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(made.base().name().text(), "ParticleSystem");
    ASSERT_EQ(system->emitters->size(), 1u);
    const auto& sphere = std::get<emitter::kind::Sphere>(system->emitters->at(0)).value;
    EXPECT_EQ(sphere.radius, 1.0f);
    EXPECT_EQ(sphere.emitter.max_particles, std::optional<std::uint32_t>(100));
    EXPECT_EQ(sphere.emitter.particle_spawn_rate, 25u);
    EXPECT_EQ(fmt::format("{}", made->id()), "8b210eff-97a4-494f-ba7a-a581d3f4a442");
    EXPECT_EQ(system->acceleration.flags(), kelvane_core::variable::VariableFlags::MODIFIED);
    EXPECT_EQ(system->material->data_ref()->shader,
              kelvane_material::shader::standard_particle_system().resource);

    std::vector<std::string> names;
    const kr::Ref view = made->as_reflect();
    view.fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& f : fields) names.emplace_back(f.name());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"base", "emitters", "material", "acceleration",
                                               "color_over_lifetime", "is_playing", "visible_distance",
                                               "coordinate_system", "fadeout_margin", "rng"}));
    EXPECT_EQ(view.type_name(), "kelvane_impl::scene::particle_system::ParticleSystem");
    EXPECT_NE(made->summary().find("ParticleSystem<particle_system::ParticleSystem>"), std::string::npos);
}

TEST(ParticleSystemNode, ASteadySystemAtItsCapAllocatesNothing) {
    ParticleSystem system = system_with({steady_emitter(2000, 0.2f, 100, true)});
    for (int i = 0; i < 100; ++i) system.step(1.0f / 60.0f);
    ASSERT_EQ(alive_count(system), 100u);
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i < 1000; ++i) system.step(1.0f / 60.0f);
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
    EXPECT_LE(alive_count(system), 100u);
    EXPECT_GT(system.emitters->at(0).base().spawned_particles, 1000u)
        << "particles kept dying and coming back";
}

}  // namespace kelvane_impl::scene::particle_system::system_tests
