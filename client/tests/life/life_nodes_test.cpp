// The map's ambient life in the track load, on maps and graphs built in
// code: nodes paired with their life or refused, smoke stacks with their
// phases and colours, swarm seeds, airliner trails cut, and the life clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "client/life/life_nodes.hpp"
#include "client/life/swarms.hpp"
#include "client/tests/maps/map_parts.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::life::life_nodes {
namespace {

namespace ks = kelvane_impl::scene;
using ks::graph::NodeHandle;

class LifeLog {
public:
    LifeLog() { common::log::set_test_sink(&LifeLog::keep, this); }
    ~LifeLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const { return std::ranges::find(lines_, line) != lines_.end(); }

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<LifeLog*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

struct LifeNode {
    std::string name;
    glm::vec3 at;
    std::string extras;
};

// A 40 × 60 m road with its start and finish, and the life nodes.
std::vector<std::uint8_t> map_with(const std::vector<LifeNode>& lives) {
    game::tests::GlbBuilder glb;
    namespace parts = client::testing::map_parts;
    parts::tarmac_stretch(glb);
    for (const LifeNode& life : lives)
        parts::node(glb, life.name, std::nullopt, {life.at.x, life.at.y, life.at.z}, life.extras);
    return glb.build();
}

NodeHandle pivot_at(ks::graph::Graph& graph, const std::string& name, glm::vec3 at) {
    return ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(name).with_local_transform(
                                       ks::transform::TransformBuilder().with_local_position(at).build()))
        .build(graph);
}

// A box mesh `size` across about `centre` in its own frame.
NodeHandle box_at(ks::graph::Graph& graph, const std::string& name, glm::vec3 size, glm::vec3 centre = {}) {
    auto data = ks::mesh::surface::SurfaceResource::new_embedded(
        std::make_unique<ks::mesh::surface::SurfaceData>(ks::mesh::surface::SurfaceData::make_cube(
            glm::scale(glm::translate(glm::mat4(1.0f), centre), size))));
    auto material =
        kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
            kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
    return ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name))
        .with_surfaces({ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(material).build()})
        .build(graph);
}

// The smoke's shader is read from data/shaders/ under the working folder.
class LifeLoad : public ::testing::Test {
protected:
    LifeLoad() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~LifeLoad() override { std::filesystem::current_path(before_); }

    // The map's life built on a render model holding a pivot per life node
    // at `at + moved`, under a root at the origin.
    common::Result<Built> load(const std::vector<LifeNode>& lives, glm::vec3 moved = {},
                               game::scenery::Sky sky = game::scenery::Sky::default_sky()) {
        const std::vector<std::uint8_t> bytes = map_with(lives);
        auto track = game::track::Track::from_glb(bytes, "t", "t.glb");
        EXPECT_TRUE(track.has_value()) << (track ? "" : track.error().message);
        root = pivot_at(graph, "root", {});
        for (const LifeNode& life : lives) {
            const NodeHandle node = pivot_at(graph, life.name, life.at + moved);
            graph.link_nodes(node, root);
            nodes.push_back(node);
        }
        return build(graph, root, bytes, "t", *track, sky, game::scenery::Air::default_air(),
                     scene::map_render::LifeLight{});
    }

    ks::graph::Graph graph;
    NodeHandle root;
    std::vector<NodeHandle> nodes;

private:
    std::filesystem::path before_;
};

const std::string SMOKE = R"({"life_smoke": 4, "life_rise": 30})";
const std::string STEAM = R"({"life_smoke": 4, "life_rise": 30, "life_steam": 1})";

TEST_F(LifeLoad, ANodeHalfAMetreFromItsLifeIsRefused) {
    // {how far the render model's node stands from the file's place, refused}
    const std::array<std::pair<float, bool>, 3> cases{{{0.0f, false}, {0.49f, false}, {0.5f, true}}};
    for (const auto& [off, refused] : cases) {
        nodes.clear();
        const auto built = load({{"Yard_life_smoke", {-200, 10, 0}, SMOKE}}, {0.0f, off, 0.0f});
        EXPECT_EQ(!built, refused) << off;
        if (!built) {
            EXPECT_EQ(
                built.error().message,
                fmt::format("track 't': the life 'Yard_life_smoke' stands at [-200, {}, 0] in the render "
                            "model and at [-200, 10, 0] in the file",
                            10.0f + off));
        }
    }
}

TEST_F(LifeLoad, ALifeWithoutItsNodeIsRefused) {
    const std::vector<std::uint8_t> bytes = map_with({{"Yard_life_smoke", {-200, 10, 0}, SMOKE}});
    auto track = game::track::Track::from_glb(bytes, "t", "t.glb");
    ASSERT_TRUE(track);
    root = pivot_at(graph, "root", {});
    const auto built = build(graph, root, bytes, "t", *track, game::scenery::Sky::default_sky(),
                             game::scenery::Air::default_air(), scene::map_render::LifeLight{});
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message,
              "track 't': the life 'Yard_life_smoke' has no node of that name in the render model");
}

TEST_F(LifeLoad, StacksSmokeInTurnsFromOneHiddenParticleSystem) {
    game::scenery::Sky sky = game::scenery::Sky::default_sky();
    sky.cloud_color = {1.0f, 1.0f, 1.0f};
    LifeLog log;
    const auto built = load({{"A_life_smoke", {-200, 10, 0}, SMOKE},
                             {"B_life_steam", {-200, 10, 40}, STEAM},
                             {"C_life_smoke", {-200, 10, 80}, SMOKE}},
                            {}, sky);
    ASSERT_TRUE(built) << built.error().message;
    ASSERT_TRUE(built->nodes.smoke);
    const SmokePlumes& plumes = *built->nodes.smoke;
    ASSERT_EQ(plumes.sources.size(), 3u);
    const std::array<float, 3> phases{0.0f, 0.618034f, 0.236068f};
    const std::array<std::array<std::uint8_t, 3>, 3> colours{
        {{214, 214, 208}, {255, 255, 255}, {214, 214, 208}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(plumes.sources[i].phase, phases[i], 1e-6f) << i;
        EXPECT_EQ((std::array{plumes.sources[i].r, plumes.sources[i].g, plumes.sources[i].b}), colours[i])
            << i;
        EXPECT_EQ(plumes.sources[i].width, 4.0f);
        EXPECT_EQ(plumes.sources[i].rise, 30.0f);
        EXPECT_FALSE(graph[nodes[i]].base().visibility()) << "a stack's node only marks its place";
    }
    EXPECT_EQ(graph[plumes.node].base().name().text(), "life_smoke");
    EXPECT_NE(graph[plumes.node].cast<ks::particle_system::ParticleSystem>(), nullptr);
    EXPECT_EQ(graph[plumes.node].base().parent, root);
    ASSERT_FALSE(built->nodes.materials.empty());
    EXPECT_EQ(built->nodes.materials.front().data_ref()->shader.data_ref()->definition.name, "LifeSmoke");
    EXPECT_TRUE(built->nodes.props.empty());
    EXPECT_TRUE(log.has("track model 't': 0 things of the life round it move, 3 stacks smoke"));
}

TEST_F(LifeLoad, AMapWithoutLifeBuildsNothing) {
    LifeLog log;
    const auto built = load({});
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_TRUE(built->nodes.props.empty());
    EXPECT_FALSE(built->nodes.smoke);
    EXPECT_TRUE(built->nodes.materials.empty());
    EXPECT_TRUE(log.has("track model 't': 0 things of the life round it move, 0 stacks smoke"));
}

TEST_F(LifeLoad, ThingsThatMoveByThemselvesKeepTheirNodeAndAreMovedClearOfTheTrack) {
    const std::string circling =
        R"({"life_path": "circle", "life_radius": 10, "life_period": 12, "life_phase": 0, "life_turn": 1, )"
        R"("life_bank": 0, "life_bob": 1, "life_bob_period": 4, "life_spin": 0, "life_facing": 0, )"
        R"("life_pitch": 0})";
    // A kite keeps no distance; a gull keeps 250 m, so the one 180 m off the
    // road's side is moved out while its node stays where the model put it.
    const auto built =
        load({{"Sky_life_kite", {-200, 30, 0}, circling}, {"Sky_life_gull", {-200, 30, 0}, circling}});
    ASSERT_TRUE(built) << built.error().message;
    ASSERT_EQ(built->nodes.props.size(), 2u);
    EXPECT_EQ(built->nodes.props[0].node, nodes[0]);
    EXPECT_EQ(built->nodes.props[0].place, glm::vec3(-200, 30, 0));
    EXPECT_TRUE(std::holds_alternative<game::scenery::Circle>(built->nodes.props[0].movement));
    EXPECT_EQ(built->nodes.props[1].node, nodes[1]);
    EXPECT_LE(built->nodes.props[1].place.x, -20.0f - 250.0f);
    EXPECT_EQ(*graph[nodes[1]].base().local_transform().local_position(), glm::vec3(-200, 30, 0));
    for (const NodeHandle node : nodes) EXPECT_TRUE(graph[node].base().visibility());
}

TEST(LifeSeeds, ASwarmIsSeededByTheFnv1aHashOfItsName) {
    EXPECT_EQ(swarm_seed("gull_life_starling"), 0xea9160f76e2db851ull);
    EXPECT_EQ(swarm_seed(""), 0xcbf29ce484222325ull);
}

TEST(AirlinerTrails, TrianglesReachingPast40MAlongZAreCut) {
    struct Case {
        const char* what;
        glm::vec3 size, centre;
        bool cut;
        std::optional<std::size_t> triangles;  // none: the surface is left out
    };
    const std::array<Case, 3> cases{{
        // Every face but the near end touches a corner at z = 40.5.
        {"reaching 40.5 m", {1, 1, 81}, {0, 0, 0}, true, 2},
        {"reaching 40 m", {1, 1, 80}, {0, 0, 0}, false, 12},
        {"wholly past 40 m", {1, 1, 10}, {0, 0, 50}, true, std::nullopt},
    }};
    for (const Case& c : cases) {
        ks::graph::Graph graph;
        const NodeHandle plane = box_at(graph, "Far_life_airliner", c.size, c.centre);
        EXPECT_EQ(strip_built_trail(graph, plane), c.cut) << c.what;
        const auto& surfaces = graph[plane].cast<ks::mesh::Mesh>()->surfaces();
        ASSERT_EQ(surfaces.size(), c.triangles ? 1u : 0u) << c.what;
        if (c.triangles) {
            EXPECT_EQ(surfaces[0].data->data_ref()->geometry_buffer.triangles().size(), *c.triangles)
                << c.what;
        }
    }
    ks::graph::Graph graph;
    EXPECT_FALSE(strip_built_trail(graph, pivot_at(graph, "Far_life_airliner", {})))
        << "no mesh, nothing cut";
}

TEST(LifeClock, TakesSecondsFromItsVariable) {
    struct Case {
        std::optional<std::string_view> value;
        std::optional<float> offset;  // none: refused
    };
    const std::array<Case, 9> cases{{{std::nullopt, 0.0f},
                                     {" 12.5 ", 12.5f},
                                     {"-3", -3.0f},
                                     {"+2.5e1", 25.0f},
                                     {".5", 0.5f},
                                     {"abc", std::nullopt},
                                     {"", std::nullopt},
                                     {"inf", std::nullopt},
                                     {"1.5s", std::nullopt}}};
    for (const Case& c : cases) {
        const auto offset = clock_offset(c.value);
        ASSERT_EQ(offset.has_value(), c.offset.has_value()) << (c.value ? *c.value : "unset");
        if (offset) {
            EXPECT_EQ(*offset, *c.offset);
        } else {
            EXPECT_EQ(offset.error().message,
                      fmt::format("VELARKIN_LIFE_CLOCK={}: it takes seconds", *c.value));
        }
    }
}

}  // namespace
}  // namespace client::life::life_nodes
