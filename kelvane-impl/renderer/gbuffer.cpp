#include "kelvane-impl/renderer/gbuffer.hpp"

#include <array>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "common/panic.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
using occlusion::NodeHandle;

namespace {

kg::Attachment color_attachment(GpuTexture texture) {
    return {kg::AttachmentKind::Color, std::move(texture), 0, std::nullopt};
}

// Every node that has an instance in any bundle, in first-seen order: the
// occlusion test looks at what the view could draw on either path.
std::vector<NodeHandle> instance_nodes(const bundle::RenderDataBundleStorage& storage) {
    std::vector<NodeHandle> nodes;
    kelvane_core::hash::HashSet<NodeHandle> seen;
    for (const bundle::RenderDataBundle& b : storage.bundles) {
        for (const SurfaceInstanceData& instance : b.instances) {
            if (seen.insert(instance.node_handle).second) nodes.push_back(instance.node_handle);
        }
    }
    return nodes;
}

}  // namespace

GBuffer::GBuffer(GpuFrameBuffer gbuffer_frame, GpuFrameBuffer decal_frame, occlusion::OcclusionTester tester,
                 std::uint32_t width, std::uint32_t height)
    : gbuffer_frame(std::move(gbuffer_frame)),
      decal_frame(std::move(decal_frame)),
      render_pass_name(GBUFFER_PASS_NAME.get()),
      occlusion_tester(std::move(tester)),
      width(width),
      height(height) {}

GpuResult<GBuffer> GBuffer::create(GraphicsServer& server, std::uint32_t width, std::uint32_t height) {
    struct Channel {
        const char* name;
        kg::PixelKind kind;
    };
    // The order in which the textures are made.
    constexpr std::array<Channel, 6> channels{{
        {"GBufferDiffuseTexture", kg::PixelKind::RGBA8},
        {"GBufferNormalTexture", kg::PixelKind::RGB10A2},
        {"GBufferDepthStencilTexture", kg::PixelKind::D24S8},
        {"GBufferAmbientTexture", kg::PixelKind::RGB10A2},
        {"GBufferMaterialTexture", kg::PixelKind::RGBA8},
        {"GBufferDecalMaskTexture", kg::PixelKind::R8UI},
    }};
    std::array<GpuTexture, 6> textures;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        auto made = server.create_2d_render_target(channels[i].name, channels[i].kind, width, height);
        if (!made) return std::unexpected(std::move(made.error()));
        textures[i] = std::move(*made);
    }
    const GpuTexture& diffuse = textures[0];
    const GpuTexture& normal = textures[1];
    auto frame = server.create_frame_buffer(
        kg::Attachment{kg::AttachmentKind::DepthStencil, textures[2], 0, std::nullopt},
        {color_attachment(diffuse), color_attachment(normal), color_attachment(textures[3]),
         color_attachment(textures[4]), color_attachment(textures[5])});
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto decal =
        server.create_frame_buffer(std::nullopt, {color_attachment(diffuse), color_attachment(normal)});
    if (!decal) return std::unexpected(std::move(decal.error()));
    auto tester = occlusion::OcclusionTester::create(server, width, height);
    if (!tester) return std::unexpected(std::move(tester.error()));
    return GBuffer(std::move(*frame), std::move(*decal), std::move(*tester), width, height);
}

const GpuTexture& GBuffer::color(std::size_t index) const {
    const auto attachments = gbuffer_frame->color_attachments();
    if (index >= attachments.size()) {
        common::panic("The geometry buffer's frame buffer holds fewer colour attachments than its channels.");
    }
    return attachments[index].texture;
}

GpuResult<RenderPassStatistics> GBuffer::fill(const GBufferFillContext& context) {
    const auto scope = context.server.begin_scope("GBuffer");
    const bool culling = context.quality_settings.use_occlusion_culling;
    const glm::vec3 camera = context.observer.observer_position;

    // Verdicts of a test from an earlier frame, if the GPU has them by now.
    if (culling) occlusion_tester.collect_results(context.graph);

    const kg::Viewport viewport{{0, 0},
                                {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)}};
    gbuffer_frame->clear(viewport, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);

    const occlusion::NodeVisibilityMap* cell = culling ? occlusion_tester.grid_cache().cell(camera) : nullptr;
    bundle::BundleDrawContext draw_context{
        {context.uniform_memory_allocator, glm::vec3(0.0f), kelvane_core::color::Color{255, 255, 255, 255},
         nullptr, nullptr, context.quality_settings.use_parallax_mapping},
        context.server,
        context.texture_cache,
        context.resource_manager,
        context.renderer_resources,
        render_pass_name,
        gbuffer_frame,
        viewport,
        nullptr,
        nullptr,
        context.plain_sampling};
    auto statistics = bundle::render_to_frame_buffer(
        context.bundle_storage, context.geometry_cache, context.shader_cache,
        [](const bundle::RenderDataBundle& b) { return b.render_path == RenderPath::Deferred; },
        [cell](const SurfaceInstanceData& instance) {
            return occlusion::OcclusionTester::is_visible(cell, instance.node_handle);
        },
        draw_context);
    if (!statistics) return statistics;

    if (culling) {
        const std::vector<NodeHandle> nodes = instance_nodes(context.bundle_storage);
        auto tested = occlusion_tester.try_run_visibility_test(
            context.server, context.graph, nodes, gbuffer_frame, camera,
            context.observer.view_projection_matrix, context.uniform_buffer_cache,
            context.renderer_resources);
        if (!tested) return std::unexpected(std::move(tested.error()));
    }

    // Decals last: they paint over what the bundles left in the diffuse and
    // normal channels, where the decal mask holds their layer.
    const DecalTargets decals{decal_frame, depth_texture(), decal_mask_texture(), width, height};
    auto painted = draw_decals(context.server, context.graph, context.observer.view_projection_matrix, decals,
                               context.texture_cache, context.resource_manager, context.renderer_resources,
                               context.uniform_buffer_cache);
    if (!painted) return std::unexpected(std::move(painted.error()));
    *statistics += *painted;
    return statistics;
}

glm::mat4 make_viewport_matrix(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) common::panic("A viewport matrix needs a viewport of non-zero size.");
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const glm::mat4 projection = glm::ortho(0.0f, w, h, 0.0f, -1.0f, 1.0f);
    const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(w, h, 0.0f));
    return projection * scale;
}

}  // namespace kelvane_impl::renderer
