// The frame's dressing of the scene: the lowest sun, the cascades, the sky
// dome, the clouds' drift and clock, the swept ground samples, the probe
// pair and the water's clock, rings and captures.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/life/swarms.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/collision/samples.hpp"
#include "game/tests/support/numbers.hpp"
#include "kelvane-impl/renderer/deferred_light_renderer.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::session::frame {
namespace scene_dressing_test {

namespace ks = kelvane_impl::scene;
namespace km = kelvane_material;

constexpr float to_rad = 0.017453292f;

// The travel of a sun `elevation` degrees up whose light heads along `bearing` degrees.
glm::vec3 sun_at(float elevation, float bearing) {
    const float e = elevation * to_rad, b = bearing * to_rad;
    return {std::cos(e) * std::cos(b), -std::sin(e), std::cos(e) * std::sin(b)};
}

float elevation_of(glm::vec3 d) {
    return std::asin(-glm::normalize(d).y) / to_rad;
}

float bearing_of(glm::vec3 d) {
    return std::atan2(d.z, d.x) / to_rad;
}

template <class Kind>
auto value_of(const km::MaterialResource& resource, std::string_view name)
    -> std::optional<decltype(Kind{}.value)> {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr || binding->as_property_group() == nullptr) return std::nullopt;
    const auto* p = binding->as_property_group()->property_ref(name);
    if (p == nullptr) return std::nullopt;
    const auto* v = std::get_if<Kind>(p);
    if (v == nullptr) return std::nullopt;
    return v->value;
}

const kelvane_texture::texture_resource::TextureResource* bound_texture(const km::MaterialResource& resource,
                                                                        std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref(name);
    if (binding == nullptr || binding->as_texture() == nullptr || !binding->as_texture()->value)
        return nullptr;
    return &*binding->as_texture()->value;
}

// A capture as the probes make it: a cube render target, whose id is nil
// like every other capture's.
kelvane_texture::texture_resource::TextureResource capture() {
    return kelvane_texture::texture_resource::new_cube_render_target(4);
}

TEST(LowestSun, ALowSunRisesToTheKnobKeepingItsBearingAndAHighOneStays) {
    struct Case {
        const char* what;
        float elevation, bearing, least;
        float want_elevation;
    };
    const Case cases[] = {
        {"5 degrees up raised to 10", 5.0f, 40.0f, 10.0f, 10.0f},
        {"30 degrees up left alone", 30.0f, -120.0f, 10.0f, 30.0f},
        {"below the horizon raised to 15", -20.0f, 170.0f, 15.0f, 15.0f},
        {"exactly at the knob left alone", 12.0f, 10.0f, 12.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::vec3 d = raised_sun(sun_at(c.elevation, c.bearing), c.least);
        EXPECT_NEAR(glm::length(d), 1.0f, 1e-5f);
        EXPECT_NEAR(elevation_of(d), c.want_elevation, 1e-3f);
        EXPECT_NEAR(bearing_of(d), c.bearing, 1e-3f);
    }
    // Straight overhead has no bearing to keep and stays.
    EXPECT_EQ(raised_sun({0.0f, -1.0f, 0.0f}, 80.0f), glm::vec3(0.0f, -1.0f, 0.0f));
}

TEST(LowestSun, TheSunNodeIsAimedAgainOnlyWhenTheKnobChanges) {
    ks::Scene scene = ks::Scene::create();
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    scene::SunNode sun;
    sun.node = ks::light::directional::DirectionalLightBuilder(
                   ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                   .build(scene.graph);
    const glm::vec3 low = sun_at(5.0f, 60.0f);
    sun.map_direction = std::array<float, 3>{low.x, low.y, low.z};
    sun.least_sun_degrees = 15.0f;
    const auto rotation = [&] {
        return scene.graph[sun.node].base().local_transform().local_rotation().get();
    };
    // The light's +Y points at the sun, so its travel is −(rotation · +Y).
    const auto travel = [&] { return -(rotation() * glm::vec3(0.0f, 1.0f, 0.0f)); };

    EXPECT_FALSE(aim_lowest_sun(scene.graph, sun, 15.0f));
    EXPECT_EQ(rotation(), identity);

    ASSERT_TRUE(aim_lowest_sun(scene.graph, sun, 10.0f));
    EXPECT_EQ(sun.least_sun_degrees, 10.0f);
    EXPECT_NEAR(elevation_of(travel()), 10.0f, 1e-3f);
    EXPECT_NEAR(bearing_of(travel()), 60.0f, 1e-3f);

    // Turned away by hand: the same knob leaves the node as it is.
    scene.graph[sun.node].base_mut().local_transform_mut().set_local_rotation(identity);
    EXPECT_FALSE(aim_lowest_sun(scene.graph, sun, 10.0f));
    EXPECT_EQ(rotation(), identity);

    ASSERT_TRUE(aim_lowest_sun(scene.graph, sun, 25.0f));
    EXPECT_NEAR(elevation_of(travel()), 25.0f, 1e-3f);

    // A knob that is not a number differs every time and leaves the map's own sun.
    EXPECT_TRUE(aim_lowest_sun(scene.graph, sun, std::nanf("")));
    EXPECT_TRUE(aim_lowest_sun(scene.graph, sun, std::nanf("")));
    EXPECT_NEAR(elevation_of(travel()), 5.0f, 1e-3f);
}

TEST(ShadowCascades, CarViewsKeepThirtyNinetyAndTwoHundredFiftyAndAerialViewsStretch) {
    struct Case {
        float distance, share;
        std::array<float, 3> want;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {30.0f, 90.0f, 250.0f}},
        {500.0f, 0.0f, {30.0f, 90.0f, 250.0f}},
        {500.0f, 1.0f, {400.0f, 525.0f, 800.0f}},
        {100.0f, 0.5f, {55.0f, 97.5f, 205.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distance << " m at share " << c.share);
        const std::array<float, 3> got = cascade_far_planes(c.distance, c.share);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]);
    }
    struct Every {
        float knob;
        std::uint32_t want;
    };
    const Every everies[] = {{2.0f, 2}, {2.5f, 3},  {3.49f, 3},        {0.4f, 1},
                             {0.0f, 1}, {-3.0f, 1}, {std::nanf(""), 1}};
    for (const Every& e : everies) EXPECT_EQ(far_cascade_every(e.knob), e.want) << e.knob;
}

TEST(SkyDomeFollow, TheDomeFollowsTheEyeOnlyWhileAnotherViewTakesTheScreen) {
    scene::SkyDome dome;
    dome.present = true;
    dome.rest_position = {1.0f, -50.0f, 2.0f};
    dome.centre = {10.0f, 0.0f, 20.0f};
    const glm::vec3 eye{110.0f, 300.0f, -80.0f};
    EXPECT_EQ(sky_dome_position(dome, eye, 0.0f), dome.rest_position);
    EXPECT_EQ(sky_dome_position(dome, eye, 0.25f), glm::vec3(101.0f, -50.0f, -98.0f));
    EXPECT_EQ(sky_dome_position(dome, eye, 1.0f), glm::vec3(101.0f, -50.0f, -98.0f));
}

TEST(CloudDrift, NoDriftAtTheStartAndEveryLayerStaysAFraction) {
    for (const std::array<float, 2> heading :
         {std::array<float, 2>{0.707f, 0.707f}, std::array<float, 2>{-0.6f, 0.8f},
          std::array<float, 2>{1.0f, 0.0f}}) {
        const CloudDrift start = cloud_drift(0.0, 0.005f, heading);
        for (const glm::vec2 v : {start.gather, start.shape, start.lump, start.billow})
            EXPECT_EQ(v, glm::vec2(0.0f));
    }
    // Over a million seconds at speeds up to a fast wind, forward and back.
    for (const float speed : {0.005f, 0.3f, 7.0f})
        for (const std::array<float, 2> heading :
             {std::array<float, 2>{0.707f, 0.707f}, std::array<float, 2>{-0.8f, -0.6f}})
            for (double t = 0.0; t <= 1e6; t += 997.3) {
                for (const double at : {t, 1e6}) {
                    const CloudDrift d = cloud_drift(at, speed, heading);
                    for (const glm::vec2 v : {d.gather, d.shape, d.lump, d.billow})
                        for (const float c : {v.x, v.y}) {
                            ASSERT_GE(c, 0.0f) << at;
                            ASSERT_LT(c, 1.0f) << at;
                        }
                }
            }
    // One worked value: 0.005 × 100 × 4.24 = 2.12 m along +x.
    const CloudDrift d = cloud_drift(100.0, 0.005f, {1.0f, 0.0f});
    EXPECT_NEAR(d.shape.x, 2.12 / 9.0, 1e-5);
    EXPECT_NEAR(d.lump.x, 2.12 / 4.2, 1e-5);
    EXPECT_NEAR(d.billow.x, 2.12 / 1.3 - 1.0, 1e-5);
    EXPECT_NEAR(d.gather.x, 0.8 * 2.12 / 70.0, 1e-5);
    EXPECT_NEAR(d.gather.y, 1.0 - 0.6 * 2.12 / 70.0, 1e-5);
    EXPECT_EQ(d.shape.y, 0.0f);
}

TEST(ShaderClock, TheClockWrapsAtAnHour) {
    const std::pair<double, float> cases[] = {
        {0.0, 0.0f},
        {3599.5, 3599.5f},
        {3600.0, 0.0f},
        {7205.0, 5.0f},
        {1e6, 2800.0f},
        {-5.0, 3595.0f},
        // Just short of the hour rounds up to it in single precision: the clock starts over.
        {3600.0 - 1e-5, 0.0f}};
    for (const auto& [t, want] : cases) EXPECT_FLOAT_EQ(shader_clock(t), want) << t;
}

TEST(GroundSamples, EightAFrameSweepTheListAndWrap) {
    using Visits = std::vector<std::uint64_t>;
    struct Case {
        std::uint64_t count;
        std::vector<Visits> frames;
    };
    const Case cases[] = {
        {20,
         {{1, 2, 3, 4, 5, 6, 7, 8},
          {9, 10, 11, 12, 13, 14, 15, 16},
          {17, 18, 19, 0, 1, 2, 3, 4},
          {5, 6, 7, 8, 9, 10, 11, 12}}},
        {3, {{1, 2, 0}, {1, 2, 0}}},
        {1, {{0}, {0}}},
        {0, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " samples");
        std::uint64_t index = 0;
        for (const Visits& want : c.frames) EXPECT_EQ(ground_samples_to_visit(index, c.count), want);
    }
}

TEST(GroundSamples, TheHighestOfThreeRaysAboveTheBaseIsKept) {
    using Hits = std::vector<std::optional<float>>;
    struct Case {
        const char* what;
        Hits hits;
        float base;
        std::optional<float> want;
    };
    const Case cases[] = {
        {"5, 7 and 6 up keep 7", {5.0f, 7.0f, 6.0f}, 0.0f, 7.0f},
        {"the same over a raised base", {12.0f, 14.0f, 13.0f}, 7.0f, 7.0f},
        {"all three miss", {std::nullopt, std::nullopt, std::nullopt}, 0.0f, std::nullopt},
        {"only the middle one hits", {std::nullopt, 4.0f, std::nullopt}, 1.0f, 3.0f},
        {"below the base", {-8.0f, std::nullopt, -9.0f}, 0.0f, -8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(highest_ground(c.hits, c.base), c.want);
    }
}

// Squares of ground 1 m across, each at its own height.
struct GroundPad {
    double x, y, z;
};
game::sim::collision::CollisionWorld ground_of(std::initializer_list<GroundPad> pads) {
    using game::sim::collision::testing::record;
    using game::tests::v;
    std::vector<game::sim::collision::Triangle> triangles;
    for (const GroundPad& p : pads) {
        triangles.push_back(
            record(v(p.x - 0.5, p.y, p.z - 0.5), v(p.x + 0.5, p.y, p.z - 0.5), v(p.x + 0.5, p.y, p.z + 0.5)));
        triangles.push_back(
            record(v(p.x - 0.5, p.y, p.z - 0.5), v(p.x + 0.5, p.y, p.z + 0.5), v(p.x - 0.5, p.y, p.z + 0.5)));
    }
    return game::sim::collision::CollisionWorld::hierarchy(std::move(triangles));
}

// A hologram group of `count` pyramids, its origin 2 m up.
life::Holograms group_of(std::size_t count) {
    life::Holograms group;
    group.origin = {0.0f, 2.0f, 0.0f};
    group.pyramids.resize(count);
    return group;
}

TEST(GroundSamples, ASweptPyramidKeepsTheHighestGroundUnderItAndWhereItIsGoing) {
    // A pyramid at x = 0 heading +x at 10 m/s looks at x = 0, at x = 2 (0.2 s
    // on) and at x = 15 (1.5 s on).
    const auto world = ground_of({{0.0, 7.0, 0.0}, {2.0, 9.0, 0.0}, {15.0, 8.0, 0.0}, {40.0, 30.0, 0.0}});
    struct Case {
        const char* what;
        glm::vec3 position;
        glm::vec3 velocity;
        bool with_world;
        bool want_hit;
        float want_height;
    };
    const Case cases[] = {
        {"5, 7 and 6 m over the origin keep 7", {0, 0, 0}, {10, 0, 0}, true, true, 7.0f},
        {"standing still over the lowest", {0, 0, 0}, {0, 0, 0}, true, true, 5.0f},
        {"ground above the pyramid is found from over it", {40, 15, 0}, {0, 0, 0}, true, true, 28.0f},
        {"nothing under any of the three", {100, 0, 0}, {1, 0, 0}, true, false, 0.0f},
        {"no world casts nothing", {0, 0, 0}, {10, 0, 0}, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        life::Holograms group = group_of(1);
        life::Pyramid& held = group.pyramids[0];
        held.position = c.position;
        held.velocity = c.velocity;
        held.grounded = true;  // an old result that the sweep must replace
        held.ground_height = -1.0f;
        const FollowedCar car{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
        sweep_ground(group, car, c.with_world ? &world : nullptr, 1.5f);
        EXPECT_TRUE(group.car_seen);
        EXPECT_EQ(group.car_position, car.position);
        EXPECT_EQ(group.car_velocity, car.velocity);
        EXPECT_EQ(held.grounded, c.want_hit);
        if (c.want_hit) {
            EXPECT_NEAR(held.ground_height, c.want_height, 1e-4f);
        }
    }
}

TEST(GroundSamples, AGroupOfTwentyHasEightLookedAtAFrameAndNoCarLeavesItWandering) {
    const auto world = ground_of({{0.0, 5.0, 0.0}});
    life::Holograms group = group_of(20);
    group.car_seen = true;  // the car of an earlier frame
    sweep_ground(group, std::nullopt, &world, 1.5f);
    EXPECT_FALSE(group.car_seen);
    for (std::size_t i = 0; i < group.pyramids.size(); ++i) {
        EXPECT_EQ(group.pyramids[i].grounded, i >= 1 && i <= 8) << i;
    }
    sweep_ground(group, std::nullopt, &world, 1.5f);
    sweep_ground(group, std::nullopt, &world, 1.5f);
    EXPECT_EQ(group.probe_cursor, 4u);
    for (const life::Pyramid& p : group.pyramids) EXPECT_TRUE(p.grounded);
}

TEST(GroundSamplesDeathTest, APyramidThatIsNoPointStopsTheProgram) {
    const auto world = ground_of({{0.0, 5.0, 0.0}});
    life::Holograms group = group_of(1);
    group.pyramids[0].position = {std::nanf(""), 0.0f, 0.0f};
    EXPECT_DEATH(sweep_ground(group, std::nullopt, &world, 1.5f), "from_f32 of a non-finite value");
}

// A straight line of probes from (0, 0, 0) to (1000, 0, 0), one capture and
// one probe node each.
std::shared_ptr<scene::env_probes::EnvProbes> probe_line(ks::graph::Graph& graph) {
    auto probes = std::make_shared<scene::env_probes::EnvProbes>();
    const scene::env_probes::Placement placed = scene::env_probes::place(
        {scene::env_probes::Strand{{{0, 0, 0}, {1000, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}, false}});
    probes->strands = placed.strands;
    probes->positions = placed.points;
    for (const glm::vec3 point : placed.points) {
        probes->captures.push_back(capture());
        probes->probes.push_back(
            ks::probe::ReflectionProbeBuilder(
                ks::base::BaseBuilder().with_local_transform(
                    ks::transform::TransformBuilder().with_local_position(point).build()))
                .build(graph));
    }
    return probes;
}

void mark_captured(ks::graph::Graph& graph, const scene::env_probes::EnvProbes& probes,
                   std::size_t how_many) {
    for (std::size_t i = 0; i < how_many; ++i)
        graph[probes.probes[i]].cast<ks::probe::ReflectionProbe>()->updated = true;
}

// The shader files are read from data/shaders/ under the working folder.
class DressedScene : public ::testing::Test {
protected:
    DressedScene() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        nodes.sun.node = ks::light::directional::DirectionalLightBuilder(
                             ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                             .build(scene.graph);
        const glm::vec3 low = sun_at(5.0f, 0.0f);
        nodes.sun.map_direction = std::array<float, 3>{low.x, low.y, low.z};
        nodes.sun.least_sun_degrees = look.least_sun_degrees;
        nodes.sky_dome.present = true;
        nodes.sky_dome.node =
            ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("dome")).build(scene.graph);
        nodes.sky_dome.rest_position = {0.0f, -10.0f, 0.0f};
        nodes.sky = scene::SkyMaterials{scene::map_render::shader_material("sky_dome"),
                                        scene::map_render::shader_material("sky_clouds"),
                                        {},
                                        0.005f,
                                        {1.0f, 0.0f}};
        nodes.probes = probe_line(scene.graph);
        scene::WaterNodes water;
        water.materials.emplace_back(game::scenery::WaterVolumeLook::Natural,
                                     scene::map_render::shader_material("water_volume"));
        nodes.water = std::move(water);
    }
    ~DressedScene() override { std::filesystem::current_path(before_); }

    const km::MaterialResource& water_material() const { return nodes.water->materials.front().second; }

    ks::light::directional::CsmOptions csm() const {
        return scene.graph[nodes.sun.node]
            .cast<ks::light::directional::DirectionalLight>()
            ->csm_options.get();
    }

    ks::Scene scene = ks::Scene::create();
    scene::MapNodes nodes;
    settings::look_tune::LookTune look = settings::look_tune::LookTune::stock();

private:
    std::filesystem::path before_;
};

TEST_F(DressedScene, CascadesAndDomeFollowTheViewAndSkyAndWaterTheClock) {
    nodes.water->ring(3.0f, 4.0f, 10.0f, 1.0f);
    nodes.water->ring(-1.0f, 2.0f, 11.0f, 0.5f);
    SceneFrame frame;
    frame.view.eye = {200.0f, 30.0f, 5.0f};
    frame.look = look;
    dress_scene(scene, nodes, frame);
    dress_clocks(scene, nodes, 3700.0);

    const auto planes =
        std::get<ks::light::directional::frustum_split::Absolute>(csm().split_options).far_planes;
    EXPECT_EQ(planes, (std::array<float, 3>{30.0f, 90.0f, 250.0f}));
    EXPECT_EQ(csm().far_every, 2u);
    EXPECT_EQ(scene.graph[nodes.sky_dome.node].base().local_transform().local_position().get(),
              nodes.sky_dome.rest_position);
    for (const km::MaterialResource* m : {&nodes.sky->dome, &nodes.sky->clouds}) {
        EXPECT_EQ(value_of<km::material_property::Float>(*m, "time"), 100.0f);
        const auto shape = value_of<km::material_property::Vector2>(*m, "driftShape");
        ASSERT_TRUE(shape);
        EXPECT_NEAR(shape->x, std::fmod(0.005 * 3700.0 * 4.24 / 9.0, 1.0), 1e-5);
    }
    EXPECT_EQ(value_of<km::material_property::Float>(water_material(), "time"), 100.0f);
    EXPECT_EQ(value_of<km::material_property::Int>(water_material(), "ringCount"), 2);
    const auto rings = value_of<km::material_property::Vector4Array>(water_material(), "rings");
    ASSERT_TRUE(rings);
    EXPECT_EQ(*rings, (std::vector<glm::vec4>{{3.0f, 4.0f, 10.0f, 1.0f}, {-1.0f, 2.0f, 11.0f, 0.5f}}));

    // An aerial view 500 m out: the cascades stretch, the dome comes along.
    frame.view.view_share = 1.0f;
    frame.view.taken_share = 1.0f;
    frame.view.eye = {300.0f, 400.0f, 0.0f};
    frame.look.shadow_far_every = 3.4f;
    dress_scene(scene, nodes, frame);
    const auto far =
        std::get<ks::light::directional::frustum_split::Absolute>(csm().split_options).far_planes;
    EXPECT_EQ(far, (std::array<float, 3>{400.0f, 525.0f, 800.0f}));
    EXPECT_EQ(csm().far_every, 3u);
    EXPECT_EQ(scene.graph[nodes.sky_dome.node].base().local_transform().local_position().get(),
              glm::vec3(300.0f, -10.0f, 0.0f));
}

TEST_F(DressedScene, TheMirrorFollowsTheEyeButThePairIsHandedOnOnlyOnceEveryProbeHasCaptured) {
    const auto& probes = *nodes.probes;
    SceneFrame frame;
    frame.look = look;
    frame.view.eye = {probes.positions[3].x + 0.01f, 0.0f, 0.0f};
    const auto bound_map = [&] {
        const auto* t = bound_texture(water_material(), "envMap");
        return t ? std::optional(*t) : std::nullopt;
    };
    const auto map_before = bound_map();

    // One probe still to capture: the lighting has the pair, the materials not.
    mark_captured(scene.graph, probes, probes.probes.size() - 1);
    EXPECT_FALSE(dress_scene(scene, nodes, frame));
    ASSERT_TRUE(scene.mirror);
    EXPECT_EQ(scene.mirror->first, probes.captures[3]);
    EXPECT_EQ(scene.mirror->second, probes.captures[4]);
    EXPECT_EQ(scene.mirror->first_centre, probes.positions[3]);
    EXPECT_EQ(scene.mirror->second_centre, probes.positions[4]);
    EXPECT_EQ(bound_map(), map_before);

    mark_captured(scene.graph, probes, probes.probes.size());
    const auto pair = dress_scene(scene, nodes, frame);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first, probes.captures[3]);
    EXPECT_EQ(pair->second, probes.captures[4]);
    EXPECT_EQ(pair->blend, scene.mirror->blend);

    // Further along the line the pair moves on and the blend with it.
    frame.view.eye = {(probes.positions[6].x + probes.positions[7].x) * 0.5f, 0.0f, 0.0f};
    const auto later = dress_scene(scene, nodes, frame);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->first, probes.captures[6]);
    EXPECT_EQ(later->second, probes.captures[7]);
    EXPECT_NEAR(later->blend, 0.5f, 1e-3f);
    EXPECT_EQ(scene.mirror->first_centre, probes.positions[6]);
}

TEST_F(DressedScene, TheLowestSunIsAppliedWhenTheKnobMovesAndTheFogFollowsThePlayersChoice) {
    nodes.map_fog = game::scenery::MapFog{{0.5f, 0.5f, 0.5f}, 100.0f, 300.0f, 0.4f};
    nodes.fog_ground = -3.0f;
    SceneFrame frame;
    frame.look = look;
    frame.look.least_sun_degrees = 10.0f;
    frame.look.reflection_shade = 0.6f;
    dress_scene(scene, nodes, frame);
    const glm::quat turned = scene.graph[nodes.sun.node].base().local_transform().local_rotation().get();
    EXPECT_NEAR(elevation_of(-(turned * glm::vec3(0.0f, 1.0f, 0.0f))), 10.0f, 1e-3f);
    EXPECT_EQ(kelvane_impl::renderer::REFLECTION_SHADE.load(), 0.6f);
    const auto& fog = scene.rendering_options.get();
    EXPECT_FLOAT_EQ(fog.fog_density, 0.4f);
    EXPECT_FLOAT_EQ(fog.fog_rate, 0.8325546f / 200.0f);
    EXPECT_FLOAT_EQ(fog.fog_ground, -3.0f);
    EXPECT_GT(fog.fog_air_rate, 0.0f);
    // The sky dome draws in the scene's fog.
    EXPECT_EQ(value_of<km::material_property::Float>(nodes.sky->dome, "fogDensity"), fog.fog_density);

    // With the fog turned off the map's fog and the far air go, the ground stays.
    frame.fog_on = false;
    dress_scene(scene, nodes, frame);
    const auto& off = scene.rendering_options.get();
    EXPECT_EQ(off.fog_density, 0.0f);
    EXPECT_EQ(off.fog_rate, 0.0f);
    EXPECT_EQ(off.fog_air_rate, 0.0f);
    EXPECT_FLOAT_EQ(off.fog_ground, -3.0f);
    EXPECT_EQ(value_of<km::material_property::Float>(nodes.sky->dome, "fogDensity"), 0.0f);
    kelvane_impl::renderer::REFLECTION_SHADE.store(0.35f);
}

TEST_F(DressedScene, TheSunOrbitTurnsTheBaseRotationOnceEveryPeriod) {
    nodes.sun.rotation = scene::map_render::sun_rotation(sun_at(30.0f, 0.0f));
    SceneFrame frame;
    frame.look = look;
    frame.sun_orbit = 40.0f;
    struct Case {
        double clock;
        float bearing;
    };
    // A quarter turn every 10 s; a whole turn is back where the map put it.
    for (const Case c :
         {Case{10.0, -90.0f}, Case{20.0, 180.0f}, Case{40.0, 0.0f}, Case{1e6 + 10.0, -90.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.clock << " s");
        frame.clock = c.clock;
        dress_scene(scene, nodes, frame);
        const glm::quat turned = scene.graph[nodes.sun.node].base().local_transform().local_rotation().get();
        const glm::vec3 travel = -(turned * glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(elevation_of(travel), 30.0f, 1e-3f);
        EXPECT_NEAR(std::remainder(bearing_of(travel) - c.bearing, 360.0f), 0.0f, 2e-2f);
    }
}

}  // namespace scene_dressing_test
}  // namespace client::session::frame
