// Tile colliders: the shapes a tile appends for the tile map collider, the
// custom collider's text, and stored colliders.

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/tilemap/tile_collider.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tile_collider {
namespace {

namespace kv = kelvane_core::visitor;

using kelvane_resource::ResourceKind;
using kelvane_resource::UntypedResource;
using testing::put;
using testing::reader_of;

TileCollider custom_collider(std::vector<glm::vec2> vertices, std::vector<TriangleDefinition> triangles) {
    auto data = std::make_unique<CustomTileCollider>();
    data->vertices = std::move(vertices);
    data->triangles = std::move(triangles);
    return collider_case::Custom{CustomTileColliderResource::new_embedded(std::move(data))};
}

TileCollider split_square() {
    return custom_collider({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{{0, 1, 2}}, {{0, 2, 3}}});
}

TEST(CustomTileColliderText, VerticesThenTriangles) {
    struct Case {
        std::vector<glm::vec2> vertices;
        std::vector<TriangleDefinition> triangles;
        std::string_view text;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         {{{0, 1, 2}}, {{0, 2, 3}}},
         "(0, 0) (1, 0) (1, 1) (0, 1) [0, 1, 2] [0, 2, 3]"},
        {{}, {}, ""},
        {{{0.25f, 1}}, {}, "(0.25, 1)"},
        {{{0.5f, -0.1f}, {1e20f, 1e-7f}}, {}, "(0.5, -0.1) (100000000000000000000, 0.0000001)"},
        {{{-0.0f, 123.25f}, {-1.5e-3f, 16777216.0f}}, {}, "(-0, 123.25) (-0.0015, 16777216)"},
        {{}, {{{4000000000u, 0, 7}}}, "[4000000000, 0, 7]"},
    };
    for (const Case& c : cases) {
        CustomTileCollider collider;
        collider.vertices = c.vertices;
        collider.triangles = c.triangles;
        EXPECT_EQ(display_text(collider), c.text);
    }
    EXPECT_EQ(debug_text(split_square()), "Custom((0, 0) (1, 0) (1, 1) (0, 1) [0, 1, 2] [0, 2, 3])");
    EXPECT_EQ(debug_text(TileCollider(collider_case::Custom{CustomTileColliderResource(
                  UntypedResource::new_pending(kelvane_resource::Uuid::new_v4(), ResourceKind::External))})),
              "Custom(unloaded)");
    EXPECT_EQ(debug_text(TileCollider()), "None");
    EXPECT_EQ(debug_text(TileCollider(collider_case::Rectangle{})), "Rectangle");
    EXPECT_EQ(debug_text(TileCollider(collider_case::Mesh{})), "Mesh");
}

struct Build {
    TileCollider collider;
    glm::vec3 position;
};

struct ShapeCase {
    std::string_view name;
    std::vector<Build> builds;  // one after the other into the same lists
    glm::mat4 transform;
    std::vector<glm::vec2> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// A transform whose bottom row gives w = `w` for every point.
glm::mat4 with_w(float w) {
    glm::mat4 m(1.0f);
    m[3][3] = w;
    return m;
}

TEST(BuildColliderShape, AppendsEachTilesTrianglesInPlace) {
    const glm::mat4 identity(1.0f);
    const TileCollider rectangle = collider_case::Rectangle{};
    const TileCollider triangle = custom_collider({{0, 0}, {1, 0}, {0.5f, 1}}, {{{0, 1, 2}}});
    const std::vector<ShapeCase> cases = {
        {"a rectangle at (2, 3)",
         {{rectangle, {2, 3, 0}}},
         identity,
         {{2, 3}, {3, 3}, {3, 4}, {2, 4}},
         {{0, 1, 2}, {0, 2, 3}}},
        {"two rectangles",
         {{rectangle, {0, 0, 0}}, {rectangle, {5, 0, 0}}},
         identity,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 0}, {6, 0}, {6, 1}, {5, 1}},
         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}},
        {"w = 0 leaves the points undivided",
         {{rectangle, {2, 3, 0}}},
         with_w(0.0f),
         {{2, 3}, {3, 3}, {3, 4}, {2, 4}},
         {{0, 1, 2}, {0, 2, 3}}},
        {"w = 2 halves them",
         {{rectangle, {2, 4, 0}}},
         with_w(2.0f),
         {{1, 2}, {1.5f, 2}, {1.5f, 2.5f}, {1, 2.5f}},
         {{0, 1, 2}, {0, 2, 3}}},
        {"a translation carries the points",
         {{rectangle, {0, 0, 0}}},
         glm::translate(glm::mat4(1.0f), glm::vec3(10, -1, 0)),
         {{10, -1}, {11, -1}, {11, 0}, {10, 0}},
         {{0, 1, 2}, {0, 2, 3}}},
        {"a custom triangle after one rectangle",
         {{rectangle, {0, 0, 0}}, {triangle, {3, 1, 0}}},
         identity,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {3, 1}, {4, 1}, {3.5f, 2}},
         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}},
        {"None and Mesh add nothing",
         {{TileCollider(collider_case::None{}), {1, 1, 0}}, {TileCollider(collider_case::Mesh{}), {1, 1, 0}}},
         identity,
         {},
         {}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<glm::vec2> vertices;
        std::vector<TriangleDefinition> triangles;
        for (const Build& b : c.builds)
            build_collider_shape(b.collider, c.transform, b.position, vertices, triangles);
        EXPECT_EQ(vertices, c.vertices);
        std::vector<std::array<std::uint32_t, 3>> indices;
        for (const TriangleDefinition& t : triangles) indices.push_back(t.indices);
        EXPECT_EQ(indices, c.triangles);
    }
}

TEST(BuildColliderShape, ACustomColliderStillLoadingAddsNothingUntilLoaded) {
    const CustomTileColliderResource resource(
        UntypedResource::new_pending(kelvane_resource::Uuid::new_v4(), ResourceKind::External));
    const TileCollider collider = collider_case::Custom{resource};
    std::vector<glm::vec2> vertices;
    std::vector<TriangleDefinition> triangles;
    build_collider_shape(collider, glm::mat4(1.0f), {0, 0, 0}, vertices, triangles);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(triangles.empty());

    auto data = std::make_unique<CustomTileCollider>();
    data->vertices = {{0, 0}, {1, 0}, {1, 1}};
    data->triangles = {{{0, 1, 2}}};
    resource.untyped.commit_ok(std::move(data));
    build_collider_shape(collider, glm::mat4(1.0f), {0, 0, 0}, vertices, triangles);
    EXPECT_EQ(vertices.size(), 3u);
    EXPECT_EQ(triangles.size(), 1u);
}

TEST(BuildColliderShape, ATriangleNamingAMissingVertexIsLeftOutAndReportedOnce) {
    const TileCollider rectangle = collider_case::Rectangle{};
    const TileCollider bad =
        custom_collider({{0, 0}, {1, 0}, {1, 1}}, {{{0, 1, 2}}, {{0, 1, 3}}, {{9, 0, 1}}});
    const auto uuid = std::get<collider_case::Custom>(bad).value.untyped.resource_uuid();
    std::vector<glm::vec2> vertices;
    std::vector<TriangleDefinition> triangles;
    kelvane_core::testing::StdoutCapture capture;
    build_collider_shape(rectangle, glm::mat4(1.0f), {0, 0, 0}, vertices, triangles);
    build_collider_shape(bad, glm::mat4(1.0f), {1, 0, 0}, vertices, triangles);
    build_collider_shape(bad, glm::mat4(1.0f), {2, 0, 0}, vertices, triangles);
    const std::string out = capture.take();
    EXPECT_EQ(out, "[ERROR]: Tile collider " + uuid.to_string() +
                       ": triangle 1 names vertex 3, but it has 3 vertices\n");
    ASSERT_EQ(vertices.size(), 10u);
    ASSERT_EQ(triangles.size(), 4u);
    EXPECT_EQ(triangles[2].indices, (std::array<std::uint32_t, 3>{4, 5, 6}));
    EXPECT_EQ(triangles[3].indices, (std::array<std::uint32_t, 3>{7, 8, 9}));
    for (const TriangleDefinition& t : triangles) {
        for (std::uint32_t i : t.indices) EXPECT_LT(i, vertices.size());
    }
}

class TileColliderStored : public testing::TileSetManagerTest {};

TEST_F(TileColliderStored, AnUnknownIdFailsAndKeepsTheCollider) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Value");
        put(writer, "Id", std::uint32_t{7});
    }
    kv::Visitor reader = reader_with_manager(writer);
    TileCollider collider = split_square();
    const auto before = std::get<collider_case::Custom>(collider).value;
    const auto result = collider.visit("Value", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kv::VisitError::user("Unknown ID for type `TileCollider`: `7`"));
    ASSERT_TRUE(std::holds_alternative<collider_case::Custom>(collider));
    EXPECT_EQ(std::get<collider_case::Custom>(collider).value, before);
}

TEST_F(TileColliderStored, EveryCaseRoundTripsAndCustomCopiesShareTheirResource) {
    const std::vector<TileCollider> colliders = {TileCollider(collider_case::None{}),
                                                 TileCollider(collider_case::Rectangle{}), split_square(),
                                                 TileCollider(collider_case::Mesh{})};
    kv::Visitor writer;
    for (std::size_t i = 0; i < colliders.size(); ++i) {
        TileCollider copy = colliders[i];
        ASSERT_TRUE(copy.visit("Collider" + std::to_string(i), writer).has_value());
    }
    kv::Visitor reader = reader_with_manager(writer);
    for (std::size_t i = 0; i < colliders.size(); ++i) {
        TileCollider read = collider_case::Rectangle{};
        ASSERT_TRUE(read.visit("Collider" + std::to_string(i), reader).has_value());
        EXPECT_EQ(read.index(), colliders[i].index());
        EXPECT_EQ(debug_text(read), debug_text(colliders[i]));
    }
    const TileCollider copy = colliders[2];
    EXPECT_EQ(std::get<collider_case::Custom>(copy).value,
              std::get<collider_case::Custom>(colliders[2]).value);
}

TEST_F(TileColliderStored, SavedColliderReadsBack) {
    CustomTileCollider collider;
    collider.vertices = {{0, 0}, {0.5f, 1}, {1, 0}};
    collider.triangles = {{{0, 1, 2}}};
    EXPECT_FALSE(collider.can_be_saved());
    ASSERT_TRUE(collider.save("data/shape.collider").has_value());
    auto bytes = kelvane_core::io::load_file("data/shape.collider");
    ASSERT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader.has_value());
    CustomTileCollider read;
    ASSERT_TRUE(read.visit("CustomTileCollider", *reader).has_value());
    EXPECT_EQ(read, collider);
    const auto clone = collider.try_clone_box();
    EXPECT_EQ(*dynamic_cast<CustomTileCollider*>(clone.get()), collider);
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tile_collider
