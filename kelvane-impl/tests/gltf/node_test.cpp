#include <gtest/gtest.h>

#include <cmath>

#include "kelvane-impl/resource/gltf/node.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace {

using namespace kelvane_impl::resource::gltf;

::gltf::Node with_matrix(std::array<float, 16> m) {
    ::gltf::Node node;
    node.matrix = m;
    return node;
}

TEST(GltfNode, TakesTransformsApart) {
    struct Case {
        const char* what;
        ::gltf::Node node;
        glm::vec3 position;
        glm::quat rotation;  // w, x, y, z
        glm::vec3 scale;
    };
    ::gltf::Node plain;
    ::gltf::Node long_rotation;
    long_rotation.rotation = {0.0f, 0.0f, 0.0f, 2.0f};
    ::gltf::Node no_rotation;
    no_rotation.rotation = {0.0f, 0.0f, 0.0f, 0.0f};
    ::gltf::Node trs;
    trs.translation = {1.0f, -2.0f, 3.0f};
    trs.rotation = {0.0f, 0.0f, 0.6f, 0.8f};
    trs.scale = {2.0f, 2.0f, 2.0f};
    const Case cases[] = {
        {"nothing given", plain, {0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
        {"rotation of length 2", long_rotation, {0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
        {"rotation of length 0", no_rotation, {0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
        {"translation, rotation, scale", trs, {1, -2, 3}, {0.8f, 0, 0, 0.6f}, {2, 2, 2}},
        {"scale (2, 3, -4) and translation",
         with_matrix({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 1, 2, 3, 1}),
         {1, 2, 3},
         {1, 0, 0, 0},
         {2, 3, -4}},
        {"mirror in x",
         with_matrix({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         {0, 0, 0},
         {0, 0, 1, 0},
         {1, 1, -1}},
        // A quarter turn about z: columns (0, 1, 0), (-1, 0, 0), (0, 0, 1).
        {"quarter turn about z",
         with_matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         {0, 0, 0},
         {std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)},
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LocalTransform local = local_transform_of(c.node);
        EXPECT_EQ(local.position, c.position);
        EXPECT_EQ(local.scale, c.scale);
        EXPECT_NEAR(local.rotation.w, c.rotation.w, 1e-6f);
        EXPECT_NEAR(local.rotation.x, c.rotation.x, 1e-6f);
        EXPECT_NEAR(local.rotation.y, c.rotation.y, 1e-6f);
        EXPECT_NEAR(local.rotation.z, c.rotation.z, 1e-6f);
    }
    // The exact cases are exact.
    const LocalTransform scaled = local_transform_of(cases[4].node);
    EXPECT_EQ(scaled.rotation, glm::quat(1, 0, 0, 0));
    const LocalTransform mirrored = local_transform_of(cases[5].node);
    EXPECT_EQ(mirrored.rotation, glm::quat(0, 0, 1, 0));
}

TEST(GltfNode, NodesWithoutMeshesArePivotsAndMeshIndicesAreChecked) {
    ::gltf::Node node;
    node.name = "Lamp";
    node.light = 0;
    node.children = {1};
    node.translation = {0.0f, 4.0f, 0.0f};
    const glm::mat4 bind(2.0f);
    kelvane_impl::scene::node::Node built = import_pivot(node, bind);
    const auto* pivot = built.cast<kelvane_impl::scene::pivot::Pivot>();
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->base.name().text(), "Lamp");
    EXPECT_EQ(*pivot->base.local_transform().local_position(), glm::vec3(0, 4, 0));
    EXPECT_EQ(pivot->base.inv_bind_pose_transform, bind);

    const std::vector<MeshData> meshes(2);
    EXPECT_EQ(*node_mesh(node, meshes), nullptr);
    node.mesh = 1;
    EXPECT_EQ(*node_mesh(node, meshes), &meshes[1]);
    node.mesh = 2;
    const auto past = node_mesh(node, meshes);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().to_string(), "Invalid index");
}

}  // namespace
