// The texture, geometry and dynamic-surface caches on the recording server:
// GPU copies made once, only what changed sent again, failures logged once,
// slots freed and reused.

#include <gtest/gtest.h>

#include "common/panic.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace kelvane_impl::renderer::cache {
namespace {

using namespace testing;
namespace mb = scene::mesh::buffer;
namespace kt = kelvane_texture;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;

const std::vector<std::uint8_t> four_texels = {255, 0, 0,   255, 0,   255, 0,   255,
                                               0,   0, 255, 255, 255, 255, 255, 255};

TEST(TextureCache, MakesTheCopyOnceAndFollowsTheCounters) {
    auto server = std::make_shared<RecordingServer>();
    auto manager = quiet_manager();
    TextureCache cache;
    const auto texture = texture_resource(texture_2x2(four_texels));

    TextureRenderData* entry = cache.get(*server, manager, texture);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(server->textures.size(), 1u);
    EXPECT_EQ(server->textures[0].kind, kg::GpuTextureKind{(kg::texture_kind::Rectangle{2, 2})});
    EXPECT_EQ(server->textures[0].pixel_kind, kg::PixelKind::RGBA8);
    EXPECT_EQ(server->textures[0].data_size, std::optional<std::size_t>(16));
    EXPECT_EQ(server->textures[0].name, "") << "an embedded texture has no path";
    ASSERT_EQ(server->samplers.size(), 1u);
    EXPECT_EQ(server->samplers[0].minification_filter, kg::MinificationFilter::Nearest);
    EXPECT_EQ(cache.alive_count(), 1u);
    auto& gpu = recorded<RecordingServer::Texture>(entry->gpu_texture);

    // Unchanged: nothing is sent.
    EXPECT_EQ(cache.get(*server, manager, texture), entry);
    EXPECT_EQ(gpu.uploads, 0u);
    EXPECT_EQ(server->samplers.size(), 1u);

    // New texels: one re-upload, whatever the number of later gets.
    { auto bytes = texture.data_ref().get_mut().modify_bytes(); }
    (void)cache.get(*server, manager, texture);
    (void)cache.get(*server, manager, texture);
    EXPECT_EQ(gpu.uploads, 1u);
    EXPECT_EQ(server->samplers.size(), 1u);

    // A new wrap mode: one new sampler, no upload.
    texture.data_ref().get_mut().set_s_wrap_mode(kt::TextureWrapMode::ClampToEdge);
    (void)cache.get(*server, manager, texture);
    (void)cache.get(*server, manager, texture);
    ASSERT_EQ(server->samplers.size(), 2u);
    EXPECT_EQ(server->samplers[1].s_wrap_mode, kg::WrapMode::ClampToEdge);
    EXPECT_EQ(gpu.uploads, 1u);
    EXPECT_EQ(server->textures.size(), 1u);
}

// A texture read with anisotropy has a second sampler of its settings
// without it, for the views seen only blurred; one without keeps one sampler
// for both. New settings remake both.
TEST(TextureCache, APlainSamplerBesideAnAnisotropicOne) {
    auto server = std::make_shared<RecordingServer>();
    auto manager = quiet_manager();
    TextureCache cache;
    const auto sharp = texture_resource(texture_2x2(four_texels));
    sharp.data_ref().get_mut().set_anisotropy(16.0f);
    const auto flat = texture_resource(texture_2x2(four_texels));

    const TextureRenderData* entry = cache.get(*server, manager, sharp);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(server->samplers.size(), 2u);
    EXPECT_EQ(server->samplers[0].anisotropy, 16.0f);
    EXPECT_EQ(server->samplers[1].anisotropy, 1.0f);
    kg::GpuSamplerDescriptor same = server->samplers[1];
    same.anisotropy = 16.0f;
    EXPECT_EQ(same, server->samplers[0]) << "only the anisotropy differs";
    EXPECT_NE(entry->plain_sampler, entry->gpu_sampler);

    const TextureRenderData* plain = cache.get(*server, manager, flat);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(server->samplers.size(), 3u);
    EXPECT_EQ(plain->plain_sampler, plain->gpu_sampler);

    sharp.data_ref().get_mut().set_s_wrap_mode(kt::TextureWrapMode::ClampToEdge);
    entry = cache.get(*server, manager, sharp);
    ASSERT_EQ(server->samplers.size(), 5u);
    EXPECT_EQ(server->samplers[3].anisotropy, 16.0f);
    EXPECT_EQ(server->samplers[4].anisotropy, 1.0f);
    EXPECT_EQ(server->samplers[4].s_wrap_mode, kg::WrapMode::ClampToEdge);
}

TEST(TextureCache, ARefusedTextureLogsOnceAndGivesNothing) {
    auto server = std::make_shared<RecordingServer>();
    auto manager = quiet_manager();
    TextureCache cache;
    const auto texture = texture_resource(texture_2x2(four_texels));
    server->refuse_textures = kg::FrameworkError::custom("no room");
    StdoutCapture capture;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(cache.get(*server, manager, texture), nullptr);
    EXPECT_EQ(lines_of(capture.take()),
              (std::vector<std::string>{"[ERROR]: Failed to create GPU texture from texture. Reason: "
                                        "Custom(\"no room\")"}));
    EXPECT_EQ(cache.alive_count(), 0u);
}

TEST(TextureCache, AFailedReuploadIsTriedAgainAndLoggedEachTime) {
    auto server = std::make_shared<RecordingServer>();
    auto manager = quiet_manager();
    TextureCache cache;
    const auto texture = texture_resource(texture_2x2(four_texels));
    TextureRenderData* entry = cache.get(*server, manager, texture);
    ASSERT_NE(entry, nullptr);
    auto& gpu = recorded<RecordingServer::Texture>(entry->gpu_texture);
    gpu.refuse_uploads = kg::FrameworkError::custom("lost");
    { auto bytes = texture.data_ref().get_mut().modify_bytes(); }
    StdoutCapture capture;
    EXPECT_EQ(cache.get(*server, manager, texture), entry) << "the old contents stay in use";
    EXPECT_EQ(cache.get(*server, manager, texture), entry);
    const auto lines = lines_of(capture.take());
    EXPECT_EQ(lines, std::vector<std::string>(
                         2, "[ERROR]: Unable to upload new texture data to GPU. Reason: Custom(\"lost\")"));
    gpu.refuse_uploads.reset();
    (void)cache.get(*server, manager, texture);
    EXPECT_EQ(gpu.uploads, 1u);
}

TEST(TextureCache, UploadRegisterAndUnload) {
    auto server = std::make_shared<RecordingServer>();
    auto manager = quiet_manager();
    TextureCache cache;

    // A texture still loading cannot be uploaded.
    const TextureResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    const auto refused = cache.upload(*server, manager, pending);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kg::FrameworkError::custom("Texture is not loaded yet!"));
    EXPECT_EQ(cache.get(*server, manager, pending), nullptr);

    // Upload once; a second upload does nothing.
    const auto first = texture_resource(texture_2x2(four_texels));
    ASSERT_TRUE(cache.upload(*server, manager, first).has_value());
    ASSERT_TRUE(cache.upload(*server, manager, first).has_value());
    EXPECT_EQ(server->textures.size(), 1u);

    // try_register keeps the copy a texture already has.
    const GpuTexture existing = cache.get(*server, manager, first)->gpu_texture;
    const GpuTexture adopted = *server->create_2d_render_target("Target", kg::PixelKind::RGBA8, 2, 2);
    ASSERT_TRUE(cache.try_register(*server, first, adopted).has_value());
    EXPECT_EQ(cache.get(*server, manager, first)->gpu_texture, existing);

    // ... and adopts a render target for a texture without one.
    const auto target = texture_resource(kt::Texture::render_target(kt::texture_kind::Rectangle{2, 2}));
    ASSERT_TRUE(cache.try_register(*server, target, adopted).has_value());
    EXPECT_EQ(cache.get(*server, manager, target)->gpu_texture, adopted);
    EXPECT_EQ(cache.alive_count(), 2u);

    // A render target whose buffers were remade shows the new ones.
    const GpuTexture remade = *server->create_2d_render_target("Target", kg::PixelKind::RGBA8, 4, 4);
    ASSERT_TRUE(cache.register_render_target(*server, target, remade).has_value());
    EXPECT_EQ(cache.get(*server, manager, target)->gpu_texture, remade);
    EXPECT_EQ(cache.alive_count(), 2u);

    // unload frees the slot; the next get makes a new copy in that slot.
    const std::uint64_t slot = first.data_ref()->cache_index()->get();
    cache.unload(first);
    EXPECT_FALSE(first.data_ref()->cache_index()->is_assigned());
    EXPECT_EQ(cache.alive_count(), 1u);
    TextureRenderData* again = cache.get(*server, manager, first);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->gpu_texture, existing);
    EXPECT_EQ(first.data_ref()->cache_index()->get(), slot);
}

TEST(TextureCache, EntriesOfTexturesThatAreGoneAreRemoved) {
    auto server = std::make_shared<RecordingServer>();
    auto manager = quiet_manager();
    TextureCache cache;
    const auto kept = texture_resource(texture_2x2(four_texels));
    ASSERT_NE(cache.get(*server, manager, kept), nullptr);
    {
        const auto dropped = texture_resource(texture_2x2(four_texels));
        ASSERT_NE(cache.get(*server, manager, dropped), nullptr);
    }
    EXPECT_EQ(cache.alive_count(), 2u);
    cache.remove_orphans();
    EXPECT_EQ(cache.alive_count(), 1u);
    EXPECT_NE(cache.get(*server, manager, kept), nullptr);
}

// A quad of StaticVertex records.
scene::mesh::surface::SurfaceData quad_data() {
    return scene::mesh::surface::SurfaceData::make_unit_xy_quad();
}

TEST(GeometryCache, SendsOnlyWhatChangedAndRebuildsOnANewLayout) {
    auto server = std::make_shared<RecordingServer>();
    GeometryCache cache;
    const auto surface = surface_resource(quad_data());

    auto entry = cache.get(*server, surface);
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(server->geometries.size(), 1u);
    const auto made = server->geometries[0];
    EXPECT_EQ(made.name, "GeometryBuffer");
    EXPECT_EQ(made.element_count, 2u);
    EXPECT_EQ(made.element_usage, kg::BufferUsage::StaticDraw);
    ASSERT_EQ(made.buffers.size(), 1u);
    EXPECT_EQ(made.buffers[0].usage, kg::BufferUsage::StaticDraw);
    EXPECT_EQ(made.buffers[0].element_size, surface.data_ref()->vertex_buffer.vertex_size());
    EXPECT_EQ(made.data_sizes[0], 4u * surface.data_ref()->vertex_buffer.vertex_size());
    auto& gpu = recorded<RecordingServer::Geometry>((*entry)->buffer);

    // New triangles: the triangles alone are sent.
    {
        auto data = surface.data_ref();
        data.get_mut().geometry_buffer.modify().push_triangles(
            std::vector<kelvane_math::TriangleDefinition>{{{0, 2, 1}}});
    }
    ASSERT_TRUE(cache.get(*server, surface).has_value());
    EXPECT_EQ(gpu.element_writes, 1u);
    EXPECT_EQ(gpu.buffer_writes, 0u);
    EXPECT_EQ(gpu.element_count(), 3u);

    // New vertex bytes: the vertices alone.
    { auto vertices = surface.data_ref().get_mut().vertex_buffer.modify(); }
    ASSERT_TRUE(cache.get(*server, surface).has_value());
    EXPECT_EQ(gpu.buffer_writes, 1u);
    EXPECT_EQ(gpu.element_writes, 1u);
    EXPECT_EQ(server->geometries.size(), 1u);

    // An added attribute: a new layout, a whole new buffer.
    {
        auto data = surface.data_ref();
        auto& vertices = data.get_mut().vertex_buffer;
        std::vector<mb::VertexAttributeDescriptor> layout;
        for (const auto& a : vertices.layout()) {
            layout.push_back({a.usage, a.data_type, a.size, a.divisor, a.shader_location, a.normalized});
        }
        layout.push_back({mb::VertexAttributeUsage::Color, mb::VertexAttributeDataType::U8, 4, 0, 6, true});
        vertices = *mb::VertexBuffer::new_with_layout(layout, 0, mb::BytesStorage());
    }
    auto rebuilt = cache.get(*server, surface);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(server->geometries.size(), 2u);
    EXPECT_EQ(server->geometries[1].buffers[0].attributes.size(), made.buffers[0].attributes.size() + 1);
    EXPECT_EQ(*rebuilt, *entry) << "the same slot holds the new buffer";
    EXPECT_EQ(cache.alive_count(), 1u);
}

TEST(GeometryCache, AttributesAreDescribedByComponentKindAndCount) {
    auto server = std::make_shared<RecordingServer>();
    const std::vector<mb::VertexAttributeDescriptor> layout = {
        {mb::VertexAttributeUsage::Position, mb::VertexAttributeDataType::F32, 3, 0, 0, false},
        {mb::VertexAttributeUsage::BoneIndices, mb::VertexAttributeDataType::U32, 4, 0, 1, false},
        {mb::VertexAttributeUsage::TexCoord0, mb::VertexAttributeDataType::U16, 2, 0, 2, true},
        {mb::VertexAttributeUsage::Color, mb::VertexAttributeDataType::U8, 4, 1, 3, true},
    };
    const scene::mesh::surface::SurfaceData data(
        *mb::VertexBuffer::new_with_layout(layout, 0, mb::BytesStorage()), mb::TriangleBuffer());
    ASSERT_TRUE(from_surface_data("Probe", data, *server).has_value());
    ASSERT_EQ(server->geometries.size(), 1u);
    EXPECT_EQ(server->geometries[0].name, "Probe");
    const auto& attributes = server->geometries[0].buffers[0].attributes;
    const std::vector<kg::AttributeDefinition> expected = {
        {0, kg::AttributeKind::Float, 3, false, 0},
        {1, kg::AttributeKind::UnsignedInt, 4, false, 0},
        {2, kg::AttributeKind::UnsignedShort, 2, true, 0},
        {3, kg::AttributeKind::UnsignedByte, 4, true, 1},
    };
    ASSERT_EQ(attributes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(attributes[i].location, expected[i].location) << i;
        EXPECT_EQ(attributes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(attributes[i].component_count, expected[i].component_count) << i;
        EXPECT_EQ(attributes[i].normalized, expected[i].normalized) << i;
        EXPECT_EQ(attributes[i].divisor, expected[i].divisor) << i;
    }
    EXPECT_EQ(server->geometries[0].buffers[0].element_size, 12u + 16u + 4u + 4u);
}

TEST(GeometryCache, AFailedBuildStoresNothing) {
    auto server = std::make_shared<RecordingServer>();
    GeometryCache cache;
    const auto surface = surface_resource(quad_data());
    server->refuse_geometry = kg::FrameworkError::custom("no buffers");
    const auto refused = cache.get(*server, surface);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kg::FrameworkError::custom("no buffers"));
    EXPECT_EQ(cache.alive_count(), 0u);
    EXPECT_FALSE(surface.data_ref()->cache_index()->is_assigned());
}

const std::vector<mb::VertexAttributeDescriptor> position_only = {
    {mb::VertexAttributeUsage::Position, mb::VertexAttributeDataType::F32, 3, 0, 0, false}};

TEST(DynamicSurfaceCache, PoolsFollowTheBusiestFrame) {
    DynamicSurfaceCache cache;
    // Frame 1: key 7 three times, key 8 once.
    std::vector<SurfaceResource> frame1;
    for (int i = 0; i < 3; ++i) frame1.push_back(cache.get_or_create(7, position_only));
    (void)cache.get_or_create(8, position_only);
    EXPECT_NE(frame1[0], frame1[1]);
    EXPECT_NE(frame1[1], frame1[2]);
    EXPECT_EQ(cache.surface_count(), 4u);

    // The clear before frame 2 keeps all three of key 7.
    cache.clear();
    EXPECT_EQ(cache.surface_count(), 4u);
    // Frame 2: key 7 once (the first surface again); key 8 not at all.
    EXPECT_EQ(cache.get_or_create(7, position_only), frame1[0]);
    cache.clear();
    EXPECT_EQ(cache.pool_count(), 1u) << "key 8 lost its pool";
    EXPECT_EQ(cache.surface_count(), 1u) << "key 7 keeps what frame 2 used";
    // Nobody asks in frame 3: the pool goes.
    cache.clear();
    EXPECT_EQ(cache.pool_count(), 0u);
}

TEST(DynamicSurfaceCache, HandedOutSurfacesAreEmptyWithTheirCountersRaised) {
    DynamicSurfaceCache cache;
    const auto surface = cache.get_or_create(1, position_only);
    EXPECT_TRUE(surface.untyped.is_ok());
    EXPECT_EQ(surface.untyped.kind(), kelvane_resource::ResourceKind::Embedded);
    EXPECT_EQ(surface.untyped.resource_uuid().version(), 4);
    std::uint64_t vertex_counter = 0;
    std::uint64_t triangle_counter = 0;
    {
        auto data = surface.data_ref();
        auto& d = data.get_mut();
        EXPECT_EQ(d.vertex_buffer.vertex_count(), 0u);
        EXPECT_GE(d.vertex_buffer.data().capacity(), 4096u);
        EXPECT_GE(d.geometry_buffer.triangles().capacity(), 12288u);
        const float p[3] = {1.0f, 2.0f, 3.0f};
        ASSERT_TRUE(d.vertex_buffer.modify()
                        .push_vertex_bytes(
                            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(p), 12), 12)
                        .has_value());
        d.geometry_buffer.modify().push_triangles(std::vector<kelvane_math::TriangleDefinition>{{{0, 0, 0}}});
        vertex_counter = d.vertex_buffer.modifications_count();
        triangle_counter = d.geometry_buffer.modifications_count();
    }
    cache.clear();
    const auto again = cache.get_or_create(1, position_only);
    ASSERT_EQ(again, surface);
    const auto data = again.data_ref();
    EXPECT_EQ(data->vertex_buffer.vertex_count(), 0u);
    EXPECT_TRUE(data->vertex_buffer.raw_data().empty());
    EXPECT_EQ(data->geometry_buffer.size(), 0u);
    EXPECT_GT(data->vertex_buffer.modifications_count(), vertex_counter);
    EXPECT_GT(data->geometry_buffer.modifications_count(), triangle_counter);
    EXPECT_GE(data->geometry_buffer.triangles().capacity(), 12288u) << "capacities stay";
}

TEST(DynamicSurfaceCache, CollidingKeysOfOtherLayoutsNeverShareSurfaces) {
    DynamicSurfaceCache cache;
    const std::vector<mb::VertexAttributeDescriptor> wider = {
        {mb::VertexAttributeUsage::Position, mb::VertexAttributeDataType::F32, 3, 0, 0, false},
        {mb::VertexAttributeUsage::Color, mb::VertexAttributeDataType::U8, 4, 0, 1, true}};
    const auto narrow_surface = cache.get_or_create(5, position_only);
    const auto wide_surface = cache.get_or_create(5, wider);
    EXPECT_NE(narrow_surface, wide_surface);
    EXPECT_EQ(narrow_surface.data_ref()->vertex_buffer.vertex_size(), 12u);
    EXPECT_EQ(wide_surface.data_ref()->vertex_buffer.vertex_size(), 16u);
    EXPECT_EQ(cache.pool_count(), 2u);
}

TEST(DynamicSurfaceCache, ALayoutTheVertexBufferRefusesStops) {
    DynamicSurfaceCache cache;
    const std::vector<mb::VertexAttributeDescriptor> doubled = {position_only[0], position_only[0]};
    common::PanicCatcher catcher;
    EXPECT_THROW((void)cache.get_or_create(1, doubled), common::PanicCaught);
}

}  // namespace
}  // namespace kelvane_impl::renderer::cache
