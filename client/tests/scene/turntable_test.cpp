// Turntables dressed on pairs built in code: which pairs are turntables,
// the screen that replaces the top and arrows, its width and its turn.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/scene/turntable.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::scene {
namespace turntable_test_cases {

namespace ks = kelvane_impl::scene;
using ks::graph::NodeHandle;

class Turntables : public ::testing::Test {
protected:
    Turntables() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        common::log::set_test_sink(&Turntables::keep, this);
    }
    ~Turntables() override {
        common::log::set_test_sink(nullptr, nullptr);
        std::filesystem::current_path(before_);
    }
    bool logged(std::string_view line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

    // A quad of corners at the given horizontal reach, as every surface.
    ks::mesh::surface::Surface surface(float reach) {
        std::vector<ks::mesh::vertex::StaticVertex> v(4);
        v[0].position = {reach, 0, 0};
        v[1].position = {0, 0, reach};
        v[2].position = {-reach, 0.5f, 0};
        v[3].position = {0, 0, -reach};
        auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(
            std::span<const ks::mesh::vertex::StaticVertex>(v));
        auto data =
            ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
                std::move(*buffer), ks::mesh::buffer::TriangleBuffer({{{0, 1, 2}}, {{0, 2, 3}}})));
        return ks::mesh::surface::SurfaceBuilder(std::move(data))
            .with_material(
                kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
                    kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource))))
            .build();
    }

    NodeHandle table(const std::string& name, std::vector<std::string> materials, float reach = 7.0f) {
        std::vector<ks::mesh::surface::Surface> surfaces;
        for (std::size_t i = 0; i < materials.size(); ++i) surfaces.push_back(surface(reach));
        names[name] = std::move(materials);
        return ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name))
            .with_surfaces(std::move(surfaces))
            .build(scene.graph);
    }

    ks::Scene scene = ks::Scene::create();
    scene::turntable::MaterialNames names;

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<Turntables*>(user)->lines_.emplace_back(message);
    }
    std::filesystem::path before_;
    std::vector<std::string> lines_;
};

TEST_F(Turntables, ASpinMoverNamedTurntableGetsAnLedScreen) {
    const NodeHandle node = table("Big_TurnTable_2", {"metal", "plastic_led_yellow", "paint_red"});
    const auto top = scene.graph[node].cast<ks::mesh::Mesh>()->surfaces()[0].data->untyped.identity();
    const auto third = scene.graph[node].cast<ks::mesh::Mesh>()->surfaces()[2].data->untyped.identity();
    auto deck = scene::turntable::dress("t", {true, 0.8}, node, scene.graph, names);
    ASSERT_TRUE(deck) << deck.error().message;
    ASSERT_TRUE(deck->has_value());
    EXPECT_FLOAT_EQ((*deck)->radius, 7.0f);
    EXPECT_TRUE(
        logged("track 't': turntable 'Big_TurnTable_2' drawn as an LED screen 14.0 m across, its arrows "
               "turning -1"));
    const auto& mesh = *scene.graph[node].cast<ks::mesh::Mesh>();
    ASSERT_EQ(mesh.surfaces().size(), 1u);
    EXPECT_EQ(mesh.surfaces()[0].data->untyped.identity(), third);
    const auto& children = scene.graph[node].base().children;
    ASSERT_EQ(children.size(), 1u);
    const auto& screen = *scene.graph[children[0]].cast<ks::mesh::Mesh>();
    EXPECT_EQ(screen.base.name().text(), "Big_TurnTable_2_screen");
    EXPECT_EQ(screen.render_path(), ks::mesh::RenderPath::Forward);
    ASSERT_EQ(screen.surfaces().size(), 1u);
    EXPECT_EQ(screen.surfaces()[0].data->untyped.identity(), top);
    EXPECT_EQ(screen.surfaces()[0].material->untyped.identity(), (*deck)->material.untyped.identity());
}

TEST_F(Turntables, ARateOfZeroTurnsPlusOneAndTwoMetalsBothGo) {
    const NodeHandle node = table("turntable_small", {"paint", "metal", "metal"}, 6.01f);
    auto deck = scene::turntable::dress("t", {true, 0.0}, node, scene.graph, names);
    ASSERT_TRUE(deck && deck->has_value());
    EXPECT_TRUE(
        logged("track 't': turntable 'turntable_small' drawn as an LED screen 12.0 m across, its arrows "
               "turning +1"));
    EXPECT_EQ(scene.graph[node].cast<ks::mesh::Mesh>()->surfaces().size(), 1u);
}

TEST_F(Turntables, OtherPairsAreLeftAsTheyAre) {
    const NodeHandle swinging = table("Turntable_gate", {"metal"});
    const NodeHandle spinner = table("spinner", {"metal"});
    for (auto [node, turning] : {std::pair{swinging, scene::turntable::Turning{false, 1.0}},
                                 std::pair{spinner, scene::turntable::Turning{true, 1.0}}}) {
        auto deck = scene::turntable::dress("t", turning, node, scene.graph, names);
        ASSERT_TRUE(deck);
        EXPECT_FALSE(deck->has_value());
        EXPECT_EQ(scene.graph[node].cast<ks::mesh::Mesh>()->surfaces().size(), 1u);
        EXPECT_TRUE(scene.graph[node].base().children.empty());
    }
}

TEST_F(Turntables, BrokenTurntablesAreMapFaults) {
    const NodeHandle small = table("TurnTable_a", {"metal"}, 6.0f);
    const NodeHandle topless = table("TurnTable_b", {"paint", "plastic_led_yellow"});
    const NodeHandle miscounted = table("TurnTable_c", {"metal"});
    names["TurnTable_c"].push_back("paint");
    const NodeHandle unlisted = table("TurnTable_d", {"metal"});
    names.erase("TurnTable_d");
    struct Case {
        NodeHandle node;
        const char* says;
    };
    for (const Case& c : {
             Case{small, "track 't': the turntable 'TurnTable_a' has a top only 12 m across"},
             Case{topless,
                  "track 't': the turntable 'TurnTable_b' has no top in 'metal' among [\"paint\", "
                  "\"plastic_led_yellow\"]"},
             Case{miscounted, "track 't': the turntable 'TurnTable_c' has 1 surfaces and 2 materials"},
             Case{unlisted, "track 't': the turntable 'TurnTable_d' has no materials in the file"},
         }) {
        auto deck = scene::turntable::dress("t", {true, 1.0}, c.node, scene.graph, names);
        ASSERT_FALSE(deck) << c.says;
        EXPECT_EQ(deck.error().message, c.says);
    }
}

}  // namespace turntable_test_cases
}  // namespace client::scene
