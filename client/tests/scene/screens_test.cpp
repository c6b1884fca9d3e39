// Screens: the kinds and their materials, pad screen sizes, belt
// coordinates with the shared-geometry rule, and the dressing of each kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/scene/map_render.hpp"
#include "client/scene/pads.hpp"
#include "client/scene/screens.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::scene {
namespace screens_test_cases {

namespace ks = kelvane_impl::scene;
using kelvane_math::TriangleDefinition;
using ks::graph::NodeHandle;
using ks::mesh::buffer::VertexAttributeUsage;

class ScreenDressing : public ::testing::Test {
protected:
    ScreenDressing() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~ScreenDressing() override { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

class LogLines {
public:
    LogLines() { common::log::set_test_sink(&LogLines::keep, this); }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<LogLines*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

// Quads given by corners and their screen coordinates, two triangles each.
struct Screen {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uv;
    std::vector<TriangleDefinition> triangles;
    void quad(std::array<glm::vec3, 4> corners, std::array<glm::vec2, 4> coordinates) {
        const auto first = static_cast<std::uint32_t>(positions.size());
        positions.insert(positions.end(), corners.begin(), corners.end());
        uv.insert(uv.end(), coordinates.begin(), coordinates.end());
        triangles.push_back({{first, first + 1, first + 2}});
        triangles.push_back({{first, first + 2, first + 3}});
    }
    // l metres along x for u 0 → u1, w metres along z for v 0 → v1.
    void rectangle(float l, float w, float u1 = 1.0f, float v1 = 1.0f, glm::vec3 at = {}) {
        quad({at, at + glm::vec3(l, 0, 0), at + glm::vec3(l, 0, w), at + glm::vec3(0, 0, w)},
             {glm::vec2(0, 0), glm::vec2(u1, 0), glm::vec2(u1, v1), glm::vec2(0, v1)});
    }
    ks::mesh::surface::SurfaceResource resource() const {
        std::vector<ks::mesh::vertex::StaticVertex> vertices(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            vertices[i].position = positions[i];
            vertices[i].second_tex_coord = {};
            vertices[i].third_tex_coord = uv[i];
            vertices[i].normal = {0, 1, 0};
        }
        auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(
            std::span<const ks::mesh::vertex::StaticVertex>(vertices));
        return ks::mesh::surface::SurfaceResource::new_embedded(
            std::make_unique<ks::mesh::surface::SurfaceData>(std::move(*buffer),
                                                             ks::mesh::buffer::TriangleBuffer(triangles)));
    }
};

kelvane_material::MaterialResource plain() {
    return kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
}

NodeHandle add(ks::graph::Graph& graph, const std::string& name,
               const ks::mesh::surface::SurfaceResource& data) {
    return ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name))
        .with_surfaces({ks::mesh::surface::SurfaceBuilder(data).with_material(plain()).build()})
        .build(graph);
}

ks::mesh::Mesh& mesh_of(ks::graph::Graph& graph, NodeHandle h) {
    return *graph[h].cast_mut<ks::mesh::Mesh>();
}

std::vector<glm::vec2> read(const ks::mesh::Mesh& mesh, VertexAttributeUsage usage, std::size_t surface = 0) {
    auto data = mesh.surfaces()[surface].data->data_ref();
    std::vector<glm::vec2> out;
    for (const auto& v : data->vertex_buffer.iter()) out.push_back(*v.read_vec2(usage));
    return out;
}

std::optional<float> float_property(const kelvane_material::MaterialResource& resource,
                                    std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr || binding->as_property_group() == nullptr) return std::nullopt;
    const auto* property = binding->as_property_group()->property_ref(name);
    if (property == nullptr) return std::nullopt;
    const auto* value = std::get_if<kelvane_material::material_property::Float>(property);
    return value ? std::optional<float>(value->value) : std::nullopt;
}

common::Result<void> dress(ks::graph::Graph& graph, NodeHandle h, scene::screens::Load& load) {
    const std::string name(graph[h].base().name().text());
    std::string lowered = name;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto kind = scene::screens::kind_of(lowered);
    if (!kind) return common::fail("no screen");
    return scene::screens::dress(mesh_of(graph, h), *kind, name, load);
}

TEST(ScreenKinds, AreTestedInOrderUnderBothPrefixes) {
    using K = scene::screens::Kind;
    struct Case {
        const char* name;
        std::optional<K> kind;
    };
    for (const Case& c : {
             Case{"screen_shader_no_shadow_led_panel.003", K::LedPanel},
             Case{"x_shader_dynamic_led_panel", K::LedPanel},
             Case{"a_shader_dynamic_sea_shader_no_shadow_led_panel", K::LedPanel},
             Case{"ocean_shader_dynamic_sea", K::Sea},
             Case{"conveyor_belt_slow_shader_dynamic_belt", K::Belt},
             Case{"pad_shader_dynamic_pad_screen_turbo_a", K::PadScreen},
             Case{"signs_shader_no_shadow_sign_screen", K::SignScreen},
             Case{"led_panel", std::nullopt},
             Case{"shader_bake_led_panel", std::nullopt},
         })
        EXPECT_EQ(scene::screens::kind_of(c.name), c.kind) << c.name;
}

TEST(ScreenKinds, PadKindsTakeTheLongestNameFollowedByAnUnderscore) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> row;
    };
    for (const Case& c : {
             Case{"pad_shader_dynamic_pad_screen_spring1_a", 9u},
             Case{"pad_shader_dynamic_pad_screen_spring_a", 4u},
             Case{"pad_shader_dynamic_pad_screen_skisall_2", 8u},
             Case{"pad_screen_superturbo_x_pad_screen_turbo_y", 1u},
             Case{"pad_shader_dynamic_pad_screen_turbo", std::nullopt},
             Case{"pad_shader_dynamic_pad_screen_turbox_a", std::nullopt},
         })
        EXPECT_EQ(scene::pads::kind_of(c.name), c.row) << c.name;
}

TEST(PadScreenSizes, ARectangleGetsItsMetresPerUnit) {
    struct Case {
        float l, w, u1, v1;
        glm::vec2 size;
    };
    for (const Case& c :
         {Case{3.0f, 1.5f, 1.0f, 1.0f, {3.0f, 1.5f}}, Case{4.0f, 2.0f, 1.0f, 0.5f, {4.0f, 4.0f}}}) {
        Screen s;
        s.rectangle(c.l, c.w, c.u1, c.v1);
        auto sizes = scene::screens::pad_sizes(s.positions, s.uv, s.triangles, "t", "p");
        ASSERT_TRUE(sizes) << sizes.error().message;
        for (const glm::vec2 size : *sizes) {
            EXPECT_FLOAT_EQ(size.x, c.size.x);
            EXPECT_FLOAT_EQ(size.y, c.size.y);
        }
    }
}

TEST(PadScreenSizes, TwoScreensInOneMeshGetTheirOwnSizes) {
    Screen s;
    s.rectangle(3.0f, 1.5f);
    s.rectangle(6.0f, 1.0f, 1.0f, 1.0f, {10, 0, 0});
    auto sizes = scene::screens::pad_sizes(s.positions, s.uv, s.triangles, "t", "p");
    ASSERT_TRUE(sizes);
    EXPECT_EQ((*sizes)[0], glm::vec2(3.0f, 1.5f));
    EXPECT_EQ((*sizes)[4], glm::vec2(6.0f, 1.0f));
}

TEST(PadScreenSizes, TheUpperMiddleSampleIsTaken) {
    // A trapezoid: edges along u of 4 m and 2 m give {2, 4} → 4.
    Screen s;
    s.quad({glm::vec3(0, 0, 0), glm::vec3(4, 0, 0), glm::vec3(2, 0, 1), glm::vec3(0, 0, 1)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)});
    auto sizes = scene::screens::pad_sizes(s.positions, s.uv, s.triangles, "t", "p");
    ASSERT_TRUE(sizes);
    EXPECT_FLOAT_EQ((*sizes)[0].x, 4.0f);
    struct Case {
        std::vector<float> samples;
        float median;
    };
    for (const Case& c : {Case{{2, 4}, 4}, Case{{1, 2, 9}, 2}, Case{{9, 1, 2}, 2}, Case{{5}, 5}})
        EXPECT_EQ(scene::screens::upper_median(c.samples), c.median);
}

TEST(PadScreenSizes, DiagonalsAloneGiveNoSize) {
    Screen s;
    // u and v both change along every edge of the triangle.
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    s.uv = {{0, 0}, {1, 0.5f}, {0.5f, 1}};
    s.triangles = {{{0, 1, 2}}};
    auto sizes = scene::screens::pad_sizes(s.positions, s.uv, s.triangles, "screens", "Pad_x");
    ASSERT_FALSE(sizes);
    EXPECT_EQ(
        sizes.error().message,
        "track 'screens': pad screen 'Pad_x' piece 0 has no edge along its length, so its size is not known");
    // Steps of 0.0001 or less are no step: only the u edges count.
    Screen flat;
    flat.rectangle(2.0f, 1.0f, 1.0f, 0.0001f);
    auto none = scene::screens::pad_sizes(flat.positions, flat.uv, flat.triangles, "screens", "Pad_x");
    ASSERT_FALSE(none);
    EXPECT_EQ(
        none.error().message,
        "track 'screens': pad screen 'Pad_x' piece 0 has no edge along its width, so its size is not known");
}

TEST(BeltCoordinates, AcrossInMetresFromTheMiddleLine) {
    // 4 m wide across z, in two strips so v = 0.5 lies on an across edge.
    Screen s;
    s.quad({glm::vec3(0, 0, 0), glm::vec3(10, 0, 0), glm::vec3(10, 0, 2), glm::vec3(0, 0, 2)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.5f), glm::vec2(0, 0.5f)});
    s.quad({glm::vec3(0, 0, 2), glm::vec3(10, 0, 2), glm::vec3(10, 0, 4), glm::vec3(0, 0, 4)},
           {glm::vec2(0, 0.5f), glm::vec2(1, 0.5f), glm::vec2(1, 1), glm::vec2(0, 1)});
    auto belt = scene::screens::belt_coordinates(s.positions, s.uv, s.triangles, "t", "b");
    ASSERT_TRUE(belt) << belt.error().message;
    const std::vector<float> across{-2, -2, 0, 0, 0, 0, 2, 2};
    for (std::size_t i = 0; i < across.size(); ++i) {
        EXPECT_FLOAT_EQ((*belt)[i].coordinates.y, across[i]) << i;
        EXPECT_EQ((*belt)[i].coordinates.x, s.uv[i].x) << i;
        EXPECT_EQ((*belt)[i].half_width, glm::vec2(2.0f, 0.0f)) << i;
    }
}

TEST(BeltCoordinates, AcrossEdgesOffInUHaveNoWidth) {
    Screen s;
    s.quad({glm::vec3(0, 0, 0), glm::vec3(10, 0, 0), glm::vec3(10, 0, 3), glm::vec3(0, 0, 3)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1.001f, 1), glm::vec2(0.001f, 1)});
    auto belt = scene::screens::belt_coordinates(s.positions, s.uv, s.triangles, "screens", "Belt_x");
    ASSERT_FALSE(belt);
    EXPECT_EQ(
        belt.error().message,
        "track 'screens': belt 'Belt_x' has a vertex at [0, 0, 0] with no edge across the belt at its place, "
        "so its width is not known");
    // A seam: a vertex at an across edge's place shares its width.
    Screen seam;
    seam.rectangle(10.0f, 3.0f);
    seam.positions.push_back({0, 0, 0});
    seam.uv.push_back({0, 0});
    auto shared = scene::screens::belt_coordinates(seam.positions, seam.uv, seam.triangles, "t", "b");
    ASSERT_TRUE(shared);
    EXPECT_FLOAT_EQ(shared->back().coordinates.y, -1.5f);
}

TEST(BeltCoordinates, ATriangleNamingAMissingVertexIsAMapFault) {
    Screen s;
    s.rectangle(10.0f, 3.0f);
    s.triangles.push_back({{0, 1, 9}});
    const auto resource = s.resource();
    auto guard = resource.untyped.lock();
    auto* data = dynamic_cast<ks::mesh::surface::SurfaceData*>(guard->state.data());
    ASSERT_NE(data, nullptr);
    const auto done = scene::screens::belt_across_in_metres(*data, "t", "b");
    ASSERT_FALSE(done);
    EXPECT_EQ(
        done.error().message,
        "track 't': belt 'b': Triangle 2 of the surface names vertex 9, but the surface has 4 vertices.");
}

TEST_F(ScreenDressing, TwoBeltsSharingAGeometryAreRewrittenOnce) {
    Screen s;
    s.rectangle(10.0f, 3.0f);
    const auto shared = s.resource();
    ks::Scene scene = ks::Scene::create();
    const NodeHandle a = add(scene.graph, "Belt_shader_dynamic_belt_a", shared);
    const NodeHandle b = add(scene.graph, "Belt_shader_dynamic_belt_b", shared);
    const NodeHandle slow = add(scene.graph, "Conveyor_belt_slow_shader_dynamic_belt", Screen(s).resource());
    scene::screens::Load load;
    load.track = "screens";
    for (NodeHandle h : {a, b, slow}) ASSERT_TRUE(dress(scene.graph, h, load));
    for (NodeHandle h : {a, b}) {
        const auto across = read(mesh_of(scene.graph, h), VertexAttributeUsage::TexCoord2);
        EXPECT_FLOAT_EQ(across[0].y, -1.5f);
        EXPECT_FLOAT_EQ(across[2].y, 1.5f);
        EXPECT_EQ(read(mesh_of(scene.graph, h), VertexAttributeUsage::TexCoord0)[0], glm::vec2(1.5f, 0.0f));
    }
    EXPECT_EQ(mesh_of(scene.graph, a).surfaces()[0].data->untyped.identity(),
              mesh_of(scene.graph, b).surfaces()[0].data->untyped.identity());
    EXPECT_NE(mesh_of(scene.graph, a).surfaces()[0].data->untyped.identity(), shared.untyped.identity());
    EXPECT_EQ(load.materials.size(), 2u);
    EXPECT_TRUE(load.materials.contains("belt"));
    EXPECT_TRUE(load.materials.contains("belt_slow"));
}

TEST_F(ScreenDressing, LedPanelsOfBothPrefixesShareOneForwardMaterialWithoutShadows) {
    Screen s;
    s.rectangle(2.0f, 1.0f);
    ks::Scene scene = ks::Scene::create();
    const NodeHandle a = add(scene.graph, "Screen_shader_no_shadow_led_panel.003", s.resource());
    const NodeHandle b = add(scene.graph, "x_shader_dynamic_led_panel", s.resource());
    scene::screens::Load load;
    load.track = "screens";
    for (NodeHandle h : {a, b}) ASSERT_TRUE(dress(scene.graph, h, load));
    ASSERT_EQ(load.materials.size(), 1u);
    EXPECT_EQ(load.materials.begin()->first, "led_panel");
    for (NodeHandle h : {a, b}) {
        const auto& mesh = mesh_of(scene.graph, h);
        EXPECT_EQ(mesh.surfaces()[0].material->untyped.identity(),
                  load.materials["led_panel"].untyped.identity());
        EXPECT_EQ(mesh.render_path(), ks::mesh::RenderPath::Forward);
        EXPECT_FALSE(*mesh.base.cast_shadows);
    }
}

TEST_F(ScreenDressing, PadScreensTakeTheirRowAndTheirSizes) {
    Screen s;
    s.rectangle(3.0f, 1.5f);
    ks::Scene scene = ks::Scene::create();
    const NodeHandle spring1 = add(scene.graph, "pad_shader_dynamic_pad_screen_spring1_a", s.resource());
    const NodeHandle spring = add(scene.graph, "Pad_shader_no_shadow_pad_screen_spring_a", s.resource());
    const NodeHandle turbo = add(scene.graph, "Pad_shader_dynamic_pad_screen_turbo", s.resource());
    scene::screens::Load load;
    load.track = "screens";
    ASSERT_TRUE(dress(scene.graph, spring1, load));
    ASSERT_TRUE(dress(scene.graph, spring, load));
    EXPECT_EQ(float_property(load.materials.at("pad_screen_spring1"), "row"), 9.0f);
    EXPECT_EQ(float_property(load.materials.at("pad_screen_spring"), "row"), 4.0f);
    EXPECT_EQ(float_property(load.materials.at("pad_screen_spring"), "rows"), 13.0f);
    EXPECT_EQ(read(mesh_of(scene.graph, spring1), VertexAttributeUsage::TexCoord0)[2], glm::vec2(3.0f, 1.5f));
    auto refused = dress(scene.graph, turbo, load);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "track 'screens': the pad screen 'Pad_shader_dynamic_pad_screen_turbo' names no pad kind");
}

TEST_F(ScreenDressing, SignScreensLogTheirBillboardsOncePerMesh) {
    Screen s;
    s.rectangle(4.0f, 2.0f);
    for (auto& uv : s.uv) uv.x += 128.0f;
    Screen other;
    other.rectangle(4.0f, 2.0f, 1.0f, 1.0f, {10, 0, 0});
    for (auto& uv : other.uv) uv.x += 144.0f;
    ks::Scene scene = ks::Scene::create();
    const NodeHandle h =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name("Signs_shader_dynamic_sign_screen"))
            .with_surfaces({ks::mesh::surface::SurfaceBuilder(s.resource()).build(),
                            ks::mesh::surface::SurfaceBuilder(other.resource()).build()})
            .build(scene.graph);
    scene::screens::Load load;
    load.track = "screens";
    LogLines log;
    ASSERT_TRUE(dress(scene.graph, h, load));
    EXPECT_TRUE(
        log.has("track model 'screens': 2 trackside billboards on 'Signs_shader_dynamic_sign_screen' given "
                "their pictures"));
    EXPECT_EQ(float_property(load.materials.at("sign_screen"), "rows"), 6.0f);
    EXPECT_EQ(float_property(load.materials.at("sign_screen"), "columns"), 6.0f);
    const auto u = read(mesh_of(scene.graph, h), VertexAttributeUsage::TexCoord2, 1)[0].x;
    EXPECT_NE(u, 144.0f);
    EXPECT_EQ(std::fmod(u, 16.0f), 0.0f);
}

}  // namespace screens_test_cases
}  // namespace client::scene
