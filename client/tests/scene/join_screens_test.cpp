// The LED screen join: which meshes are screens, the joined mesh in world
// space with each face's picture scale, and the faults of a screen.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/scene/batch/join_screens.hpp"
#include "client/tests/scene/map_batch_support.hpp"

namespace client::scene {
namespace join_screens_test_cases {

using namespace map_batch;
using namespace scene::map_batch::testing;

// A screen quad l metres along x and w along z at `at`, showing picture
// coordinates 0 to u1 along x and 0 to v1 along z.
Shape picture_quad(float l, float w, float u1 = 1.0f, float v1 = 1.0f, glm::vec3 at = {}) {
    Shape s;
    const std::uint32_t a = s.corner(at, {0, 1, 0}, {0, 0}),
                        b = s.corner(at + glm::vec3(l, 0, 0), {0, 1, 0}, {u1, 0}),
                        c = s.corner(at + glm::vec3(l, 0, w), {0, 1, 0}, {u1, v1}),
                        d = s.corner(at + glm::vec3(0, 0, w), {0, 1, 0}, {0, v1});
    s.triangles.push_back({{a, c, b}});
    s.triangles.push_back({{a, d, c}});
    return s;
}

struct Screens {
    ks::graph::Graph graph = ks::graph::Graph::create();
    NodeHandle root = add_pivot(graph, graph.root(), "track");
    const kelvane_material::MaterialResource shown = synthetic::look_material(look(0, 0, 0));
    scene::screens::Materials materials{{"sign_screen", shown}};

    NodeHandle screen(std::string_view name, Place place = {}, Shape shape = picture_quad(2, 1)) {
        return add_mesh(graph, root, name, {surface(shape, shown)}, place);
    }
    common::Result<std::optional<std::size_t>> join() {
        return join_screens(graph, root, "fixture", materials);
    }
};

std::vector<StaticVertex> vertices_of(const ks::mesh::Mesh& mesh) {
    auto data = mesh.surfaces().at(0).data->data_ref();
    std::vector<StaticVertex> out(data->vertex_buffer.vertex_count());
    std::memcpy(out.data(), data->vertex_buffer.raw_data().data(), out.size() * sizeof(StaticVertex));
    return out;
}

TEST(MapBatchScreens, TwoOrMoreScreensBecomeOneForwardMeshInWorldSpace) {
    Screens s;
    s.screen("a", Place{{10, 0, 0}, {1, 1, 1}, false});
    s.screen("b", Place{{0, 5, 0}, {3, 1, 1}, true});
    const NodeHandle mixed =
        add_mesh(s.graph, s.root, "mixed",
                 {surface(picture_quad(1, 1), s.materials.at("sign_screen")), look_surface(look(1, 1, 1))});
    const NodeHandle parent = s.screen("with_child");
    s.screen("hidden", Place{{}, {1, 1, 1}, true, false});
    add_mesh(s.graph, parent, "child", {look_surface(look(2, 2, 2))});
    const auto joined = s.join();
    ASSERT_TRUE(joined) << joined.error().message;
    ASSERT_TRUE(joined->has_value());
    EXPECT_EQ(**joined, 2u);
    EXPECT_TRUE(s.graph.is_valid_handle(mixed));
    EXPECT_TRUE(s.graph.is_valid_handle(parent)) << "a screen with children stays";
    EXPECT_EQ(child_names(s.graph, s.root),
              (std::vector<std::string>{"mixed", "with_child", "hidden", "sign_screens"}));

    const auto* mesh = child_mesh(s.graph, s.root, "sign_screens");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->render_path(), ks::mesh::RenderPath::Forward);
    EXPECT_TRUE(*mesh->base.cast_shadows) << "one of them cast shadows";
    ASSERT_EQ(mesh->surfaces().size(), 1u);
    EXPECT_EQ(*mesh->surfaces()[0].material, s.materials.at("sign_screen")) << "the screens' material itself";
    EXPECT_EQ(mesh->surfaces()[0].data->data_ref()->geometry_buffer.size(), 4u);
    const auto vertices = vertices_of(*mesh);
    ASSERT_EQ(vertices.size(), 8u);
    // The walk meets the last child first.
    EXPECT_EQ(vertices[4].position, glm::vec3(10, 0, 0));
    EXPECT_EQ(vertices[1].position, glm::vec3(6, 5, 0));
    EXPECT_EQ(vertices[1].third_tex_coord, glm::vec2(1, 0));
    EXPECT_EQ(vertices[4].second_tex_coord, glm::vec2(2, 1)) << "2 m per unit of u";
    EXPECT_EQ(vertices[1].second_tex_coord, glm::vec2(6, 1)) << "scaled three times along x";
}

TEST(MapBatchScreens, NoScreenMaterialNoJoinAndOneScreenStays) {
    Screens none;
    none.materials.clear();
    none.screen("a");
    none.screen("b");
    const auto nothing = none.join();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());
    EXPECT_EQ(child_names(none.graph, none.root), (std::vector<std::string>{"a", "b"}));

    Screens one;
    const NodeHandle lone = one.screen("s");
    const auto joined = one.join();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->value_or(0), 1u);
    EXPECT_TRUE(one.graph.is_valid_handle(lone));
    EXPECT_EQ(child_names(one.graph, one.root), (std::vector<std::string>{"s"}));
}

TEST(MapBatchScreens, PictureScalesAreMeasuredPerFaceOnTheWidestPictureTriangle) {
    // Two quads sharing corner places are one face, measured once.
    Shape s = picture_quad(2, 1);
    Shape next = picture_quad(2, 1, 1, 1, {2, 0, 0});
    for (auto& t : next.triangles)
        for (int i = 0; i < 3; ++i) t[i] += 4;
    for (auto& v : next.vertices) v.third_tex_coord.x += 1.0f;
    s.vertices.insert(s.vertices.end(), next.vertices.begin(), next.vertices.end());
    s.triangles.insert(s.triangles.end(), next.triangles.begin(), next.triangles.end());
    // A separate quad far away.
    Shape far = picture_quad(1, 3, 1, 1, {100, 0, 0});
    for (auto& t : far.triangles)
        for (int i = 0; i < 3; ++i) t[i] += 8;
    s.vertices.insert(s.vertices.end(), far.vertices.begin(), far.vertices.end());
    s.triangles.insert(s.triangles.end(), far.triangles.begin(), far.triangles.end());
    std::vector<glm::vec3> world;
    std::vector<glm::vec2> picture;
    for (const auto& v : s.vertices) {
        world.push_back(v.position);
        picture.push_back(v.third_tex_coord);
    }
    const auto scales = picture_scales(world, picture, s.triangles, "fixture", "s");
    ASSERT_TRUE(scales) << scales.error().message;
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ((*scales)[i], glm::vec2(2, 1)) << i;
    for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ((*scales)[i], glm::vec2(1, 3)) << i;

    Shape flat = picture_quad(2, 1, 1, 0);
    std::vector<glm::vec3> w;
    std::vector<glm::vec2> p;
    for (const auto& v : flat.vertices) {
        w.push_back(v.position);
        p.push_back(v.third_tex_coord);
    }
    const auto refused = picture_scales(w, p, flat.triangles, "fixture", "s");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "fixture: screen 's' has a face with no area in its picture coordinates");
}

TEST(MapBatchScreens, FaultsOfAScreenComeBackAsErrors) {
    Screens mirrored;
    mirrored.screen("a");
    mirrored.screen("s", Place{{}, {-1, 1, 1}});
    const auto refused = mirrored.join();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "fixture: screen 's' is mirrored, which would show its picture right to left");

    Screens flat;
    flat.screen("a");
    flat.screen("s", {}, picture_quad(1, 1, 0, 1));
    const auto no_area = flat.join();
    ASSERT_FALSE(no_area);
    EXPECT_EQ(no_area.error().message,
              "fixture: screen 's' has a face with no area in its picture coordinates");
    EXPECT_EQ(child_names(flat.graph, flat.root).size(), 2u) << "nothing removed before the fault";
}

}  // namespace join_screens_test_cases
}  // namespace client::scene
