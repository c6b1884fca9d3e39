// Road paint settled onto the `paint` fixture: gravel, grass and asphalt
// side by side, a belt and a pad on the gravel, and paint laid over them
// in every way the pass tells apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/scene/looks/paint.hpp"
#include "client/tests/maps/map_parts.hpp"
#include "client/tests/scene/map_batch_support.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"

namespace client::scene::surface_look::paint_testing {
namespace {

namespace km = kelvane_material;
namespace ks = kelvane_impl::scene;
using ks::graph::NodeHandle;
using scene::map_batch::testing::add_mesh;
using scene::map_batch::testing::add_pivot;
using scene::map_batch::testing::Shape;

// Gravel from x 0 to 20, grass from 20 to 30, asphalt from 40 to 50, all
// at y 0 and z 0 to 10; the paint nodes' own meshes lie far below, so the
// map file names their material without them standing in the way.
struct Fixture {
    std::vector<std::uint8_t> glb;
    game::track::Track track;
};

const std::vector<std::string> paint_nodes{"no_col_paint", "no_col_paint_b"};

Fixture paint_fixture() {
    namespace parts = testing::map_parts;
    game::tests::GlbBuilder glb;
    parts::node(glb, "Gravel_ground", parts::ground(glb, 0, 0, 20, 10, glb.add_material("Gravel")),
                {0, 0, 0});
    parts::node(glb, "Grass_ground", parts::ground(glb, 20, 0, 30, 10, glb.add_material("Grass")), {0, 0, 0});
    parts::node(glb, "Asphalt_ground", parts::ground(glb, 40, 0, 50, 10, glb.add_material("Asphalt")),
                {0, 0, 0});
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    parts::node(glb, "Start", std::nullopt, {45, 0.5f, 2});
    parts::node(glb, "Checkpoint_1", marker, {45, 2, 8});
    parts::node(glb, "Finish", marker, {45, 2, 9});
    const std::uint32_t line = parts::ground(glb, 0, 0, 1, 1, glb.add_material("paint_line"), -50.0f);
    for (const std::string& name : paint_nodes) parts::node(glb, name, line, {0, 0, 0});
    Fixture f;
    f.glb = glb.build();
    auto track = game::track::Track::from_glb(f.glb, "paint", "the paint fixture");
    if (!track) ADD_FAILURE() << track.error().message;
    f.track = std::move(*track);
    // A belt over the gravel from x 4 to 6, the pad beside it from 6 to 7.
    const auto box = [](double x, double half_x) {
        using game::sim::Fixed;
        using game::sim::Vec3;
        return game::track::Obb{Vec3{Fixed::from_f64(x), Fixed::from_f64(0), Fixed::from_f64(5)},
                                Vec3{Fixed::from_f64(1), Fixed::from_f64(0), Fixed::from_f64(0)},
                                Vec3{Fixed::from_f64(0), Fixed::from_f64(1), Fixed::from_f64(0)},
                                Vec3{Fixed::from_f64(0), Fixed::from_f64(0), Fixed::from_f64(1)},
                                Fixed::from_f64(half_x),
                                Fixed::from_f64(0.5),
                                Fixed::from_f64(1)};
    };
    f.track.collision.surface_zones.push_back(
        game::sim::SurfaceZone{game::sim::SurfaceZone::Kind::Conveyor, 0, {}, box(5, 1)});
    f.track.collision.surface_zones.push_back(
        game::sim::SurfaceZone{game::sim::SurfaceZone::Kind::Bumper, 0, {}, box(15, 1)});
    f.track.effect_zones.push_back(game::track::EffectZone{{}, box(6.5, 0.5), game::sim::EffectKind::Turbo});
    return f;
}

km::MaterialResource coloured(std::optional<kelvane_core::color::Color> colour) {
    auto m = std::make_unique<km::Material>();
    if (colour) m->set_property("diffuseColor", *colour);
    return km::MaterialResource::new_embedded(std::move(m));
}

// The ground meshes as the scene has them, their colours from their materials.
NodeHandle track_root(ks::graph::Graph& graph, bool grass_colour = true) {
    const NodeHandle root = add_pivot(graph, graph.root(), "paint");
    const auto ground = [&](std::string_view name, std::optional<kelvane_core::color::Color> c) {
        add_mesh(graph, root, name,
                 {scene::map_batch::testing::surface(Shape().square({0, 0, 0}), coloured(c))});
    };
    ground("Gravel_ground", kelvane_core::color::Color{120, 110, 100, 255});
    ground("Grass_ground",
           grass_colour ? std::optional(kelvane_core::color::Color{51, 102, 26, 255}) : std::nullopt);
    ground("Asphalt_ground", kelvane_core::color::Color{60, 60, 60, 255});
    return root;
}

Shape square_at(glm::vec3 at, float side = 1.0f, bool down = false) {
    Shape s;
    s.square(at, side);
    if (down)
        for (auto& t : s.triangles) std::swap(t.indices[1], t.indices[2]);
    return s;
}

Shape triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    Shape s;
    s.triangle(a, b, c);
    return s;
}

std::vector<float> heights(const ks::mesh::surface::Surface& surface) {
    std::vector<float> out;
    auto locked = ks::mesh::lock_loaded(*surface.data);
    for (const auto& v : locked->data.vertex_buffer.iter())
        out.push_back(v.read_vec3(ks::mesh::buffer::VertexAttributeUsage::Position)->y);
    return out;
}

std::size_t triangles_of(const ks::mesh::surface::Surface& surface) {
    return ks::mesh::lock_loaded(*surface.data)->data.geometry_buffer.size();
}

// The blade materials read the surface shader from data/shaders.
class RoadPaint : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = std::filesystem::current_path();
        std::filesystem::current_path(common::testing::source_dir());
    }
    void TearDown() override { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

TEST_F(RoadPaint, SettlesOntoTheGroundUnderIt) {
    const Fixture fixture = paint_fixture();
    const km::MaterialResource paint = coloured(kelvane_core::color::Color{250, 250, 250, 255});
    struct Case {
        const char* name;
        Shape shape;
        PaintSettled settled;  // lifted, onto blades, taken
        std::vector<float> ys;
        std::size_t triangles;  // left in the paint's own surface
        std::size_t surfaces;   // of the paint mesh, blade surfaces included
    };
    const float up = 0.02f + 0.04f;
    const std::vector<Case> cases{
        {"on asphalt nothing moves",
         square_at({42, 0.02f, 2}),
         {0, 0, 0},
         {0.02f, 0.02f, 0.02f, 0.02f},
         2,
         1},
        {"on gravel lifted by its depth", square_at({2, 0.02f, 2}), {4, 0, 0}, {up, up, up, up}, 2, 1},
        {"facing down settles as facing up",
         square_at({2, 0.02f, 2}, 1.0f, true),
         {4, 0, 0},
         {up, up, up, up},
         2,
         1},
        {"0.07 m up is too far", square_at({2, 0.07f, 2}), {0, 0, 0}, {0.07f, 0.07f, 0.07f, 0.07f}, 2, 1},
        {"tilted 30 degrees is not settled",
         triangle({2, 0.02f, 2}, {2.1f, 0.02f, 2}, {2.05f, 0.02f + 0.05f, 2.0866f}),
         {0, 0, 0},
         {0.02f, 0.02f, 0.07f},
         1,
         1},
        {"under the belt taken", square_at({4.2f, 0.02f, 4.2f}, 1.6f), {4, 0, 2}, {up, up, up, up}, 0, 1},
        {"across the belt and the pad taken",
         triangle({5, 0.02f, 5}, {6.8f, 0.02f, 5}, {6.8f, 0.02f, 5.5f}),
         {3, 0, 1},
         {up, up, up},
         0,
         1},
        {"a corner 0.06 m outside kept",
         triangle({5, 0.02f, 5}, {5.5f, 0.02f, 5}, {7.06f, 0.02f, 5.5f}),
         {3, 0, 0},
         {up, up, up},
         1,
         1},
        {"grass, grass and gravel corners lifted by each depth",
         triangle({21, 0.02f, 2}, {21, 0.02f, 3}, {19.5f, 0.02f, 2.5f}),
         {3, 0, 0},
         {0.12f, 0.12f, up},
         1,
         1},
        {"wholly on grass painted onto the blades",
         square_at({25, 0.02f, 5}),
         {0, 2, 0},
         {0.02f, 0.02f, 0.02f, 0.02f},
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::graph::Graph graph = ks::graph::Graph::create();
        const NodeHandle root = track_root(graph);
        const NodeHandle node =
            add_mesh(graph, root, "no_col_paint", {scene::map_batch::testing::surface(c.shape, paint)});
        graph.update_hierarchical_data_for(graph.root());
        const auto settled = settle_on_volumes(graph, root, fixture.glb, "paint", fixture.track);
        ASSERT_TRUE(settled) << settled.error().message;
        EXPECT_EQ(*settled, c.settled);
        const auto& mesh = *graph[node].cast<ks::mesh::Mesh>();
        ASSERT_EQ(mesh.surfaces().size(), c.surfaces);
        const std::vector<float> ys = heights(mesh.surfaces()[0]);
        ASSERT_EQ(ys.size(), c.ys.size());
        for (std::size_t i = 0; i < ys.size(); ++i) EXPECT_NEAR(ys[i], c.ys[i], 1e-5f) << "vertex " << i;
        EXPECT_EQ(triangles_of(mesh.surfaces()[0]), c.triangles);
        EXPECT_EQ(*graph[node].base().cast_shadows, c.settled.lifted_vertices == 0);
        if (c.surfaces == 2) {
            const auto blade = mesh.surfaces()[1].material->data_ref();
            EXPECT_NE(blade->binding_ref("bladeTexture"), nullptr);
            EXPECT_EQ(triangles_of(mesh.surfaces()[1]), c.settled.blade_triangles);
        }
    }
}

TEST_F(RoadPaint, SharedDataIsSettledOnceAndEveryMeshGetsItsBlades) {
    const Fixture fixture = paint_fixture();
    ks::graph::Graph graph = ks::graph::Graph::create();
    const NodeHandle root = track_root(graph);
    Shape shape = square_at({25, 0.02f, 5});                      // on grass
    shape.triangle({2, 0.02f, 2}, {2, 0.02f, 3}, {3, 0.02f, 2});  // on gravel
    const auto data = shape.resource();
    const km::MaterialResource paint = coloured(kelvane_core::color::Color{250, 250, 250, 255});
    const auto on = [&] { return ks::mesh::surface::SurfaceBuilder(data).with_material(paint).build(); };
    const NodeHandle a = add_mesh(graph, root, "no_col_paint", {on()});
    const NodeHandle b = add_mesh(graph, root, "no_col_paint_b", {on()});
    graph.update_hierarchical_data_for(graph.root());
    const auto settled = settle_on_volumes(graph, root, fixture.glb, "paint", fixture.track);
    ASSERT_TRUE(settled) << settled.error().message;
    EXPECT_EQ(*settled, (PaintSettled{3, 2, 0}));
    const auto& first = *graph[a].cast<ks::mesh::Mesh>();
    const auto& second = *graph[b].cast<ks::mesh::Mesh>();
    ASSERT_EQ(first.surfaces().size(), 2u);
    ASSERT_EQ(second.surfaces().size(), 2u);
    EXPECT_EQ(first.surfaces()[1].data->untyped.identity(), second.surfaces()[1].data->untyped.identity());
    EXPECT_EQ(first.surfaces()[1].material->untyped.identity(),
              second.surfaces()[1].material->untyped.identity());
    EXPECT_FALSE(*graph[a].base().cast_shadows);
    EXPECT_FALSE(*graph[b].base().cast_shadows);
    EXPECT_EQ(triangles_of(first.surfaces()[0]), 1u);
}

TEST_F(RoadPaint, BladesTakeTheirColourFromTheGround) {
    const DetailLook grass =
        baked_against(*look_of_kind(game::track::SurfaceKind::Grass), {0.2f, 0.4f, 0.1f});
    // The decimals to the nearest single-precision value or next to it.
    const glm::vec3 scale(1.2125f, 1.14875f, 1.595f);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(grass.colour_scale[c], scale[c]) << c;
    EXPECT_EQ(grass.colour_pull, glm::vec4(0.0f));
    EXPECT_EQ(grass.depth, 0.1f);

    const Fixture fixture = paint_fixture();
    ks::graph::Graph graph = ks::graph::Graph::create();
    const NodeHandle root = track_root(graph, false);
    add_mesh(graph, root, "no_col_paint",
             {scene::map_batch::testing::surface(square_at({25, 0.02f, 5}),
                                                 coloured(kelvane_core::color::Color{255, 255, 255, 255}))});
    graph.update_hierarchical_data_for(graph.root());
    const auto settled = settle_on_volumes(graph, root, fixture.glb, "paint", fixture.track);
    ASSERT_FALSE(settled);
    EXPECT_EQ(
        settled.error().message,
        "paint: paint 'paint_line' lies on grass but the map has no grass material to read its colour from");
}

TEST_F(RoadPaint, PaintThatIsNotANumberIsRefused) {
    const Fixture fixture = paint_fixture();
    ks::graph::Graph graph = ks::graph::Graph::create();
    const NodeHandle root = track_root(graph);
    add_mesh(
        graph, root, "no_col_paint",
        {scene::map_batch::testing::surface(square_at({std::nanf(""), 0.02f, 5}), coloured(std::nullopt))});
    graph.update_hierarchical_data_for(graph.root());
    const auto settled = settle_on_volumes(graph, root, fixture.glb, "paint", fixture.track);
    ASSERT_FALSE(settled);
    EXPECT_EQ(settled.error().message,
              "paint: mesh 'no_col_paint' of paint_line has a position that is not a number");
}

}  // namespace
}  // namespace client::scene::surface_look::paint_testing
