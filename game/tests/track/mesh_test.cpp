#include "game/track/mesh.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/tests/support/glb_builder.hpp"
#include "game/tests/support/numbers.hpp"
#include "game/track/map_glb.hpp"
#include "game/track/node_name.hpp"

namespace {

using game::sim::Fixed;
using game::sim::Vec3;
using game::tests::GlbBuilder;
using game::tests::NodeDesc;
using game::track::MeshTriangle;
using game::track::NodeMatrix;
using game::track::SurfacedTriangle;
using game::track::SurfaceKind;
using ::testing::HasSubstr;

struct MeshMap {
    std::vector<std::uint8_t> bytes;
    ::gltf::Glb glb;

    std::span<const std::uint8_t> bin() const { return glb.bin.value_or(std::span<const std::uint8_t>()); }
};

MeshMap read_mesh(const GlbBuilder& b) {
    MeshMap map{b.build(), {}};
    auto glb = game::track::read_map_glb(map.bytes);
    EXPECT_TRUE(glb) << glb.error().message;
    if (glb) map.glb = std::move(*glb);
    return map;
}

using game::tests::v;

NodeMatrix scaled(float sx, float sy, float sz) {
    ::gltf::Node node;
    node.scale = {sx, sy, sz};
    return game::track::local_matrix(node);
}

TEST(ReadMesh, ReadsPrimitivesInOrderWithTheirSurfaces) {
    GlbBuilder b;
    const std::uint32_t box = b.add_box_mesh({1, 2, 3}, b.add_material("Grass.003"));
    // A second primitive without indices: 7 vertices make two triangles, the
    // seventh belongs to none but still counts as a position.
    const std::uint32_t loose =
        b.add_positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {9, 9, 9}});
    b.add_primitive(box, loose, std::nullopt, b.add_material("darkgrass"));
    // A third without a material.
    b.add_primitive(box, loose, b.add_indices({6, 5, 4}, ::gltf::ComponentType::UnsignedByte), std::nullopt);
    const MeshMap map = read_mesh(b);

    const auto mesh = game::track::read_mesh(map.glb.document, box, map.bin());
    ASSERT_TRUE(mesh) << mesh.error().message;
    EXPECT_EQ(mesh->positions.size(), 8u + 7u + 7u);
    ASSERT_EQ(mesh->triangles.size(), 12u + 2u + 1u);
    EXPECT_EQ(mesh->triangles[0].surface, SurfaceKind::Grass);
    EXPECT_EQ(mesh->triangles[0].material, "Grass");
    EXPECT_EQ(mesh->triangles[0].a, (game::track::Point3f{-1, -2, -3}));

    // Indices count within each primitive's own positions.
    EXPECT_EQ(mesh->triangles[12],
              (MeshTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, std::nullopt, "darkgrass"}));
    EXPECT_EQ(mesh->triangles[13].a, (game::track::Point3f{2, 0, 0}));
    EXPECT_EQ(mesh->triangles[14], (MeshTriangle{{9, 9, 9}, {2, 1, 0}, {3, 0, 0}, std::nullopt, ""}));
}

TEST(ReadMesh, ReadsSparsePositions) {
    GlbBuilder b;
    const std::uint32_t positions = b.add_positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    b.make_sparse(positions, {1}, ::gltf::ComponentType::UnsignedShort, {5, 6, 7});
    const std::uint32_t mesh = b.add_mesh(positions, std::nullopt, b.add_material("road"));
    const MeshMap map = read_mesh(b);
    const auto data = game::track::read_mesh(map.glb.document, mesh, map.bin());
    ASSERT_TRUE(data) << data.error().message;
    ASSERT_EQ(data->triangles.size(), 1u);
    EXPECT_EQ(data->triangles[0].b, (game::track::Point3f{5, 6, 7}));
}

TEST(ReadMesh, RefusesAnIndexPastThePositions) {
    GlbBuilder b;
    const std::uint32_t positions = b.add_positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::uint32_t mesh = b.add_mesh(positions, b.add_indices({0, 1, 2, 0, 2, 3}), std::nullopt, "Ramp");
    const MeshMap map = read_mesh(b);
    const auto data = game::track::read_mesh(map.glb.document, mesh, map.bin());
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message, "primitive 0 of mesh 'Ramp' has vertex index 3, past its 3 positions");
}

std::vector<MeshTriangle> one_triangle(std::optional<SurfaceKind> surface, std::string material) {
    return {MeshTriangle{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, surface, std::move(material)}};
}

TEST(SurfacedTriangles, TheNodeNameCanOverrideTheMaterial) {
    struct Case {
        const char* node;
        std::optional<SurfaceKind> material;
        SurfaceKind expected;
    };
    const Case cases[] = {
        {"Wall_material_ice", SurfaceKind::Grass, SurfaceKind::Ice},
        {"x_material_foo_material_mud", std::nullopt, SurfaceKind::Mud},
        {"x_material_mud_material_foo", std::nullopt, SurfaceKind::Mud},
        {"fence_invisible_col.004", std::nullopt, SurfaceKind::Wall},
        {"bridge_invisible_col_material_ice", SurfaceKind::Sand, SurfaceKind::Wall},
        {"road_left", SurfaceKind::Gravel, SurfaceKind::Gravel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const auto out = game::track::surfaced_triangles(
            c.node, game::track::node_key(c.node), NodeMatrix::identity(), one_triangle(c.material, "m"));
        ASSERT_TRUE(out) << out.error().message;
        ASSERT_EQ(out->size(), 1u);
        EXPECT_EQ((*out)[0].surface, c.expected);
    }
}

TEST(SurfacedTriangles, ATriangleWithoutSurfaceNamesTheNodeAndMaterial) {
    const auto out = game::track::surfaced_triangles("Hill.002", "hill", NodeMatrix::identity(),
                                                     one_triangle(std::nullopt, "darkgrass"));
    ASSERT_FALSE(out);
    EXPECT_EQ(
        out.error().message,
        "mesh 'Hill.002' uses material 'darkgrass', which names no surface. Name the material after a "
        "surface "
        "(asphalt, concrete, kerb, dirt, gravel, grass, turf, sand, ice, snow, metal, wood, plastic, wall, "
        "mud), tag the mesh `material_<surface>`, or name it `no_col_` if it is decoration.");
    const auto empty = game::track::surfaced_triangles("Hill", "hill", NodeMatrix::identity(), {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(SurfacedTriangles, AMirrorReversesTheWinding) {
    struct Case {
        std::array<float, 3> scale;
        SurfacedTriangle expected;
    };
    const Case cases[] = {
        {{1, 1, 1}, {v(0, 0, 0), v(1, 0, 0), v(0, 0, 1), SurfaceKind::Kerb}},
        {{-1, 1, 1}, {v(0, 0, 0), v(0, 0, 1), v(-1, 0, 0), SurfaceKind::Kerb}},
        {{-1, -1, 1}, {v(0, 0, 0), v(-1, 0, 0), v(0, 0, 1), SurfaceKind::Kerb}},
    };
    for (const Case& c : cases) {
        const auto out =
            game::track::surfaced_triangles("kerb", "kerb", scaled(c.scale[0], c.scale[1], c.scale[2]),
                                            one_triangle(SurfaceKind::Kerb, "kerb"));
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ((*out)[0], c.expected);
    }
}

TEST(MoverTriangles, ANodeBeforeItsChildrenAndNoColSubtreesSkipped) {
    GlbBuilder b;
    const std::uint32_t metal = b.add_material("metal");
    const std::uint32_t plane = b.add_plane_mesh(1.0f, metal);
    const std::uint32_t root = b.add_node({.name = "mover_lift", .mesh = plane});
    const std::uint32_t arm = b.add_node({.name = "arm", .translation = game::tests::Vec3f{0, 10, 0}});
    const std::uint32_t hand =
        b.add_node({.name = "hand.001", .translation = game::tests::Vec3f{0, 5, 0}, .mesh = plane});
    const std::uint32_t deco =
        b.add_node({.name = "Lamp_No_Col", .mesh = b.add_plane_mesh(1.0f, std::nullopt)});
    const std::uint32_t under_deco = b.add_node({.name = "bolt", .mesh = plane});
    b.add_child(root, arm);
    b.add_child(arm, hand);
    b.add_child(root, deco);
    b.add_child(deco, under_deco);
    const MeshMap map = read_mesh(b);

    std::vector<SurfacedTriangle> out;
    const auto done =
        game::track::collect_mover_triangles(map.glb.document, root, NodeMatrix::identity(), map.bin(), out);
    ASSERT_TRUE(done) << done.error().message;
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].a.y, Fixed(0.0));
    EXPECT_EQ(out[2].a.y, Fixed(15.0));
    EXPECT_EQ(out[3].surface, SurfaceKind::Metal);

    // A child without a surface ends the collection with its error.
    b.add_child(arm, b.add_node({.name = "Sign", .mesh = b.add_plane_mesh(1.0f, b.add_material("Paint"))}));
    const MeshMap broken = read_mesh(b);
    out.clear();
    const auto failed = game::track::collect_mover_triangles(broken.glb.document, root,
                                                             NodeMatrix::identity(), broken.bin(), out);
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error().message, HasSubstr("mesh 'Sign' uses material 'Paint'"));
}

TEST(MeshObb, BoxOfThePlacedVertices) {
    ::gltf::Node node;
    node.translation = {10, 0, 0};
    node.scale = {2, 1, 0};  // flat along z: that axis has no direction
    const std::vector<game::track::Point3f> positions = {{-1, 0, 4}, {3, 2, 4}, {1, 1, 4}};
    const auto box = game::track::mesh_obb(positions, game::track::local_matrix(node));
    ASSERT_TRUE(box) << box.error().message;
    EXPECT_EQ(box->center, v(12, 1, 0));
    EXPECT_EQ(box->axis0, v(1, 0, 0));
    EXPECT_EQ(box->axis1, v(0, 1, 0));
    EXPECT_EQ(box->axis2, v(0, 0, 0));
    EXPECT_EQ(box->half0, Fixed(4.0));
    EXPECT_EQ(box->half1, Fixed(1.0));
    EXPECT_EQ(box->half2, Fixed(0.0));

    const std::vector<game::track::Point3f> huge = {{-3e38f, 0, 0}, {3e38f, 0, 0}};
    EXPECT_FALSE(game::track::mesh_obb(huge, NodeMatrix::identity()));
}

TEST(CanonicalOrder, SortsByCoordinateBitsThenSurfaceName) {
    const auto tri = [](double ax, SurfaceKind s) {
        return SurfacedTriangle{v(ax, 0, 0), v(0, 0, 0), v(0, 0, 0), s};
    };
    std::vector<SurfacedTriangle> triangles = {
        tri(-2.0, SurfaceKind::Asphalt), tri(-0.0, SurfaceKind::Asphalt), tri(-1.0, SurfaceKind::Asphalt),
        tri(1.0, SurfaceKind::Asphalt),  tri(0.0, SurfaceKind::Kerb),     tri(0.0, SurfaceKind::Gravel),
        tri(0.0, SurfaceKind::Grass),    tri(0.0, SurfaceKind::Concrete), tri(0.0, SurfaceKind::Asphalt),
    };
    game::track::canonical_order(triangles);
    const std::vector<SurfacedTriangle> expected = {
        tri(0.0, SurfaceKind::Asphalt),  tri(0.0, SurfaceKind::Concrete), tri(0.0, SurfaceKind::Grass),
        tri(0.0, SurfaceKind::Gravel),   tri(0.0, SurfaceKind::Kerb),     tri(1.0, SurfaceKind::Asphalt),
        tri(-0.0, SurfaceKind::Asphalt), tri(-1.0, SurfaceKind::Asphalt), tri(-2.0, SurfaceKind::Asphalt),
    };
    ASSERT_EQ(triangles.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(triangles[i].a.x.to_bits(), expected[i].a.x.to_bits());
        EXPECT_EQ(triangles[i].surface, expected[i].surface);
    }
    // A later coordinate decides only when the earlier ones are equal.
    std::vector<SurfacedTriangle> later = {{v(1, 0, 0), v(0, 0, 0), v(0, 0, 5), SurfaceKind::Asphalt},
                                           {v(1, 0, 0), v(0, 0, 0), v(0, 0, 2), SurfaceKind::Mud}};
    game::track::canonical_order(later);
    EXPECT_EQ(later[0].c.z, Fixed(2.0));
}

}  // namespace
