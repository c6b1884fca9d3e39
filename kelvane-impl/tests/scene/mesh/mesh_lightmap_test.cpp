// A scene's baked lightmap applied to its meshes: the content hash saved
// lightmaps are keyed by, patches written into shared surface data once,
// one material copy per lit surface with the lightmap texture bound, and
// patches that do not fit their data refused with a warning.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/lightmap.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::mesh::lightmap_tests {

using base::BaseBuilder;
using buffer::VertexAttributeDataType;
using buffer::VertexAttributeDescriptor;
using buffer::VertexAttributeUsage;
using node::NodeHandle;
using surface::SurfaceBuilder;
using surface::SurfaceData;
using surface::SurfaceResource;
using utils::lightmap::Lightmap;
using utils::lightmap::LightmapEntry;
using utils::lightmap::SurfaceDataPatch;

SurfaceResource embedded(SurfaceData data) {
    return SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
}

// Three vertices of 32 bytes (position, normal, first texture coordinates),
// each byte numbered, and one triangle.
SurfaceData thirty_two_byte_data() {
    const VertexAttributeDescriptor layout[] = {
        {VertexAttributeUsage::Position, VertexAttributeDataType::F32, 3, 0, 0, false},
        {VertexAttributeUsage::Normal, VertexAttributeDataType::F32, 3, 0, 1, false},
        {VertexAttributeUsage::TexCoord0, VertexAttributeDataType::F32, 2, 0, 2, false}};
    std::vector<std::uint8_t> bytes(96);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    auto vertices = buffer::VertexBuffer::new_with_layout(layout, 3, buffer::BytesStorage(std::move(bytes)));
    EXPECT_TRUE(vertices.has_value());
    return SurfaceData(std::move(*vertices), buffer::TriangleBuffer({{0, 1, 2}}));
}

// A vertex of `size` bytes of Custom attributes (four floats each, the last
// as many as the size leaves), no vertices.
SurfaceData wide_data(std::size_t size) {
    std::vector<VertexAttributeDescriptor> layout;
    for (std::size_t used = 0, i = 0; used < size; ++i) {
        const auto components = static_cast<std::uint8_t>(std::min<std::size_t>(4, (size - used) / 4));
        layout.push_back({static_cast<VertexAttributeUsage>(
                              static_cast<std::uint32_t>(VertexAttributeUsage::TexCoord2) + i),
                          VertexAttributeDataType::F32, components, 0, static_cast<std::uint8_t>(i), false});
        used += components * 4u;
    }
    auto vertices = buffer::VertexBuffer::new_with_layout(
        layout, 1, buffer::BytesStorage(std::vector<std::uint8_t>(size)));
    EXPECT_TRUE(vertices.has_value()) << (vertices ? "" : vertices.error().to_string());
    return SurfaceData(std::move(*vertices), buffer::TriangleBuffer({{0, 0, 0}}));
}

std::vector<glm::vec2> coordinates(std::size_t count) {
    std::vector<glm::vec2> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({0.5f + i, -0.25f * i});
    return out;
}

void add_patch(Lightmap& lightmap, const SurfaceData& data, SurfaceDataPatch patch) {
    lightmap.patches[content_hash(data)] = utils::lightmap::SurfaceDataPatchWrapper{std::move(patch)};
}

const kelvane_material::MaterialTextureBinding* lightmap_binding(
    const kelvane_material::MaterialResource& material) {
    const auto* binding = material.data_ref()->binding_ref("lightmapTexture");
    return binding == nullptr ? nullptr : binding->as_texture();
}

TEST(LightmapContentHash, IsTheValueSavedLightmapsAreKeyedBy) {
    EXPECT_EQ(content_hash(SurfaceData()), 0x9e3779b9ull);
    EXPECT_EQ(content_hash(SurfaceData::make_unit_xy_quad()), 0x3e1e38f9064aa8e6ull);
    // Every triangle index and vertex byte counts.
    SurfaceData quad = SurfaceData::make_unit_xy_quad();
    quad.geometry_buffer.modify().triangles()[1].indices[2] ^= 1;
    EXPECT_NE(content_hash(quad), 0x3e1e38f9064aa8e6ull);
}

TEST(LightmapPatch, StaticVerticesKeepTheirLayoutAndTakeCoordinatesAtByte48) {
    SurfaceData data = SurfaceData::make_cube(glm::mat4(1.0f));
    const buffer::VertexBuffer before = data.vertex_buffer;
    SurfaceDataPatch patch;
    patch.triangles = {{0, 2, 1}};
    patch.second_tex_coords = coordinates(24);
    ASSERT_EQ(apply_patch(data, patch, 6), std::nullopt);
    const buffer::VertexBuffer& after = data.vertex_buffer;
    EXPECT_EQ(after.layout(), before.layout());
    EXPECT_EQ(after.layout_hash(), before.layout_hash());
    EXPECT_EQ(after.vertex_count(), 24u);
    EXPECT_EQ(after.modifications_count(), before.modifications_count() + 1);
    EXPECT_EQ(data.geometry_buffer.triangles(), patch.triangles);
    EXPECT_EQ(data.geometry_buffer.modifications_count(), 1u);
    for (std::size_t i = 0; i < 24; ++i) {
        glm::vec2 read;
        std::memcpy(&read, after.raw_data().data() + i * 64 + 48, 8);
        EXPECT_EQ(read, patch.second_tex_coords[i]) << i;
        // The rest of the vertex is as it was.
        EXPECT_EQ(std::memcmp(after.raw_data().data() + i * 64, before.raw_data().data() + i * 64, 48), 0)
            << i;
    }
}

TEST(LightmapPatch, AVertexWithoutLightmapCoordinatesGrowsByEightBytes) {
    SurfaceData data = thirty_two_byte_data();
    const std::vector<std::uint8_t> old = data.vertex_buffer.raw_data();
    SurfaceDataPatch patch;
    patch.triangles = {{0, 1, 2}, {3, 4, 0}};
    patch.additional_vertices = {1, 3};  // the second copies the first copy
    patch.second_tex_coords = coordinates(5);
    ASSERT_EQ(apply_patch(data, patch, 6), std::nullopt);
    const buffer::VertexBuffer& after = data.vertex_buffer;
    EXPECT_EQ(after.vertex_size(), 40u);
    EXPECT_EQ(after.vertex_count(), 5u);
    const buffer::VertexAttribute* added = after.attribute(VertexAttributeUsage::TexCoord1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->offset, 32u);
    EXPECT_EQ(added->shader_location, 6u);
    EXPECT_EQ(added->data_type, VertexAttributeDataType::F32);
    EXPECT_EQ(added->size, 2u);
    EXPECT_EQ(after.layout().size(), 4u);
    EXPECT_EQ(after.layout_hash(), buffer::layout_hash(after.layout()));
    EXPECT_EQ(after.modifications_count(), 2u);
    const std::size_t source_of[5] = {0, 1, 2, 1, 1};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::memcmp(after.raw_data().data() + i * 40, old.data() + source_of[i] * 32, 32), 0) << i;
        EXPECT_EQ(*after.get(i)->read_vec2(VertexAttributeUsage::TexCoord1), patch.second_tex_coords[i]) << i;
    }
}

TEST(LightmapPatch, APatchThatDoesNotFitLeavesItsDataWithAWarning) {
    const struct {
        const char* name;
        SurfaceData data;
        std::vector<std::uint32_t> additional;
        std::size_t coordinates;
        const char* reason;
    } cases[] = {
        {"too few coordinates", thirty_two_byte_data(), {1}, 3, "3 coordinates for 4 vertices"},
        {"duplicated vertex out of range", thirty_two_byte_data(), {9}, 4, "vertex 9 of 3 is duplicated"},
        {"duplicated vertex past the copies",
         thirty_two_byte_data(),
         {0, 9},
         5,
         "vertex 9 of 4 is duplicated"},
        {"too wide", wide_data(248), {}, 1, "a vertex would grow past 255 bytes"},
        {"no vertex size", SurfaceData(), {}, 0, "the vertex size is 0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        graph::Graph graph = graph::Graph::create();
        const SurfaceResource data = embedded(row.data);
        const NodeHandle handle =
            MeshBuilder(BaseBuilder()).with_surfaces({SurfaceBuilder(data).build()}).build(graph);
        Lightmap lightmap;
        lightmap.map[handle] = {LightmapEntry{}};
        SurfaceDataPatch patch;
        patch.additional_vertices = row.additional;
        patch.second_tex_coords = coordinates(row.coordinates);
        add_patch(lightmap, row.data, patch);
        graph.lightmap = std::move(lightmap);
        kelvane_core::testing::StdoutCapture capture;
        apply_lightmap(graph);
        EXPECT_EQ(capture.take(),
                  fmt::format("[WARNING]: The lightmap patch for surface data 0x{:016x} does not fit "
                              "it: {}. Its geometry is left as it was.\n",
                              content_hash(row.data), row.reason));
        EXPECT_EQ(data.data_ref()->vertex_buffer, row.data.vertex_buffer);
        EXPECT_EQ(data.data_ref()->geometry_buffer, row.data.geometry_buffer);
    }
}

// Two meshes sharing one data: patched once, each surface its own material
// copy with its entry's texture (or none) under the lightmap's name.
TEST(LightmapApplication, SharedDataIsPatchedOnceAndEverySurfaceGetsItsOwnMaterial) {
    graph::Graph graph = graph::Graph::create();
    const SurfaceData source = thirty_two_byte_data();
    const SurfaceResource shared = embedded(source);
    const auto material = surface::new_standard_material();
    const NodeHandle lit = MeshBuilder(BaseBuilder())
                               .with_surfaces({SurfaceBuilder(shared).with_material(material).build(),
                                               SurfaceBuilder(shared).with_material(material).build()})
                               .build(graph);
    const NodeHandle other = MeshBuilder(BaseBuilder())
                                 .with_surfaces({SurfaceBuilder(shared).with_material(material).build()})
                                 .build(graph);
    const NodeHandle pivot = pivot::PivotBuilder(BaseBuilder()).build(graph);
    const NodeHandle gone = pivot::PivotBuilder(BaseBuilder()).build(graph);
    graph.remove_node(gone);
    const NodeHandle loading =
        MeshBuilder(BaseBuilder())
            .with_surfaces({SurfaceBuilder(SurfaceResource(kelvane_resource::UntypedResource::new_pending(
                                               kelvane_resource::Uuid::new_v4(),
                                               kelvane_resource::ResourceKind::External)))
                                .build()})
            .build(graph);
    const auto texture = kelvane_texture::texture_resource::pure_color().resource;

    Lightmap lightmap;
    // One entry for two surfaces: the second keeps its material.
    lightmap.map[lit] = {LightmapEntry{texture, {}}};
    lightmap.map[other] = {LightmapEntry{std::nullopt, {}}, LightmapEntry{texture, {}}};
    lightmap.map[pivot] = {LightmapEntry{texture, {}}};
    lightmap.map[gone] = {LightmapEntry{texture, {}}};
    lightmap.map[loading] = {LightmapEntry{texture, {}}};
    SurfaceDataPatch patch;
    patch.triangles = {{0, 1, 2}};
    patch.second_tex_coords = coordinates(3);
    add_patch(lightmap, source, patch);
    graph.lightmap = std::move(lightmap);
    (void)graph[lit].cast<Mesh>()->local_bounding_box();

    apply_lightmap(graph);
    EXPECT_EQ(shared.data_ref()->vertex_buffer.vertex_size(), 40u);
    EXPECT_EQ(shared.data_ref()->vertex_buffer.modifications_count(), 2u);  // once, not once per surface
    EXPECT_TRUE(graph[lit].cast<Mesh>()->local_bounding_box_dirty);

    const auto& lit_surfaces = graph[lit].cast<Mesh>()->surfaces();
    const kelvane_material::MaterialResource first = *lit_surfaces[0].material;
    EXPECT_NE(first, material);
    ASSERT_NE(lightmap_binding(first), nullptr);
    EXPECT_EQ(lightmap_binding(first)->value, std::optional(texture));
    EXPECT_TRUE(lit_surfaces[0].material.need_sync());
    EXPECT_EQ(*lit_surfaces[1].material, material);
    const kelvane_material::MaterialResource other_material =
        *graph[other].cast<Mesh>()->surfaces()[0].material;
    EXPECT_NE(other_material, material);
    EXPECT_NE(other_material, first);
    ASSERT_NE(lightmap_binding(other_material), nullptr);
    EXPECT_EQ(lightmap_binding(other_material)->value, std::nullopt);
    EXPECT_EQ(material.data_ref()->binding_ref("lightmapTexture"), nullptr);

    // Applied again: the data's hash moved, so nothing is patched twice; the
    // materials are copied afresh.
    const buffer::VertexBuffer patched = shared.data_ref()->vertex_buffer;
    apply_lightmap(graph);
    EXPECT_EQ(shared.data_ref()->vertex_buffer, patched);
    EXPECT_EQ(shared.data_ref()->vertex_buffer.modifications_count(), 2u);
    EXPECT_NE(*graph[lit].cast<Mesh>()->surfaces()[0].material, first);
}

}  // namespace kelvane_impl::scene::mesh::lightmap_tests
