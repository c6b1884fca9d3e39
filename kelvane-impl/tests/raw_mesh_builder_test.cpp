#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "kelvane-impl/utils/raw_mesh_builder.hpp"

namespace {

using kelvane_impl::utils::RawMeshBuilder;
using kelvane_impl::utils::RawVertex;
using kelvane_math::TriangleDefinition;

// A vertex with a component that is not a float: compared exactly.
struct TaggedVertex {
    float u = 0.0f;
    std::uint32_t tag = 0;

    friend bool operator==(const TaggedVertex&, const TaggedVertex&) = default;
};
static_assert(sizeof(TaggedVertex) == 8, "TaggedVertex must have no padding");

TEST(RawMeshBuilder, RepeatedVerticesShareIndicesAndLeftoverCornersAreDropped) {
    const RawVertex a{1, 2, 3};
    const RawVertex b{4, 5, 6};
    const RawVertex c{7, 8, 9};
    RawMeshBuilder<RawVertex> builder(4, 8);
    std::vector<bool> fresh;
    for (const auto& v : {a, b, a, c, b}) fresh.push_back(builder.insert(v));
    EXPECT_EQ(fresh, (std::vector<bool>{true, true, false, true, false}));
    EXPECT_EQ(builder.indices(), (std::vector<std::uint32_t>{0, 1, 0, 2, 1}));

    const auto mesh = std::move(builder).build();
    EXPECT_EQ(mesh.vertices, (std::vector<RawVertex>{a, b, c}));
    EXPECT_EQ(mesh.triangles, (std::vector<TriangleDefinition>{{{0, 1, 0}}}));
}

TEST(RawMeshBuilder, TrianglesSharingAnEdgeAndSevenCorners) {
    const RawVertex p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0}, p3{0, 1, 0};
    RawMeshBuilder<RawVertex> quad(0, 0);
    for (const auto& v : {p0, p1, p2, p0, p2, p3}) quad.insert(v);
    const auto quad_mesh = std::move(quad).build();
    EXPECT_EQ(quad_mesh.vertices, (std::vector<RawVertex>{p0, p1, p2, p3}));
    EXPECT_EQ(quad_mesh.triangles, (std::vector<TriangleDefinition>{{{0, 1, 2}}, {{0, 2, 3}}}));

    RawMeshBuilder<RawVertex> seven(8, 8);
    for (int i = 0; i < 7; ++i) seven.insert(RawVertex{static_cast<float>(i), 0, 0});
    const auto seven_mesh = std::move(seven).build();
    EXPECT_EQ(seven_mesh.vertices.size(), 7u);
    EXPECT_EQ(seven_mesh.triangles, (std::vector<TriangleDefinition>{{{0, 1, 2}}, {{3, 4, 5}}}));

    const auto empty = RawMeshBuilder<RawVertex>(0, 0).build();
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.triangles.empty());
}

TEST(RawMeshBuilder, SignedZerosAndNotANumberStayApart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RawMeshBuilder<RawVertex> builder(4, 4);
    EXPECT_TRUE(builder.insert(RawVertex{0, 0, 0}));
    EXPECT_TRUE(builder.insert(RawVertex{-0.0f, 0, 0}));  // equal as floats, other bytes
    EXPECT_TRUE(builder.insert(RawVertex{nan, 0, 0}));
    EXPECT_TRUE(builder.insert(RawVertex{nan, 0, 0}));  // never equal to itself
    EXPECT_FALSE(builder.insert(RawVertex{-0.0f, 0, 0}));
    EXPECT_EQ(builder.indices(), (std::vector<std::uint32_t>{0, 1, 2, 3, 1}));
    EXPECT_EQ(std::move(builder).build().vertices.size(), 4u);
}

TEST(RawMeshBuilder, OtherComponentsCompareExactly) {
    RawMeshBuilder<TaggedVertex> builder(4, 4);
    EXPECT_TRUE(builder.insert({0.5f, 1}));
    EXPECT_TRUE(builder.insert({0.5f, 2}));
    EXPECT_FALSE(builder.insert({0.5f, 1}));
    const auto mesh = std::move(builder).build();
    EXPECT_EQ(mesh.vertices, (std::vector<TaggedVertex>{{0.5f, 1}, {0.5f, 2}}));
    EXPECT_EQ(mesh.triangles, (std::vector<TriangleDefinition>{{{0, 1, 0}}}));
}

}  // namespace
