// The scene side of the wheel effects: the particles a frame shows, the
// spark colours and streaks, the mark meshes following their chunks and
// carriers, the shape textures and the effect shaders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/effects/wheel_effects/nodes.hpp"
#include "client/effects/wheel_effects/textures.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace {

namespace we = client::effects::wheel_effects;
namespace ks = kelvane_impl::scene;
using K = game::track::SurfaceKind;

TEST(WheelEffectSync, TheFrameShowsParticlesAsTheyWereAtItsMoment) {
    we::FxWorld world;
    we::Puff young;  // born after the moment shown
    young.age = 0.002f;
    young.life = 2.0f;
    we::Puff shown;
    shown.age = 0.063f;
    shown.life = 10.0f;
    shown.opacity = 1.0f;
    shown.grow_secs = 1.0f;
    shown.radius = 0.2f;
    shown.pos = {1, 1, 1};
    shown.vel = {100, 0, 0};
    we::Puff ending = shown;
    ending.age = 1.003f;
    ending.life = 1.0f;
    world.puffs = {young, shown, ending};
    we::FxView view;
    view.lag = 0.003f;
    std::vector<we::EngineParticle> list(3);  // what the last frame left is replaced
    we::puff_particles(world, view, glm::vec3(0.0f), list);
    ASSERT_EQ(list.size(), 2u);
    // Shown 0.06 s after birth: faded in halfway, placed back by the lag.
    EXPECT_NEAR(list[0].color.a, std::round(0.5f * std::pow(1.0f - 0.06f / 10.0f, 1.5f) * 255.0f), 1.0f);
    EXPECT_NEAR(list[0].position.x, 1.0f - 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(list[0].size, shown.current_radius());
    EXPECT_EQ(list[1].color.a, 0);  // d = life
}

// Lists are refilled in last frame's slots: whatever a slot held must not
// show through in the fields the effects never set.
TEST(WheelEffectSync, RefilledSlotsKeepNothingOfTheLastFrame) {
    we::FxWorld world;
    we::Puff puff;
    puff.age = 0.5f;
    puff.life = 1.0f;
    puff.grow_secs = 1.0f;
    puff.opacity = 1.0f;
    world.puffs.assign(2, puff);
    we::Bit bit;
    bit.age = 0.5f;
    bit.opacity = 1.0f;
    world.bits.assign(2, bit);
    we::Spark spark;
    spark.vel = {1, 0, 0};
    spark.age = 0.1f;
    spark.life = 0.5f;
    world.sparks.assign(1, spark);
    we::EngineParticle stale;
    stale.velocity = {7, 7, 7};
    stale.size_modifier = 1.0f;
    stale.initial_lifetime = 5.0f;
    stale.rotation_speed = 1.0f;
    stale.alive = false;
    stale.emitter_index = 4;
    stale.lifetime = 3.0f;
    stale.sqr_distance_to_camera = 9.0f;
    using Fill = void (*)(const we::FxWorld&, const we::FxView&, glm::vec3, std::vector<we::EngineParticle>&);
    const struct {
        const char* name;
        Fill fill;
        std::size_t shown;
    } cases[] = {
        {"puffs", we::puff_particles, 2}, {"bits", we::bit_particles, 2}, {"sparks", we::spark_particles, 1}};
    const we::EngineParticle fresh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<we::EngineParticle> list(5, stale);
        c.fill(world, we::FxView{}, glm::vec3(0.0f), list);
        ASSERT_EQ(list.size(), c.shown);
        for (const we::EngineParticle& q : list) {
            EXPECT_EQ(q.velocity, fresh.velocity);
            EXPECT_EQ(q.size_modifier, fresh.size_modifier);
            EXPECT_EQ(q.initial_lifetime, fresh.initial_lifetime);
            EXPECT_EQ(q.rotation_speed, fresh.rotation_speed);
            EXPECT_TRUE(q.alive);
            EXPECT_EQ(q.emitter_index, fresh.emitter_index);
            EXPECT_EQ(q.lifetime, fresh.lifetime);
            EXPECT_EQ(q.sqr_distance_to_camera, fresh.sqr_distance_to_camera);
        }
    }
}

// Long lists are worked out in blocks: a particle comes out of a list of
// many exactly as it does alone, in list order, whatever block it falls in
// and however many before it were left out.
TEST(WheelEffectSync, AParticleInALongListIsShownAsItIsAlone) {
    we::FxWorld world;
    we::FxView view;
    view.lag = 0.004f;
    view.position = {1, 2, 3};
    view.rotation = glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, -0.2f));
    for (std::size_t i = 0; i < 53; ++i) {
        const float k = static_cast<float>(i);
        const bool unborn = i % 5 == 1 || (i >= 14 && i <= 18);  // across a block's edge too
        we::Puff p;
        p.age = unborn ? 0.001f : 0.01f + 0.03f * k;
        p.life = 0.5f + 0.05f * k;
        p.radius = 0.1f + 0.01f * k;
        p.grow = 0.3f;
        p.grow_secs = 0.2f + 0.02f * k;
        p.angle = 0.1f * k;
        p.spin = 0.5f;
        p.opacity = 0.8f;
        p.pos = {k, 0.5f, -k};
        p.vel = {1, 2, 3};
        p.color = {static_cast<std::uint8_t>(i), 20, 30};
        world.puffs.push_back(p);
        we::Spark s;
        s.age = unborn ? 0.002f : 0.005f + 0.01f * k;
        s.life = 0.6f;
        s.cooled = i % 2 == 0 ? 0.2f : 0.0f;
        s.pos = {k, 0.3f, 2 - k};
        s.vel = {3, 1, -0.5f * k};
        world.sparks.push_back(s);
    }
    const struct {
        const char* name;
        void (*fill)(const we::FxWorld&, const we::FxView&, glm::vec3, std::vector<we::EngineParticle>&);
        void (*keep_one)(we::FxWorld&, std::size_t);
        std::size_t total;
    } cases[] = {
        {"puffs", we::puff_particles, [](we::FxWorld& w, std::size_t i) { w.puffs = {w.puffs[i]}; }, 53},
        {"sparks", we::spark_particles, [](we::FxWorld& w, std::size_t i) { w.sparks = {w.sparks[i]}; }, 53},
    };
    const glm::vec3 origin{0.5f, -1.0f, 2.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<we::EngineParticle> all;
        c.fill(world, view, origin, all);
        std::vector<we::EngineParticle> alone;
        for (std::size_t i = 0; i < c.total; ++i) {
            we::FxWorld one = world;
            c.keep_one(one, i);
            std::vector<we::EngineParticle> shown;
            c.fill(one, view, origin, shown);
            alone.insert(alone.end(), shown.begin(), shown.end());
        }
        ASSERT_EQ(all.size(), 53u - 15u);  // 15 not yet born
        ASSERT_EQ(all.size(), alone.size());
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], alone[i]) << i;
    }
}

TEST(WheelEffectSync, SparksCoolAlongTheirRamp) {
    struct Case {
        float heat;
        std::array<std::uint8_t, 3> rgb;
    };
    for (const Case c :
         {Case{0.15f, {255, 196, 80}}, Case{0.0f, {255, 238, 175}}, Case{-1.0f, {255, 238, 175}},
          Case{0.275f, {255, 160, 55}}, Case{1.0f, {120, 20, 5}}}) {
        const auto got = we::spark_colour(c.heat);
        for (std::size_t ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], c.rgb[ch], 1) << c.heat;
    }
    EXPECT_EQ(we::spark_colour(0.15f), (std::array<std::uint8_t, 4>{255, 196, 80, 184}));
    EXPECT_EQ(we::spark_colour(1.0f)[3], 0);
    EXPECT_EQ(we::spark_colour(0.0f)[3], 255);
}

TEST(WheelEffectSync, ASparkAtTheEyeIsTheSmallestStreakAndGlowsFollowTheCar) {
    we::FxWorld world;
    we::Spark s;
    s.age = 0.1f;
    s.life = 1.0f;
    s.pos = {3, 2, 1};
    world.sparks.push_back(s);
    world.glows[4] = {1, {0, 0, 5}, 1.0f};
    we::FxView view;
    view.position = {3, 2, 1};
    std::vector<we::EngineParticle> list;
    we::spark_particles(world, view, glm::vec3(0.0f), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[0].size, 0.002f);
    EXPECT_EQ(list[1].rotation, 100.0f);
    EXPECT_EQ(list[1].color.a, static_cast<std::uint8_t>(std::round(0.25f * 255.0f)));
}

class WheelEffectNodes : public ::testing::Test {
protected:
    WheelEffectNodes() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~WheelEffectNodes() override { std::filesystem::current_path(before_); }

    static void lay_quad(we::Marks& marks, std::size_t wheel, std::uint64_t kind, std::uint64_t index) {
        we::MarkPoint p;
        p.half_width = 0.1f;
        p.opacity = 0.5f;
        marks.lay(wheel, K::Asphalt, 1, kind, index, p);
        p.position.z = 1.0f;
        marks.lay(wheel, K::Asphalt, 1, kind, index, p);
    }

    std::size_t visible_meshes(const we::WheelEffects& fx) {
        std::size_t n = 0;
        for (const we::ChunkNode& c : fx.mark_nodes)
            if (scene.graph.try_get_mut(c.node)->base().visibility()) ++n;
        return n;
    }

    std::filesystem::path before_;
    ks::Scene scene;
};

// The particle materials are told the frame's pixel angle and the spark and
// trail knobs; a frame that changes one of them reaches all three.
TEST_F(WheelEffectNodes, ParticleMaterialsFollowTheFrameAndTheKnobs) {
    we::WheelEffects fx = we::WheelEffects::new_in(scene, {}, 0);
    const auto property = [](const we::MaterialResource& m, std::string_view name) {
        return *m.data_ref()->binding_ref("properties")->as_property_group()->property_ref(name);
    };
    we::FxView view;
    view.fov = 1.0f;
    view.height = 500.0f;
    fx.world.tune.spark_glow = 0.25f;
    fx.sync(scene, view, {});
    fx.sync(scene, view, {});  // nothing changed
    for (const we::MaterialResource* m : {&fx.puff_material, &fx.bit_material, &fx.spark_material}) {
        EXPECT_EQ(property(*m, "pixelAngle"), kelvane_material::MaterialProperty(1.0f / 500.0f));
        EXPECT_EQ(property(*m, "glow"), kelvane_material::MaterialProperty(0.25f));
    }
    view.height = 250.0f;
    fx.world.tune.spark_glow = 0.75f;
    fx.sync(scene, view, {});
    for (const we::MaterialResource* m : {&fx.puff_material, &fx.bit_material, &fx.spark_material}) {
        EXPECT_EQ(property(*m, "pixelAngle"), kelvane_material::MaterialProperty(1.0f / 250.0f));
        EXPECT_EQ(property(*m, "glow"), kelvane_material::MaterialProperty(0.75f));
    }
}

TEST_F(WheelEffectNodes, ChunksBecomeMeshesThatFollowTheirCarriers) {
    we::WheelEffects fx = we::WheelEffects::new_in(scene, {}, 0);
    we::Carriers carriers;
    carriers.movers.push_back({true, glm::quat(1, 0, 0, 0), {0, 0, 0}});
    lay_quad(fx.world.marks, 0, 0, 0);
    lay_quad(fx.world.marks, 1, 1, 0);
    we::FxView view;
    fx.sync(scene, view, carriers);
    ASSERT_EQ(fx.mark_nodes.size(), 2u);
    EXPECT_EQ(fx.uploads, 2u);
    EXPECT_FALSE(fx.world.marks.chunks[0].dirty);
    // Nothing changed: nothing is uploaded, and a quaternion of the other
    // sign is the same turn.
    carriers.movers[0].rotation = glm::quat(-1, 0, 0, 0);
    fx.sync(scene, view, carriers);
    EXPECT_EQ(fx.uploads, 2u);
    // The mover is gone: its mesh hides; back again, it is rebuilt where it now stands.
    carriers.movers[0].present = false;
    fx.sync(scene, view, carriers);
    EXPECT_EQ(visible_meshes(fx), 1u);
    carriers.movers[0] = {true, glm::quat(1, 0, 0, 0), {5, 0, 0}};
    fx.sync(scene, view, carriers);
    EXPECT_EQ(visible_meshes(fx), 2u);
    EXPECT_EQ(fx.uploads, 3u);
    auto* mesh = scene.graph.try_get_mut(fx.mark_nodes[1].node)->cast_mut<ks::mesh::Mesh>();
    ASSERT_NE(mesh, nullptr);
    const auto data = mesh->surfaces_mut().front().data->data_ref();
    ASSERT_EQ(data->vertex_buffer.vertex_count(), 4u);
    EXPECT_EQ(data->geometry_buffer.size(), 2u);

    // The particles land in their systems, none are left for the engine to step.
    fx.world.puffs.push_back({});
    fx.world.puffs.back().life = 1.0f;
    fx.world.puffs.back().grow_secs = 1.0f;
    fx.sync(scene, view, carriers);
    auto* puffs = scene.graph.try_get_mut(fx.puff_node)->cast_mut<ks::particle_system::ParticleSystem>();
    ASSERT_NE(puffs, nullptr);
    EXPECT_EQ(puffs->particles.size(), 1u);
    EXPECT_FALSE(*puffs->is_playing);

    // A cleared layer takes its meshes away at the next frame.
    fx.world.marks.clear();
    fx.sync(scene, view, carriers);
    EXPECT_TRUE(fx.mark_nodes.empty());

    fx.remove(scene);
    EXPECT_FALSE(scene.graph.is_valid_handle(fx.pivot));
    EXPECT_FALSE(scene.graph.is_valid_handle(fx.puff_node));
    fx.remove(scene);  // a second time does nothing
}

TEST(WheelEffectTextures, TheShapesAreRoundAndSeamless) {
    const auto puff = we::puff_image();
    const auto chip = we::chip_image();
    ASSERT_EQ(puff.size(), 128u * 128u * 4u);
    ASSERT_EQ(chip.size(), 64u * 64u * 4u);
    const auto at = [](const std::vector<std::uint8_t>& image, int side, int x, int y) {
        return image[static_cast<std::size_t>(y * side + x) * 4];
    };
    EXPECT_EQ(at(chip, 64, 32, 32), 255);
    EXPECT_GE(at(puff, 128, 64, 64), 204);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{127, 0}, std::pair{0, 127}, std::pair{127, 127}})
        EXPECT_EQ(at(puff, 128, x, y), 0);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        EXPECT_EQ(at(chip, 64, x, y), 0);
    for (const float v : {0.1f, 0.5f, 0.77f})
        EXPECT_NEAR(we::periodic_noise(11, 4, 1.0f - 1e-5f, v), we::periodic_noise(11, 4, 0.0f, v), 1e-3f);
    const auto& [first, second] = we::shape_textures();
    EXPECT_GE(first.data_ref()->mip_count(), 2u);
    EXPECT_GE(second.data_ref()->mip_count(), 2u);
    // Built once: every caller gets the same pair.
    EXPECT_EQ(&we::shape_textures(), &we::shape_textures());
}

TEST(WheelEffectShadersDeathTest, AShaderThatDoesNotParseStopsTheProgramNamingIt) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "wheel_effects_broken.ron";
    std::ofstream(file) << "( name: \"Broken\", passes: [ oops";
    EXPECT_DEATH(we::load_shader(file.string()), "shader .*wheel_effects_broken.ron failed to parse: ");
    std::filesystem::remove(file);
}

}  // namespace
