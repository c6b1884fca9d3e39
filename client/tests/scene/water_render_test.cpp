// The track's water: looks given by the nearest water node, one material
// per look on one shader, meshes that fill their volumes with their log
// lines, and the rings that cars raise, across the clock's wrap.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "client/scene/map_render.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "client/scene/water_render.hpp"
#include "common/log.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::scene::water_test {
namespace {

namespace ks = kelvane_impl::scene;
using game::scenery::WaterNode;
using game::scenery::WaterVolumeLook;
using game::sim::Fixed;

class WaterLog {
public:
    WaterLog() { common::log::set_test_sink(&WaterLog::keep, this); }
    ~WaterLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    std::size_t count() const { return lines_.size(); }
    std::string all() const {
        std::string out;
        for (const auto& line : lines_) out += line + "\n";
        return out;
    }

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<WaterLog*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

// The shader is read from data/shaders/ under the working folder.
class WaterInSourceTree : public ::testing::Test {
protected:
    WaterInSourceTree() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~WaterInSourceTree() override { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

// A level volume as the simulation reads a marker box standing upright:
// its own x (`axis`, the first in the box's order) kept second, its z first.
game::sim::WaterVolume volume(std::array<double, 3> centre, std::array<double, 3> half, bool round = false,
                              std::array<double, 2> axis = {1.0, 0.0}) {
    game::sim::WaterVolume v;
    v.center = {Fixed::from_f64(centre[0]), Fixed::from_f64(centre[1]), Fixed::from_f64(centre[2])};
    v.axis_b = {Fixed::from_f64(axis[0]), Fixed{}, Fixed::from_f64(axis[1])};
    v.axis_a = {Fixed::from_f64(-axis[1]), Fixed{}, Fixed::from_f64(axis[0])};
    v.half_b = Fixed::from_f64(half[0]);
    v.half_height = Fixed::from_f64(half[1]);
    v.half_a = Fixed::from_f64(half[2]);
    v.round = round;
    return v;
}

const kelvane_material::MaterialProperty* property(const kelvane_material::MaterialResource& resource,
                                                   std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr || binding->as_property_group() == nullptr) return nullptr;
    return binding->as_property_group()->property_ref(name);
}

template <class Kind>
auto value_of(const kelvane_material::MaterialResource& resource, std::string_view name)
    -> std::optional<decltype(Kind{}.value)> {
    const auto* p = property(resource, name);
    if (p == nullptr) return std::nullopt;
    const auto* v = std::get_if<Kind>(p);
    if (v == nullptr) return std::nullopt;
    return v->value;
}

TEST(WaterLooks, TheNearestNodeWithinFiveCentimetresGivesTheLook) {
    const auto pool = WaterVolumeLook::Pool;
    const auto natural = WaterVolumeLook::Natural;
    struct Case {
        const char* what;
        std::vector<WaterNode> nodes;
        WaterVolumeLook look;
        bool logged;
    };
    const std::vector<Case> cases{
        {"no nodes", {}, natural, true},
        {"0.05 m off", {{0, {0.05f, 1.0f, 0.0f}, pool}}, pool, false},
        {"0.0501 m off", {{0, {0.0501f, 1.0f, 0.0f}, pool}}, natural, true},
        {"equally near: the first",
         {{0, {0.0f, 1.03125f, 0.0f}, pool}, {1, {0.0f, 0.96875f, 0.0f}, natural}},
         pool,
         false},
        {"the nearer of two",
         {{0, {0.0f, 1.046875f, 0.0f}, natural}, {1, {0.0f, 1.015625f, 0.0f}, pool}},
         pool,
         false},
    };
    const std::vector<game::sim::WaterVolume> volumes{volume({0.0, 1.0, 0.0}, {2.0, 0.5, 2.0})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaterLog log;
        const auto looks = scene::water_render::looks_of(volumes, c.nodes, "pond");
        ASSERT_EQ(looks.size(), 1u);
        EXPECT_EQ(looks[0], c.look);
        EXPECT_EQ(
            log.has("pond: the track's water 1 at [0, 1, 0] has no `water_volume` node there in the track "
                    "file, so it is drawn natural"),
            c.logged)
            << log.all();
    }
}

TEST(WaterLooks, TheLightIsLinearSunTimesItsIntensityAndLinearAmbient) {
    const auto light =
        scene::water_render::light_of({0.0f, -1.0f, 0.0f}, {255, 255, 255, 255}, 2.7f, {255, 0, 128, 255});
    EXPECT_EQ(light.sun_direction, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(light.sun_color.x, 2.7f);
    EXPECT_FLOAT_EQ(light.ambient.x, 1.0f);
    EXPECT_FLOAT_EQ(light.ambient.y, 0.0f);
    EXPECT_NEAR(light.ambient.z, std::pow(128.0f / 255.0f, 2.2f), 1e-6f);
}

TEST_F(WaterInSourceTree, EachLookUsedGetsOneMaterialNaturalFirstOnOneShader) {
    namespace mp = kelvane_material::material_property;
    const auto shader = scene::water_render::load_shader();
    scene::water_render::Light light;
    light.ambient = {0.1f, 0.2f, 0.3f};
    const FogProperties fog;

    const std::vector<WaterVolumeLook> naturals{WaterVolumeLook::Natural, WaterVolumeLook::Natural};
    EXPECT_EQ(scene::water_render::materials(naturals, shader, light, fog).size(), 1u);
    EXPECT_TRUE(scene::water_render::materials({}, shader, light, fog).empty());

    const std::vector<WaterVolumeLook> both{WaterVolumeLook::Pool, WaterVolumeLook::Natural};
    const auto made = scene::water_render::materials(both, shader, light, fog);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].first, WaterVolumeLook::Natural);
    EXPECT_EQ(made[1].first, WaterVolumeLook::Pool);
    EXPECT_NE(made[0].second, made[1].second);
    EXPECT_EQ(made[0].second.data_ref()->shader, made[1].second.data_ref()->shader);
    for (const auto& [look, material] : made) {
        EXPECT_EQ(value_of<mp::Vector3>(material, "ambientColor"), glm::vec3(0.3f, 0.6f, 0.90000004f));
        EXPECT_EQ(value_of<mp::Float>(material, "captureDistanceScale"), 16.0f);
        EXPECT_TRUE(value_of<mp::Float>(material, "fogDensity"));
    }
    EXPECT_EQ(value_of<mp::Float>(made[1].second, "extinction"), 0.45f);
    EXPECT_EQ(value_of<mp::Vector4>(made[1].second, "caustic"), glm::vec4(0.12f, 0.6f, 3.0f, 0.07f));
    EXPECT_FALSE(value_of<mp::Float>(made[0].second, "extinction"));
    const auto* caustic = made[1].second.data_ref()->binding_ref("causticTexture");
    ASSERT_NE(caustic, nullptr);
    EXPECT_EQ(*caustic, kelvane_material::MaterialResourceBinding(scene::detail_textures::caustics()));
    EXPECT_EQ(made[0].second.data_ref()->binding_ref("causticTexture"), nullptr);

    // A second load shares nothing with the first.
    const auto again = scene::water_render::materials(both, scene::water_render::load_shader(), light, fog);
    EXPECT_NE(again[0].second, made[0].second);
}

TEST(WaterMeshes, AVolumesShapeIsScaledAndTurnedToFillIt) {
    const auto round = scene::water_render::placement_of(volume({1.0, 2.0, 3.0}, {2.0, 1.0, 3.0}, true));
    EXPECT_EQ(round.scale, glm::vec3(4.0f, 2.0f, 6.0f));
    EXPECT_EQ(round.position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(round.rotation.w, 1.0f);

    // First axis (0, 0, -1): turned +90 degrees about the vertical, which
    // takes +x onto it.
    const auto turned = scene::water_render::placement_of(volume({0, 0, 0}, {1, 1, 1}, false, {0.0, -1.0}));
    const glm::vec3 x = turned.rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(x.z, -1.0f, 1e-6f);
    EXPECT_NEAR(glm::degrees(glm::angle(turned.rotation)), 90.0f, 1e-4f);

    EXPECT_EQ(
        scene::water_render::describe(0, WaterVolumeLook::Natural, volume({0.0, 0.0, 0.0}, {8.0, 0.3, 6.0})),
        "water 1: natural box at [0, 0, 0], 16.0 x 12.0 m, 0.6 m deep, surface at 0.30 m");
    EXPECT_EQ(scene::water_render::describe(1, WaterVolumeLook::Pool,
                                            volume({1.0, 2.0, 3.0}, {2.0, 1.0, 3.0}, true)),
              "water 2: pool round at [1, 2, 3], 4.0 x 6.0 m, 2.0 m deep, surface at 3.00 m");
}

TEST_F(WaterInSourceTree, ATrackWithoutVolumesBuildsNoWaterAndReadsNothing) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    const game::track::Track track;
    // Not even a map file: with no volumes nothing of it is read.
    const std::vector<std::uint8_t> junk{1, 2, 3};
    auto water = scene::water_render::build(track, junk, "dry", {}, FogProperties{}, graph, graph.root());
    ASSERT_TRUE(water) << water.error().message;
    EXPECT_FALSE(*water);
}

TEST_F(WaterInSourceTree, EachVolumeGetsAMeshOfItsShapeAndLook) {
    game::tests::GlbBuilder glb;
    game::tests::NodeDesc pool;
    pool.name = "Water_volume_round";
    pool.mesh = glb.add_box_mesh({2.0f, 1.0f, 3.0f}, std::nullopt);
    pool.translation = {{5.0f, 1.0f, 0.0f}};
    pool.extras = R"({"water_look":"pool"})";
    glb.add_node(pool);
    const auto bytes = glb.build();

    game::track::Track track;
    track.collision.water = {volume({0.0, 0.0, 0.0}, {8.0, 0.3, 6.0}),
                             volume({5.0, 1.0, 0.0}, {2.0, 1.0, 3.0}, true)};
    ks::graph::Graph graph = ks::graph::Graph::create();
    WaterLog log;
    auto water = scene::water_render::build(track, bytes, "ponds", {}, FogProperties{}, graph, graph.root());
    ASSERT_TRUE(water) << water.error().message;
    ASSERT_TRUE(*water);
    ASSERT_EQ((*water)->materials.size(), 2u);
    EXPECT_TRUE(log.has("water 1: natural box at [0, 0, 0], 16.0 x 12.0 m, 0.6 m deep, surface at 0.30 m"))
        << log.all();
    EXPECT_TRUE(log.has("water 2: pool round at [5, 1, 0], 4.0 x 6.0 m, 2.0 m deep, surface at 2.00 m"))
        << log.all();
    EXPECT_TRUE(
        log.has("ponds: the track's water 1 at [0, 0, 0] has no `water_volume` node there in the track "
                "file, so it is drawn natural"))
        << log.all();

    std::vector<const ks::mesh::Mesh*> meshes;
    for (const auto child : graph[graph.root()].base().children)
        if (const auto* mesh = graph[child].cast<ks::mesh::Mesh>()) meshes.push_back(mesh);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->base.name().text(), "water_1");
    EXPECT_EQ(meshes[1]->base.name().text(), "water_2");
    EXPECT_FALSE(*meshes[0]->base.cast_shadows);
    EXPECT_EQ(meshes[0]->render_path(), ks::mesh::RenderPath::Forward);
    EXPECT_EQ(*meshes[1]->base.local_transform().local_scale(), glm::vec3(4.0f, 2.0f, 6.0f));
    EXPECT_EQ(*meshes[0]->surfaces().front().material, (*water)->materials[0].second);
    EXPECT_EQ(*meshes[1]->surfaces().front().material, (*water)->materials[1].second);
    // The box and the cylinder: 24 and more corners.
    EXPECT_NE(meshes[0]->surfaces().front().data->data_ref()->vertex_buffer.vertex_count(),
              meshes[1]->surfaces().front().data->data_ref()->vertex_buffer.vertex_count());
    EXPECT_TRUE(std::isinf((*water)->last_hull_ring));
    EXPECT_FALSE((*water)->bound_probes);
}

TEST(WaterRings, ThirtyTwoAtMostTheOldestDroppedAndTheAgedOutGone) {
    WaterNodes water;
    for (int i = 0; i < 33; ++i) water.ring(static_cast<float>(i), 0.0f, 100.0f + 0.01f * i, 1.0f);
    const auto rings = water.rings.list();
    ASSERT_EQ(rings.size(), 32u);
    EXPECT_EQ(rings.front().x, 1.0f);  // the first ring made went
    EXPECT_EQ(rings.back().x, 32.0f);

    // 2.5 s after the earliest remaining one, every ring older than that goes.
    water.ring(99.0f, 0.0f, 100.01f + 2.5f, 0.5f);
    ASSERT_FALSE(water.rings.list().empty());
    EXPECT_GT(water.rings.list().front().x, 1.0f);
    EXPECT_EQ(water.rings.list().back(), glm::vec4(99.0f, 0.0f, std::fmod(102.51f, 3600.0f), 0.5f));
}

TEST(WaterRings, RingsAgeAcrossTheClocksWrap) {
    EXPECT_NEAR(ring_age(3601.0f, 3599.5f), 1.5f, 1e-3f);
    EXPECT_NEAR(ring_age(7300.0f, 100.0f), 0.0f, 1e-3f);
    EXPECT_GE(ring_age(3599.0f, 3599.5f), 0.0f);

    WaterNodes water;
    water.ring(1.0f, 0.0f, 3599.0f, 1.0f);
    water.ring(2.0f, 0.0f, 3601.0f, 1.0f);  // 2 s later, past the wrap: both stay
    ASSERT_EQ(water.rings.list().size(), 2u);
    EXPECT_NEAR(water.rings.list()[1].z, 1.0f, 1e-3f);
    water.ring(3.0f, 0.0f, 3602.0f, 1.0f);  // 3 s after the first: it goes
    ASSERT_EQ(water.rings.list().size(), 2u);
    EXPECT_EQ(water.rings.list()[0].x, 2.0f);
}

}  // namespace
}  // namespace client::scene::water_test
