// Emitters: how many particles are due (rates, carried fractions, caps with
// and without resurrection), what the shapes place and how many words they
// draw, copies and the saved list form.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <cstdint>
#include <glm/geometric.hpp>
#include <vector>

#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/particle_system/emitter.hpp"

namespace kelvane_impl::scene::particle_system::emitter_tests {

using emitter::BaseEmitter;
using emitter::BaseEmitterBuilder;
using emitter::Emitter;
namespace kv = kelvane_core::visitor;

TEST(EmitterTick, RatesCarryTheFractionToTheNextUpdate) {
    const struct {
        const char* name;
        std::uint32_t rate;
        float dt;
        int updates;
        std::vector<int> spawning_updates;  // 1-based
        std::uint32_t spawned_each;
    } cases[] = {
        {"10 a second at 60 updates a second", 10, 1.0f / 60.0f, 30, {6, 12, 18, 24, 30}, 1},
        {"10 a second over 0.35 s", 10, 0.35f, 1, {1}, 3},
        {"no rate", 0, 0.5f, 4, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BaseEmitter emitter = BaseEmitterBuilder().with_spawn_rate(c.rate).build();
        std::vector<int> spawning;
        for (int i = 1; i <= c.updates; ++i) {
            const std::uint32_t due = emitter.tick(c.dt);
            EXPECT_EQ(due, emitter.particles_to_spawn);
            if (due == 0) continue;
            spawning.push_back(i);
            EXPECT_EQ(due, c.spawned_each);
        }
        EXPECT_EQ(spawning, c.spawning_updates);
        EXPECT_EQ(emitter.spawned_particles, c.spawning_updates.size() * c.spawned_each);
    }
    BaseEmitter slow = BaseEmitterBuilder().with_spawn_rate(10).build();
    slow.tick(0.35f);
    EXPECT_NEAR(slow.time, 0.05f, 1e-6f);
    // A rate of 0 leaves the time as it was, so the emitter starts again when given one.
    slow.particle_spawn_rate = 0;
    slow.tick(1.0f);
    EXPECT_NEAR(slow.time, 0.05f, 1e-6f);
    slow.particle_spawn_rate = 10;
    EXPECT_EQ(slow.tick(0.06f), 1u);
}

// Ticks `updates` times at rate 1024 and 1/8 s (128 due each), and after
// each tick spawns what is due and lets `dying` of the live ones die.
struct CapRun {
    std::uint32_t most_alive = 0;
    std::uint64_t spawned_at_end = 0;
    std::uint32_t due_in_last = 0;
};
CapRun run_at_cap(BaseEmitter& emitter, int updates, std::uint32_t dying) {
    CapRun run;
    for (int i = 0; i < updates; ++i) {
        run.due_in_last = emitter.tick(0.125f);
        emitter.alive_particles += emitter.particles_to_spawn;
        run.most_alive = std::max(run.most_alive, emitter.alive_particles);
        emitter.alive_particles -= std::min(dying, emitter.alive_particles);
    }
    run.spawned_at_end = emitter.spawned_particles;
    return run;
}

TEST(EmitterTick, ACapHoldsLiveParticlesAndWithoutResurrectionEndsTheEmitter) {
    const struct {
        const char* name;
        bool resurrect;
        std::uint32_t dying;
        std::uint32_t most_alive;
        std::uint64_t spawned;
        std::uint32_t due_in_last;
    } cases[] = {
        {"resurrecting, none die", true, 0, 100, 100, 0},
        {"resurrecting, 30 die each update", true, 30, 100, 100 + 9 * 30, 30},
        {"not resurrecting, all die", false, 1000, 100, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BaseEmitter emitter = BaseEmitterBuilder()
                                  .with_spawn_rate(1024)
                                  .with_max_particles(100)
                                  .resurrect_particles(c.resurrect)
                                  .build();
        const CapRun run = run_at_cap(emitter, 10, c.dying);
        EXPECT_EQ(run.most_alive, c.most_alive);
        EXPECT_EQ(run.spawned_at_end, c.spawned);
        EXPECT_EQ(run.due_in_last, c.due_in_last);
    }
}

TEST(EmitterCopy, CopiesEverythingButTheParticlesDue) {
    BaseEmitter emitter = BaseEmitterBuilder().with_spawn_rate(10).with_max_particles(7).build();
    emitter.tick(0.35f);
    emitter.alive_particles = 2;
    ASSERT_EQ(emitter.particles_to_spawn, 3u);
    const BaseEmitter copy = emitter;
    EXPECT_EQ(copy.particles_to_spawn, 0u);
    EXPECT_EQ(copy.time, emitter.time);
    EXPECT_EQ(copy.spawned_particles, emitter.spawned_particles);
    EXPECT_EQ(copy.alive_particles, 2u);
    BaseEmitter same = copy;
    EXPECT_EQ(same, copy);
    same.size.start = std::nanf("");
    EXPECT_NE(same, same) << "floats compare by value";
}

// Words `rng` has taken since it was made from `seed`.
std::size_t words_taken(ParticleSystemRng rng, std::uint64_t seed) {
    ParticleSystemRng fresh(seed);
    const std::uint32_t next = rng.next_word();
    for (std::size_t n = 0; n < 10000; ++n)
        if (fresh.next_word() == next) return n;
    return SIZE_MAX;
}

BaseEmitterBuilder still_base() {
    // Every base range with equal ends: no word drawn for the base values.
    return BaseEmitterBuilder()
        .with_position({1.0f, 2.0f, 3.0f})
        .with_lifetime_range({5.0f, 5.0f})
        .with_size_range({0.5f, 0.5f})
        .with_size_modifier_range({0.0f, 0.0f})
        .with_x_velocity_range({0.0f, 0.0f})
        .with_y_velocity_range({0.0f, 0.0f})
        .with_z_velocity_range({0.0f, 0.0f})
        .with_rotation_speed_range({0.0f, 0.0f})
        .with_rotation_range({0.0f, 0.0f});
}

TEST(EmitterShapes, PlacesAndDrawsAsTheShapeSays) {
    const glm::vec3 p(1.0f, 2.0f, 3.0f);
    const struct {
        const char* name;
        Emitter emitter;
        std::size_t words;  // per particle
        bool (*inside)(glm::vec3 offset);
    } cases[] = {
        {"cuboid (1, 0, 0)",
         emitter::CuboidEmitterBuilder(still_base())
             .with_half_width(1.0f)
             .with_half_height(0.0f)
             .with_half_depth(0.0f)
             .build(),
         1, [](glm::vec3 o) { return o.x >= -1.0f && o.x < 1.0f && o.y == 0.0f && o.z == 0.0f; }},
        {"sphere of radius 0", emitter::SphereEmitterBuilder(still_base()).with_radius(0.0f).build(), 2,
         [](glm::vec3 o) { return o == glm::vec3(0.0f); }},
        {"sphere of radius 2", emitter::SphereEmitterBuilder(still_base()).with_radius(2.0f).build(), 3,
         [](glm::vec3 o) { return glm::length(o) < 2.0f + 1e-5f; }},
        {"cylinder of height 2 and radius 1",
         emitter::CylinderEmitterBuilder(still_base()).with_height(2.0f).with_radius(1.0f).build(), 3,
         [](glm::vec3 o) { return o.z >= 0.0f && o.z < 2.0f && std::hypot(o.x, o.y) <= 1.0f + 1e-6f; }},
        {"cylinder of height -2", emitter::CylinderEmitterBuilder(still_base()).with_height(-2.0f).build(), 3,
         [](glm::vec3 o) { return o.z >= -2.0f && o.z < 0.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystemRng rng(11);
        for (std::size_t i = 0; i < 300; ++i) {
            Particle particle;
            const ParticleSystemRng before = rng;
            c.emitter.emit(particle, rng);
            ASSERT_EQ(words_taken(rng, 11) - words_taken(before, 11), c.words) << i;
            ASSERT_TRUE(c.inside(particle.position - p)) << i;
            EXPECT_EQ(particle.initial_lifetime, 5.0f);
            EXPECT_EQ(particle.size, 0.5f);
            EXPECT_EQ(particle.lifetime, 0.0f);
        }
    }
}

TEST(EmitterShapes, TheBaseValuesAreDrawnInTheirOrder) {
    const Emitter emitter = emitter::CuboidEmitterBuilder(BaseEmitterBuilder()
                                                              .with_lifetime_range({1.0f, 2.0f})
                                                              .with_size_range({3.0f, 4.0f})
                                                              .with_size_modifier_range({5.0f, 6.0f})
                                                              .with_x_velocity_range({7.0f, 8.0f})
                                                              .with_y_velocity_range({9.0f, 10.0f})
                                                              .with_z_velocity_range({11.0f, 12.0f})
                                                              .with_rotation_range({13.0f, 14.0f})
                                                              .with_rotation_speed_range({15.0f, 16.0f}))
                                .with_half_width(0.0f)
                                .with_half_height(0.0f)
                                .with_half_depth(0.0f)
                                .build();
    ParticleSystemRng rng(5);
    ParticleSystemRng words(5);
    Particle particle;
    particle.color = {1, 2, 3, 4};
    emitter.emit(particle, rng);
    const auto next = [&](float lo) { return uniform_of_word(words.next_word()) * 1.0f + lo; };
    EXPECT_EQ(particle.initial_lifetime, next(1.0f));
    EXPECT_EQ(particle.size, next(3.0f));
    EXPECT_EQ(particle.size_modifier, next(5.0f));
    EXPECT_EQ(particle.velocity.x, next(7.0f));
    EXPECT_EQ(particle.velocity.y, next(9.0f));
    EXPECT_EQ(particle.velocity.z, next(11.0f));
    EXPECT_EQ(particle.rotation, next(13.0f));
    EXPECT_EQ(particle.rotation_speed, next(15.0f));
    EXPECT_EQ(particle.color, (kelvane_core::color::Color{255, 255, 255, 255}));
}

std::vector<Emitter> read_back(const kv::Visitor& writer, std::vector<Emitter> into = {}) {
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    EXPECT_TRUE(reader.has_value());
    EXPECT_TRUE(emitter::visit_emitters(into, "Emitters", *reader));
    return into;
}

TEST(EmitterList, OneEmitterKeepsItsKindBesideTheLengthAndMoreKeepTheirsInside) {
    const struct {
        const char* name;
        std::vector<Emitter> emitters;
        bool kind_in_list;
    } cases[] = {
        {"one cylinder",
         {emitter::CylinderEmitterBuilder(BaseEmitterBuilder().with_spawn_rate(3)).with_height(4.0f).build()},
         true},
        {"sphere, cuboid and cylinder",
         {emitter::SphereEmitterBuilder(BaseEmitterBuilder().with_max_particles(9)).with_radius(2.0f).build(),
          emitter::CuboidEmitterBuilder(BaseEmitterBuilder().resurrect_particles(false))
              .with_half_depth(3.0f)
              .build(),
          emitter::CylinderEmitterBuilder(BaseEmitterBuilder()).with_radius(0.25f).build()},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Emitter> written = c.emitters;
        written[0].base().alive_particles = 4;
        written[0].base().spawned_particles = 17;
        kv::Visitor writer;
        ASSERT_TRUE(emitter::visit_emitters(written, "Emitters", writer));
        auto text = writer.save_ascii_to_string();
        ASSERT_TRUE(text.has_value());
        const bool beside_length = text->find("Emitters[Length<u32:" + std::to_string(written.size()) +
                                              ">KindId<i32:") != std::string::npos;
        EXPECT_EQ(beside_length, c.kind_in_list) << *text;
        // Read into a list that held something else.
        const std::vector<Emitter> read = read_back(writer, {Emitter(emitter::SphereEmitter{})});
        ASSERT_EQ(read.size(), written.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].kind_id(), written[i].kind_id()) << i;
            EXPECT_EQ(read[i], written[i]) << i;
        }
    }
}

TEST(EmitterList, RefusedKinds) {
    const struct {
        const char* name;
        std::int32_t kind;
        const char* message;
    } cases[] = {
        {"kind 4", 4, "Invalid emitter id 4"},
        {"kind 0", 0, "Invalid emitter id 0"},
        {"kind -1", -1, "Invalid emitter id -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv::Visitor writer;
        {
            auto region = writer.enter_region("Emitters");
            ASSERT_TRUE(region.has_value());
            std::uint32_t length = 1;
            std::int32_t kind = c.kind;
            ASSERT_TRUE(kv::visit(length, "Length", writer));
            ASSERT_TRUE(kv::visit(kind, "KindId", writer));
            auto item = writer.enter_region("Item0");
            ASSERT_TRUE(item.has_value());
        }
        auto bytes = writer.save_binary_to_memory();
        ASSERT_TRUE(bytes.has_value());
        auto reader = kv::Visitor::load_from_memory(*bytes);
        ASSERT_TRUE(reader.has_value());
        std::vector<Emitter> read;
        const auto result = emitter::visit_emitters(read, "Emitters", *reader);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().to_string().find(c.message), std::string::npos)
            << result.error().to_string();
    }
}

}  // namespace kelvane_impl::scene::particle_system::emitter_tests
