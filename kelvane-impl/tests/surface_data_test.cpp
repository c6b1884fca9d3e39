// Surface data: normals, tangents and transforms, copies sharing the cache
// index, the procedural shapes and built-ins, the ".surface" file form with
// its golden text, the loader and mutated files.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/mesh/surface/loader.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::scene::mesh::surface {
namespace {

namespace kv = kelvane_core::visitor;
using buffer::VertexAttributeDataType;
using buffer::VertexAttributeDescriptor;
using U = buffer::VertexAttributeUsage;

glm::vec3 position_of(const SurfaceData& data, std::size_t i) {
    return *data.vertex_buffer.get(i)->read_vec3(U::Position);
}
glm::vec3 normal_of(const SurfaceData& data, std::size_t i) {
    return *data.vertex_buffer.get(i)->read_vec3(U::Normal);
}
glm::vec4 tangent_of(const SurfaceData& data, std::size_t i) {
    return *data.vertex_buffer.get(i)->read_vec4(U::Tangent);
}

// One triangle (0,0,0), (1,0,0), (0,1,0) with uvs along the axes and +Z
// normals, in the StaticVertex layout.
SurfaceData one_triangle(glm::vec3 second = {1, 0, 0}) {
    const std::vector<StaticVertex> v = {
        StaticVertex::from_pos_uv_normal({0, 0, 0}, {0, 0}, {0, 0, 1}),
        StaticVertex::from_pos_uv_normal(second, {1, 0}, {0, 0, 1}),
        StaticVertex::from_pos_uv_normal({0, 1, 0}, {0, 1}, {0, 0, 1}),
    };
    return SurfaceData(*VertexBuffer::new_from_vertices(std::span<const StaticVertex>(v)),
                       TriangleBuffer(std::vector<TriangleDefinition>{{{0, 1, 2}}}));
}

void expect_near(glm::vec4 a, glm::vec4 b) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

TEST(SurfaceOperations, NormalsAndTangentsOfOneTriangle) {
    SurfaceData data = one_triangle();
    ASSERT_TRUE(data.calculate_normals().has_value());
    ASSERT_TRUE(data.calculate_tangents().has_value());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(normal_of(data, i), glm::vec3(0, 0, 1));
        expect_near(tangent_of(data, i), {1, 0, 0, 1});
    }
    EXPECT_EQ(data.vertex_buffer.modifications_count(), 2u);
}

TEST(SurfaceOperations, DegenerateTriangleIsLoggedAndFinishes) {
    SurfaceData data = one_triangle({0, 0, 0});
    kelvane_core::testing::StdoutCapture capture;
    const bool ok = data.calculate_tangents().has_value();
    const std::string out = capture.take();
    EXPECT_TRUE(ok);
    EXPECT_EQ(
        out.rfind(
            "[WARNING]: Degenerated triangle found when calculating tangents. Lighting may be incorrect! "
            "Triangle indices: TriangleDefinition([0, 1, 2]). Triangle vertices: [0.0, 0.0, 0.0]",
            0),
        0u)
        << out;
}

TEST(SurfaceOperations, MissingAttributesAndVertices) {
    // Position and Normal only.
    const std::vector<VertexAttributeDescriptor> layout = {
        {U::Position, VertexAttributeDataType::F32, 3, 0, 0, false},
        {U::Normal, VertexAttributeDataType::F32, 3, 0, 1, false}};
    SurfaceData data(
        *VertexBuffer::new_with_layout(layout, 3, buffer::BytesStorage(std::vector<std::uint8_t>(72))),
        TriangleBuffer(std::vector<TriangleDefinition>{{{0, 1, 2}}}));
    auto tangents = data.calculate_tangents();
    ASSERT_FALSE(tangents.has_value());
    EXPECT_EQ(tangents.error().to_string(), "No attribute with such usage: TexCoord0");
    EXPECT_EQ(data.vertex_buffer.modifications_count(), 0u);

    SurfaceData far = one_triangle();
    {
        auto access = far.geometry_buffer.modify();
        access.triangles()[0] = {{0, 9, 1}};
    }
    const auto before = far.vertex_buffer.raw_data();
    for (auto result : {far.calculate_normals(), far.calculate_tangents()}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().to_string(), "Triangle 0 names vertex 9, but the buffer has 3 vertices.");
    }
    EXPECT_EQ(far.vertex_buffer.raw_data(), before);

    // Without triangles no texture coordinates are needed: every tangent
    // direction is the fallback (0, 1, 0).
    SurfaceData lonely = one_triangle();
    {
        auto access = lonely.geometry_buffer.modify();
        access.clear();
    }
    ASSERT_TRUE(lonely.calculate_tangents().has_value());
    EXPECT_EQ(glm::vec3(tangent_of(lonely, 1)), glm::vec3(0, 1, 0));
}

TEST(SurfaceOperations, TransformScalesPositionsAndDirections) {
    SurfaceData data = one_triangle({2, 4, 6});
    ASSERT_TRUE(data.calculate_tangents().has_value());
    const glm::vec4 tangent = tangent_of(data, 1);
    ASSERT_TRUE(data.transform_geometry(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f))).has_value());
    EXPECT_EQ(position_of(data, 1), glm::vec3(4, 8, 12));
    EXPECT_EQ(normal_of(data, 1), glm::vec3(0, 0, 0.5f));
    expect_near(tangent_of(data, 1), {tangent.x / 2, tangent.y / 2, tangent.z / 2, tangent.w});

    ASSERT_TRUE(data.transform_geometry(glm::mat4(0.0f)).has_value());
    EXPECT_EQ(normal_of(data, 1), glm::vec3(0.0f));
    EXPECT_EQ(tangent_of(data, 1), glm::vec4(0, 0, 0, tangent.w));
}

TEST(SurfaceDataCopies, ShareTheCacheIndexAndKeepBlendShapes) {
    SurfaceData data = SurfaceData::make_unit_xy_quad();
    data.blend_shapes_container = BlendShapesContainer{{BlendShape{"smile", 50.0f}}, std::nullopt};
    SurfaceData copy = data;
    copy.cache_index()->set(7);
    EXPECT_EQ(data.cache_index()->get(), 7u);
    EXPECT_FALSE(SurfaceData().cache_index()->is_assigned());
    ASSERT_TRUE(copy.blend_shapes_container.has_value());

    kv::Visitor writer;
    ASSERT_TRUE(data.visit("SurfaceData", writer).has_value());
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    SurfaceData read;
    ASSERT_TRUE(read.visit("SurfaceData", *reader).has_value());
    EXPECT_FALSE(read.blend_shapes_container.has_value());
    EXPECT_EQ(read.vertex_buffer, data.vertex_buffer);
}

TEST(ProceduralShapes, CountsAndLandmarks) {
    struct Case {
        std::string name;
        SurfaceData data;
        std::uint32_t vertices;
        std::size_t triangles;
    };
    const glm::mat4 identity(1.0f);
    const std::vector<Case> cases = {
        {"cube", SurfaceData::make_cube(identity), 24, 12},
        {"sphere 32 × 32", SurfaceData::make_sphere(32, 32, 1.0f, identity), 1087, 1984},
        {"cylinder 32", SurfaceData::make_cylinder(32, 1.0f, identity), 134, 128},
        {"cone 32", SurfaceData::make_cone(32, 1.0f, identity), 130, 64},
        {"torus", SurfaceData(*torus().resource.data_ref()), 1089, 2048},
        {"unit quad", SurfaceData::make_unit_xy_quad(), 4, 2},
        {"sphere of no slices", SurfaceData::make_sphere(0, 8, 1.0f, identity), 0, 0},
        {"cylinder of no sides", SurfaceData::make_cylinder(0, 1.0f, identity), 0, 0},
        {"cone of no sides", SurfaceData::make_cone(0, 1.0f, identity), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.data.vertex_buffer.vertex_count(), c.vertices);
        EXPECT_EQ(c.data.geometry_buffer.size(), c.triangles);
    }
    const SurfaceData& cube_data = cases[0].data;
    for (std::size_t i = 0; i < 4; ++i) expect_near(tangent_of(cube_data, i), {1, 0, 0, 1});
    for (std::size_t i = 0; i < 24; ++i) {
        const glm::vec3 p = position_of(cube_data, i);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(std::abs(p[k]), 0.5f);
    }
    const SurfaceData moved = SurfaceData::make_cube(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    EXPECT_EQ(position_of(moved, 5), position_of(cube_data, 5) + glm::vec3(1, 2, 3));

    const SurfaceData& ring = cases[4].data;
    const glm::vec3 p0 = position_of(ring, 0), n0 = normal_of(ring, 0), p8 = position_of(ring, 8),
                    n8 = normal_of(ring, 8);
    for (auto [got, want] : {std::pair{p0, glm::vec3(1.25f, 0, 0)}, std::pair{n0, glm::vec3(1, 0, 0)},
                             std::pair{p8, glm::vec3(0, 0, 1.25f)}, std::pair{n8, glm::vec3(0, 0, 1)}}) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6f);
    }
    EXPECT_EQ(glm::vec4(tangent_of(cases[5].data, 0)), glm::vec4(0.0f));
}

TEST(BuiltInSurfaces, IdsUuidsAndOneBuild) {
    kelvane_resource::BuiltInResourcesContainer container;
    register_built_in_surfaces(container);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Cube Surface", "d3a4604a-e1c6-430b-b524-8d3213723952"},
        {"Quad Surface", "a124317f-640b-4c1b-9fdc-af62f745eeba"},
        {"Cylinder Surface", "16300ec8-4446-41a7-8ad6-9b45428d0b1b"},
        {"Sphere Surface", "ff1811ba-b9ad-4c37-89b8-503f79aaa4bd"},
        {"Cone Surface", "e4e79405-39c5-4fe4-ba3e-c961f3d7379e"},
        {"Torus Surface", "d2bb5455-c72e-475d-90da-e3a7bd5b7d07"},
    };
    const std::vector<const BuiltInSurface*> in_order = {&cube(),   &quad(), &cylinder(),
                                                         &sphere(), &cone(), &torus()};
    ASSERT_EQ(container.size(), 6u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(in_order[i]->id.string(), expected[i].first);
        EXPECT_EQ(in_order[i]->resource.untyped.resource_uuid().to_string(), expected[i].second);
        EXPECT_EQ(in_order[i]->resource.untyped.kind(), kelvane_resource::ResourceKind::External);
        ASSERT_NE(container.find(expected[i].first), nullptr);
    }
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] { seen[t] = sphere().resource.untyped.identity(); });
    }
    for (auto& thread : threads) thread.join();
    for (const void* identity : seen) EXPECT_EQ(identity, seen[0]);
    EXPECT_EQ(quad().resource.data_ref()->geometry_buffer.size(), 2u);
}

class SurfaceFile : public kelvane_resource::testing::DataFolderTest {
protected:
    SurfaceFile() : DataFolderTest("surface") {}
    void prepare(kelvane_resource::ResourceManager& manager) override { register_surfaces(manager); }
    static std::string file_text(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SurfaceFile, UnitQuadMatchesTheGoldenTextAndLoads) {
    SurfaceData quad_data = SurfaceData::make_unit_xy_quad();
    ASSERT_TRUE(quad_data.save("data/quad.surface").has_value());
    const std::string text = file_text("data/quad.surface");
    const std::string golden =
        std::string(VELARKIN_SOURCE_DIR) + "/kelvane-impl/tests/golden/unit_xy_quad.surface";
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") write(golden, text);
    EXPECT_EQ(text, file_text(golden));

    const auto loaded = kelvane_core::task::block_on(manager().request_untyped("data/quad.surface").wait());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    const SurfaceResource resource(*loaded);
    EXPECT_EQ(resource.data_ref()->vertex_buffer, quad_data.vertex_buffer);
    EXPECT_EQ(resource.data_ref()->geometry_buffer.triangles(), quad_data.geometry_buffer.triangles());

    SurfaceDataLoader loader;
    EXPECT_TRUE(loader.is_native_extension("SURFACE"));
    EXPECT_FALSE(loader.is_native_extension("surfaces"));
    auto io = manager().state()->resource_io();
    ASSERT_TRUE(
        kelvane_core::task::block_on(loader.convert("data/quad.surface", "data/quad.bin", io)).has_value());
    EXPECT_EQ(file_text("data/quad.bin").substr(0, 4), "QMWR");
    write("data/notes.txt", "not a surface");
    ASSERT_TRUE(
        kelvane_core::task::block_on(loader.convert("data/notes.txt", "data/notes.copy", io)).has_value());
    EXPECT_EQ(file_text("data/notes.copy"), "not a surface");
}

// Indices at or past the vertex count would be drawn from outside the
// vertex buffer; reading refuses them, naming the triangle, the index and
// the count, in both saved forms.
TEST(SurfaceIndices, IndicesPastTheVertexCountAreRefusedOnReading) {
    const SurfaceData cube = SurfaceData::make_cube(glm::mat4(1.0f));
    const std::uint32_t count = cube.vertex_buffer.vertex_count();
    ASSERT_EQ(count, 24u);
    const struct {
        std::size_t triangle;
        std::size_t corner;
        std::uint32_t index;
        std::string message;
    } cases[] = {
        {0, 0, 0x7fffffffu,
         "Triangle 0 of the surface names vertex 2147483647, but the surface has 24 vertices."},
        {11, 2, 24, "Triangle 11 of the surface names vertex 24, but the surface has 24 vertices."},
        {5, 1, 0xffffffffu,
         "Triangle 5 of the surface names vertex 4294967295, but the surface has 24 vertices."},
        {11, 2, 23, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        SurfaceData damaged = cube;
        damaged.geometry_buffer.modify().triangles()[c.triangle][c.corner] = c.index;
        EXPECT_EQ(damaged.index_problem(), c.message);
        kv::Visitor writer;
        ASSERT_TRUE(damaged.visit("SurfaceData", writer).has_value());
        const std::string text = *writer.save_ascii_to_string();
        const std::vector<std::vector<std::uint8_t>> forms{
            *writer.save_binary_to_memory(), std::vector<std::uint8_t>(text.begin(), text.end())};
        for (const auto& form : forms) {
            auto reader = kv::Visitor::load_from_memory(form);
            ASSERT_TRUE(reader.has_value());
            SurfaceData loaded;
            const auto result = loaded.visit("SurfaceData", *reader);
            if (c.message.empty()) {
                EXPECT_TRUE(result.has_value());
                EXPECT_EQ(loaded.geometry_buffer.triangles(), damaged.geometry_buffer.triangles());
            } else {
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error(), kv::VisitError::user(c.message));
            }
        }
    }
}

TEST_F(SurfaceFile, MutatedFilesNeverCrash) {
    SurfaceData cube_data = SurfaceData::make_cube(glm::mat4(1.0f));
    kv::Visitor writer;
    ASSERT_TRUE(cube_data.visit("SurfaceData", writer).has_value());
    const std::vector<common::testing::Bytes> seeds = {*writer.save_binary_to_memory(), [&] {
                                                           const std::string t =
                                                               *writer.save_ascii_to_string();
                                                           return common::testing::Bytes(t.begin(), t.end());
                                                       }()};
    common::testing::Mutator mutator(63,
                                     {"QMWR", "QMVT", "Data", "Length", "VertexCount", "<u32:4294967295>"});
    std::size_t accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto input = mutator.mutate(seeds[i % 2], seeds);
        auto reader = kv::Visitor::load_from_memory(input);
        if (!reader) continue;
        SurfaceData data;
        if (!data.visit("SurfaceData", *reader)) continue;
        ++accepted;
        // Whatever loads is whole: every vertex can be read through its views.
        (void)data.calculate_tangents();
        (void)data.transform_geometry(glm::mat4(2.0f));
        EXPECT_EQ(data.vertex_buffer.raw_data().size(),
                  std::size_t{data.vertex_buffer.vertex_count()} * data.vertex_buffer.vertex_size());
        for (const auto& triangle : data.geometry_buffer.triangles())
            for (const std::uint32_t index : triangle.indices)
                EXPECT_LT(index, data.vertex_buffer.vertex_count());
    }
    EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace kelvane_impl::scene::mesh::surface
